/*
 * Routes the convenience calls of Messages through the virtual show. ConsoleMessages prints to
 * stderr and answers by its answer_ flag, and RecordingMessages keeps every message and replays
 * queued answers. messages() returns the sink set by setMessages, else one static ConsoleMessages.
 */
#include "base/Messages.h"

#include <cstdio>

namespace tarnix {

// show returns the answer at once, so answered runs before ask returns and the withdraw has
// nothing left to do.
Messages::Withdraw Messages::ask(const Message& m, std::function<void(MsgResult)> answered) {
    const MsgResult r = show(m);
    if (answered)
        answered(r);
    return [] {};
}

void Messages::info(const std::string& text, const std::string& caption) {
    show({MsgIcon::Information, text, MsgButtons::Ok, caption});
}
void Messages::warning(const std::string& text, const std::string& caption, const std::string& details) {
    show({MsgIcon::Warning, text, MsgButtons::Ok, caption, details});
}
void Messages::error(const std::string& text, const std::string& caption) {
    show({MsgIcon::Error, text, MsgButtons::Ok, caption});
}
bool Messages::confirm(const std::string& text, const std::string& caption, MsgButtons buttons,
                       MsgIcon icon) {
    MsgResult r = show({icon, text, buttons, caption});
    // Only Ok and Yes confirm; No, Cancel and Abort give false.
    return r == MsgResult::Ok || r == MsgResult::Yes;
}

// The accepting answer for a button set: Yes where offered, Abort for an Abort-only box, else Ok.
static MsgResult positive(MsgButtons b) {
    switch (b) {
    case MsgButtons::Abort:
        return MsgResult::Abort;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return MsgResult::Yes;
    default:
        return MsgResult::Ok;
    }
}

// The declining answer: No for YesNo, Cancel where offered, else the box's only button.
static MsgResult negative(MsgButtons b) {
    switch (b) {
    case MsgButtons::Abort:
        return MsgResult::Abort;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        return MsgResult::Cancel;
    default:
        return MsgResult::Ok;
    }
}

MsgResult ConsoleMessages::show(const Message& m) {
    const char* kind = "";
    switch (m.icon) {
    case MsgIcon::Information:
        kind = "";
        break;
    case MsgIcon::Warning:
        kind = "warning: ";
        break;
    case MsgIcon::Error:
        kind = "error: ";
        break;
    case MsgIcon::Confirmation:
        kind = "confirm: ";
        break;
    }
    std::fprintf(stderr, "%s%s\n", kind, m.text.c_str());
    if (!m.details.empty())
        std::fprintf(stderr, "%s\n", m.details.c_str());
    // With no one to ask, answer_ decides whether every box is accepted or declined.
    return answer_ ? positive(m.buttons) : negative(m.buttons);
}

MsgResult RecordingMessages::show(const Message& m) {
    shown_.push_back(m);
    // Queued answers are used front first; once they run out, every further message is accepted.
    if (!answers_.empty()) {
        MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    }
    return positive(m.buttons);
}

std::vector<std::string> RecordingMessages::texts() const {
    std::vector<std::string> t;
    for (const auto& m : shown_)
        t.push_back(m.text);
    return t;
}

bool RecordingMessages::contains(const std::string& fragment) const {
    for (const auto& m : shown_)
        if (m.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

namespace {
Messages* current = nullptr;
}

Messages& messages() {
    static ConsoleMessages console;
    // current is not owned: the object given to setMessages must outlive its use, and
    // setMessages(nullptr) returns to the console.
    return current ? *current : console;
}
void setMessages(Messages* m) {
    current = m;
}

} // namespace tarnix
