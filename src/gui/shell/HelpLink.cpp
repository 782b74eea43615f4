#include "shell/HelpLink.h"

#include "base/BuildTree.h"
#include "base/Files.h"

#include <filesystem>

namespace tarnix {

QString helpCollectionPath() {
    if (const QByteArray v = qgetenv("TARNIX_HELP"); !v.isEmpty())
        return QString::fromLocal8Bit(v);
    const std::string share = shareFolder();
    // A build reads its share/ from the source tree; its help collection is built into the build tree.
    auto same = [](std::string a, std::string b) {
        while (a.size() > 1 && a.back() == '/')
            a.pop_back();
        while (b.size() > 1 && b.back() == '/')
            b.pop_back();
        return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
    };
    if (same(share, buildtree::kSourceShare))
        return QString::fromStdString(joinPath(buildtree::kBuildDir, "help/tarnix.qhc"));
    return QString::fromStdString(joinPath(share, "help/tarnix.qhc"));
}

} // namespace tarnix
