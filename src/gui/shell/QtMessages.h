#pragma once
#include "base/Messages.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace tarnix {

// The program's name as its windows and message boxes show it.
constexpr const char* ProgramDisplayName = "TARNIX";

// The box a message is shown in (not yet shown), parented to parent.
std::unique_ptr<QMessageBox> messageBoxFor(const Message& m, QWidget* parent);

// Message boxes for the program's messages, parented to the active window. A question asked with ask()
// is a window-modal box opened without an event loop of its own: the caller goes on meanwhile.
class QtMessages : public Messages {
public:
    MsgResult show(const Message& m) override;
    Withdraw ask(const Message& m, std::function<void(MsgResult)> answered) override;
};

} // namespace tarnix
