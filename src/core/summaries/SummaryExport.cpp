#include "summaries/SummaryExport.h"

namespace tarnix {

std::string exportFileName(const std::string& typed, int* caret) {
    std::string base = typed.substr(0, typed.find('.'));
    if (base.size() > 36)
        base.resize(36);
    if (caret)
        *caret = int(base.size());
    return base + ".rtf";
}

std::string withTrailingSlash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string exportCommandLine(const std::string& before, const std::string& folder, const std::string& file,
                              const std::string& after) {
    return before + " " + withTrailingSlash(folder) + file + " " + after;
}

ExportLaunch exportLaunch(const std::string& folder, const std::string& file, const std::string& before,
                          const std::string& after) {
    ExportLaunch l;
    l.path = withTrailingSlash(folder) + file;
    if (!before.empty()) {
        l.program = before;
        l.parameters = "\"" + l.path + "\"";
        if (!after.empty())
            l.parameters += " " + after;
    } else {
        l.program = l.path;
        l.parameters = after;
    }
    return l;
}

} // namespace tarnix
