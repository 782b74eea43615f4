/*
 * Builds what the update window works from. It reads the installed version and server account from
 * the "ftpupdate" section of the configuration files, parses the server's "AppUpdate" information
 * file, compares versions field by field, and composes the messages the window shows. Any name the
 * server sends is checked by packageNameRefusal and quoted through visibleText. visibleText
 * escapes control characters and non-UTF-8 bytes as \xNN, so a message never carries them raw.
 * lookUpReport and updateLabels take the LocalVersion that readUpdateConfig produces.
 */
#include "update/UpdateInfo.h"

#include "base/Files.h"
#include "base/ProfileIni.h"
#include "base/Text.h"
#include "shell/Globals.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace tarnix {

const char* const UpdateInfoFileName = "tarnix_update.inf";
const char* const DefaultSetupFileName = "tarnixsetup.exe";
const char* const AlreadyLatestText = "You already have the latest version installed.";
const char* const GetButtonForTestText = "But the 'Get update' button is enabled for test purposes!!";

namespace {

constexpr const char* Section = "ftpupdate";

// An unset variable and one set to the empty string both give the default.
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
    // No separator goes before the first path, " or " before the last, and ", " between the
    // others. So a, b, c gives "a, b or c", one path gives just that path, and none gives nothing.
    for (size_t i = 0; i < paths.size(); ++i)
        files += (i == 0 ? "" : i + 1 == paths.size() ? " or " : ", ") + paths[i];
    return "Unable to find the section [" + std::string(Section) + "] in " + files +
           "\r\nDo you want to proceed with built in default update parameters?";
}

std::vector<std::string> updateConfigPaths() {
    std::string dirs = envOr("XDG_CONFIG_DIRS", "/etc/xdg");
    // Only the first folder of the colon-separated list is used. With no colon, find returns npos
    // and substr keeps the whole string.
    std::string machine = dirs.substr(0, dirs.find(':'));
    std::string user = envOr("XDG_CONFIG_HOME", joinPath(homeFolder(), ".config"));
    return {joinPath(machine, "ornwerks/tarnix.ini"), joinPath(user, "ornwerks/tarnix.ini")};
}

