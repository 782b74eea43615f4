#include "update/UpdateInfo.h"

#include "base/Files.h"
#include "base/ProfileIni.h"
#include "base/Text.h"
#include "shell/Globals.h"

#include <cstdlib>

namespace tarnix {

const char* const UpdateInfoFileName = "tarnix_update.inf";
const char* const DefaultSetupFileName = "tarnixsetup.exe";
const char* const AlreadyLatestText = "You already have the latest version installed.";
const char* const GetButtonForTestText = "But the 'Get update' button is enabled for test purposes!!";

namespace {

constexpr const char* Section = "ftpupdate";

std::string envOr(const char* name, const std::string& def) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : def;
}

} // namespace

std::string LocalVersion::ownVersionText() {
    std::string v = ProgramVersion;
    for (char& c : v)
        if (c == '.')
            c = ',';
    return v;
}

std::string LocalVersion::ownVersionDescription() {
    return std::string("Tarnix ") + ProgramVersion;
}

std::string noUpdateSectionQuestion(const std::vector<std::string>& paths) {
    std::string files;
    for (size_t i = 0; i < paths.size(); ++i)
        files += (i == 0 ? "" : i + 1 == paths.size() ? " or " : ", ") + paths[i];
    return "Unable to find the section [" + std::string(Section) + "] in " + files +
           "\r\nDo you want to proceed with built in default update parameters?";
}

std::vector<std::string> updateConfigPaths() {
    std::string dirs = envOr("XDG_CONFIG_DIRS", "/etc/xdg");
    std::string machine = dirs.substr(0, dirs.find(':'));
    std::string user = envOr("XDG_CONFIG_HOME", joinPath(homeFolder(), ".config"));
    return {joinPath(machine, "ornwerks/tarnix.ini"), joinPath(user, "ornwerks/tarnix.ini")};
}

UpdateConfig readUpdateConfig(const std::vector<std::string>& paths) {
    UpdateConfig c;
    for (const std::string& path : paths) {
        ProfileIni ini;
        if (!ini.load(path) || !ini.hasSection(Section))
            continue;
        c.local.found = true;
        c.local.version = ini.getString(Section, "localversion", c.local.version);
        c.local.description = ini.getString(Section, "localdescription", c.local.description);
        c.account.host = ini.getString(Section, "host", c.account.host);
        const int port = ini.getInt(Section, "port", c.account.port);
        if (port > 0 && port < 65536)
            c.account.port = port;
        c.account.user = ini.getString(Section, "user", c.account.user);
    }
    return c;
}

std::string UpdateInfo::setupFileName() const {
    return linuxfile.empty() ? DefaultSetupFileName : linuxfile;
}

std::string UpdateInfo::packageRefusal() const {
    return packageNameRefusal(setupFileName());
}

std::string visibleText(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string packageNameRefusal(const std::string& name) {
    bool control = false;
    for (unsigned char c : name)
        control = control || c < 0x20 || c == 0x7F;
    const bool plain = !name.empty() && name.size() <= 255 && name.front() != '.' &&
                       name.find_first_of("/\\") == std::string::npos &&
                       name.find("..") == std::string::npos && !control;
    if (plain)
        return {};
    return "The update information file names the package \"" + visibleText(name) +
           "\", which is not a plain file name.\n\rNothing is fetched.";
}

UpdateInfo parseUpdateInfo(const std::string& text) {
    const ProfileIni ini = ProfileIni::fromText(text);
    auto key = [&ini](const char* k) { return ini.getString("AppUpdate", k, ""); };
    UpdateInfo i;
    i.newversion = key("newversion");
    i.description = key("description");
    i.msga = key("msga");
    i.msgb = key("msgb");
    i.msgc = key("msgc");
    i.msgd = key("msgd");
    i.msge = key("msge");
    i.msgf = key("msgf");
    i.actionmsg = key("actionmsg");
    i.scripturl = key("scripturl");
    i.linuxfile = key("linuxfile");
    i.sha256 = toLower(key("sha256"));
    return i;
}

namespace {

std::vector<long long> versionFields(const std::string& v) {
    std::vector<long long> fields;
    std::string field;
    auto flush = [&] {
        auto n = parseInt(trim(field));
        fields.push_back(n && *n > 0 ? *n : 0);
        field.clear();
    };
    for (char c : v) {
        if (c == ',' || c == '.')
            flush();
        else
            field += c;
    }
    flush();
    return fields;
}

} // namespace

int compareVersions(const std::string& a, const std::string& b) {
    const auto fa = versionFields(a);
    const auto fb = versionFields(b);
    for (size_t i = 0; i < std::max(fa.size(), fb.size()); ++i) {
        const long long x = i < fa.size() ? fa[i] : 0;
        const long long y = i < fb.size() ? fb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(const std::string& server, const std::string& local) {
    return compareVersions(server, local) > 0;
}

namespace {

// The first line, then each further one that is not empty, on lines of their own.
std::string joinLines(const std::string& first, std::initializer_list<const std::string*> rest) {
    std::string s = first;
    for (const std::string* r : rest)
        if (!r->empty())
            s += "\n\r" + *r;
    return s;
}

} // namespace

UpdateLabels updateLabels(const LocalVersion& local, const UpdateInfo& info, const std::string& reportA,
                          const std::string& reportB) {
    UpdateLabels l;
    l.installed = local.description;
    l.available = info.description;
    l.action = info.actionmsg;
    l.report1 = joinLines(reportA, {&reportB});
    l.report2 = joinLines(info.msga, {&info.msgb, &info.msgc});
    l.report3 = joinLines(info.msgd, {&info.msge, &info.msgf});
    return l;
}

LookUpReport lookUpReport(const UpdateInfo& info, const LocalVersion& local) {
    if (isNewerVersion(info.newversion, local.version))
        return {};
    return {AlreadyLatestText, GetButtonForTestText};
}

std::optional<int> DownloadProgress::percent() const {
    if (size <= 0)
        return std::nullopt;
    return static_cast<int>(count * 100 / size);
}

std::string serverText(const UpdateAccount& account) {
    return account.host + ":" + std::to_string(account.port);
}

std::string connectionFailedText(const UpdateAccount& account, const std::string& detail) {
    std::string text =
        "Connection to the update folder on the update server " + serverText(account) + " failed.";
    if (!detail.empty())
        text += "\n\r(" + detail + ")";
    return text;
}

std::string DownloadProgress::bytesText() const {
    if (size <= 0)
        return std::to_string(count) + " bytes";
    return std::to_string(count) + " bytes of " + std::to_string(size) + " bytes";
}

} // namespace tarnix