UpdateConfig readUpdateConfig(const std::vector<std::string>& paths) {
    UpdateConfig c;
    for (const std::string& path : paths) {
        ProfileIni ini;
        // A file that cannot be loaded or lacks the section is skipped. Each later file that has
        // it reads with the earlier values as defaults, so the user's file overrides the
        // machine-wide one key by key.
        if (!ini.load(path) || !ini.hasSection(Section))
            continue;
        c.local.found = true;
        c.local.version = ini.getString(Section, "localversion", c.local.version);
        c.local.description = ini.getString(Section, "localdescription", c.local.description);
        c.account.host = ini.getString(Section, "host", c.account.host);
        const int port = ini.getInt(Section, "port", c.account.port);
        // A port outside 1 to 65535 is ignored, and the previous value stays.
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

namespace {

// The length of the UTF-8 sequence at s[i] and its code point; 0 when the bytes there are not UTF-8
// (stray or missing continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t utf8Sequence(const std::string& s, size_t i, unsigned* codePoint) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        *codePoint = c;
        return 1;
    }
    // The lead byte alone gives the length. C0, C1 and F5 to FF are refused outright, which
    // excludes overlong two-byte forms; e.g. 0xE2 gives 3.
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the string counts as invalid.
    if (len == 0 || i + len > s.size())
        return 0;
    // The mask keeps only the lead byte's payload bits: 5, 4 or 3 of them for lengths 2, 3 and 4.
    unsigned cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char d = s[i + k];
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    // Overlong three- and four-byte forms are caught by value here. E.g. E0 80 80 decodes to 0,
    // which is below 0x800, so it is refused.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return len;
}

bool isControl(unsigned cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

} // namespace

std::string visibleText(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    auto escape = [&](std::string& out, unsigned char c) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned cp = 0;
        const size_t len = utf8Sequence(s, i, &cp);
        // An invalid byte is escaped alone and the scan resumes at the next byte, so one bad lead
        // byte does not swallow the valid characters after it.
        if (len == 0) {
            escape(out, static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        // A control character that is valid UTF-8 is still escaped byte by byte. E.g. U+0085,
        // encoded C2 85, becomes "\xC2\x85".
        if (isControl(cp))
            for (size_t k = 0; k < len; ++k)
                escape(out, static_cast<unsigned char>(s[i + k]));
        else
            out.append(s, i, len);
        i += len;
    }
    return out;
}

std::string packageNameRefusal(const std::string& name) {
    // Shown as it is only when it has neither control characters nor bytes that are not UTF-8.
    const bool printable = visibleText(name) == name;
    // The leading-dot test also refuses "." and "..". The size limit counts bytes, not characters.
    const bool plain = !name.empty() && name.size() <= MaxPackageNameBytes && name.front() != '.' &&
                       name.find_first_of("/\\") == std::string::npos &&
                       name.find("..") == std::string::npos && printable;
    if (plain)
        return {};
    return "The update information file names the package \"" + visibleText(name) +
           "\", which is not a plain file name.\n\rNothing is fetched.";
}

bool isDebianPackageName(const std::string& name) {
    // The name must be longer than the suffix, so ".deb" alone does not count as a package.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0;
}

std::string installCommand(const std::string& path) {
    // The path stays bare only when every byte is a letter, digit or one of the listed characters;
    // an empty path is never bare and becomes ''. Otherwise it is wrapped in single quotes, each
    // embedded quote written as '\'' (close, escaped quote, reopen). E.g. "a b" gives 'a b'.
    bool plain = !path.empty();
    for (unsigned char c : path)
        plain = plain &&
                (std::isalnum(c) || std::string_view("/._+-,:=@%").find(char(c)) != std::string_view::npos);
    std::string quoted = path;
    if (!plain) {
        quoted = "'";
        for (char c : path)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
    }
    return "sudo apt install " + quoted;
}

std::string byteLimitText(long long bytes) {
    std::string text = std::to_string(bytes) + " bytes";
    // A unit is added only for an exact multiple, preferring MiB: 65536 gives "(64 KiB)", 1048576
    // gives "(1 MiB)", and 1500 gets no unit.
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        text += " (" + std::to_string(bytes / (1024 * 1024)) + " MiB)";
    else if (bytes >= 1024 && bytes % 1024 == 0)
        text += " (" + std::to_string(bytes / 1024) + " KiB)";
    return text;
}

std::string updateInfoTooLargeText(long long limit) {
    return std::string("The update information file ") + UpdateInfoFileName +
           " on the update server is larger than " + byteLimitText(limit) +
           ", more than such a file may be.\n\rIt has not been read, and nothing has been kept.";
}

std::string packageTooLargeText(const std::string& name, long long expected, long long limit) {
    // A stated size above the limit means the server announced too much up front; otherwise the
    // download passed the limit while arriving.
    if (expected > limit)
        return "The update server states a size of " + std::to_string(expected) + " bytes for " +
               visibleText(name) + ", more than the " + byteLimitText(limit) +
               " an update package may have.\n\rNothing is fetched.";
    return visibleText(name) + " grew beyond " + byteLimitText(limit) +
           ", more than an update package may have, while it arrived.\n\rThe download was broken off and "
           "nothing has been kept.";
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
    // The digest is lower-cased here, so an upper-case digest from the server reads the same as a
    // lower-case one.
    i.sha256 = toLower(key("sha256"));
    return i;
}

namespace {

std::vector<long long> versionFields(const std::string& v) {
    std::vector<long long> fields;
    std::string field;
    auto flush = [&] {
        auto n = parseInt(trim(field));
        // Each comma or dot ends a field. A trimmed field that is not a number, or is not
        // positive, counts as 0, so "1, 10,x" gives [1,10,0] and an empty string gives [0].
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
    // The shorter list is padded with zeros, so "1,2" equals "1,2,0,0". For 1,10 against 1,9 the
    // second field decides: 10 > 9 gives 1.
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
    // A newer server version leaves both report texts empty. An equal or older one gives both
    // "already" lines.
    if (isNewerVersion(info.newversion, local.version))
        return {};
    return {AlreadyLatestText, GetButtonForTestText};
}

std::optional<int> DownloadProgress::percent() const {
    // A size of zero or less means the server gave none. Integer division truncates: 2500 of 10000
    // gives 25, and 999 of 1000 gives 99.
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
    // The detail is added in parentheses on its own line only when there is one.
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
