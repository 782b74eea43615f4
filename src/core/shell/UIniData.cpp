/*
 * Keeps the program's settings in a profile-style INI file and the file names of the Vantor folder
 * in its kvq.ini. Each setting is one row of kSettings: its section, its key as read and as
 * written, its kind, its group and a function that finds its field in TRegIniData. The loaders and
 * savers walk that table one group at a time. Every save rereads the file and sets only its own
 * group's keys before writing the file back atomically. A file that exists but cannot be read
 * stops both reading and writing, and window places read from the file are pulled back onto the
 * screen and stored again at once.
 */
#include "shell/UIniData.h"

#include "base/Files.h"
#include "base/PathCase.h"
#include "base/ProfileIni.h"
#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnix {

namespace {

// Pushed at most once per Settings object, on the first EnsureSettingsKey that fails.
const char* const kEnsureWarning =
    "Failed to create HKEY_CURRENT_USER Registry Key. INI settings will not be saved.";
// The only print section that printSectionFor accepts, and the section given to every print row.
const char* const kPrintSection = "DxSummaryPrinting";

enum class Group {
    Main,
    MainCoords,
    WebCoords,
    CalSummCoords,
    DebugWidths,
    DebugOptions,
    Database,
    Print,
    Cat
};

// One table row. The kind decides which type the field pointer is cast to, so it must match the
// member's real type.
struct Setting {
    const char* section;
    const char* key;     // as the loader reads it
    const char* saveKey; // as the saver writes it (the same name but for letter case)
    SettingKind kind;
    Group group;
    // Among the rows shown, only PrintInColor has false.
    bool saved; // false: read with its group but never written by the group's saver
    void* (*field)(TRegIniData&);
};

// A lambda that captures nothing converts to the plain function pointer that Setting::field holds,
// and it returns the member's address within the given TRegIniData.
#define FIELD(member) [](TRegIniData& d) -> void* { return &d.member; }
// The key's name is turned into a string and used as the read key, as the write key and as the
// member of Print, so the three always agree.
#define PRINT(key, kind)                                                                                     \
    { kPrintSection, #key, #key, SettingKind::kind, Group::Print, true, FIELD(Print.key) }

// Short names for the kinds, so that each table row fits on one line.
constexpr SettingKind Int = SettingKind::Integer;
constexpr SettingKind Bool = SettingKind::Boolean;
constexpr SettingKind Text = SettingKind::Text;

// Every setting in the order of the settings tables. Within a group this is also the order in which
// the group is read and written (with the one exception of the print settings' last two keys).
const Setting kSettings[] = {
    {"DSP", "dsptelemetry", "dsptelemetry", Int, Group::Main, true, FIELD(DspTelemetry)},
    {"Vantor", "VantorFolder", "VantorFolder", Text, Group::Main, true, FIELD(VantorFolder)},
    {"Files", "TFTflashFile", "TFTFlashFile", Text, Group::Main, true, FIELD(TftFlashFile)},
    {"RS232", "Comport", "comport", Text, Group::Main, true, FIELD(ComPort)},
    {"Files", "fwdcalfile", "fwdcalfile", Text, Group::Main, true, FIELD(FwdCalFile)},
    {"Files", "refcalfile", "refcalfile", Text, Group::Main, true, FIELD(RefCalFile)},
    {"Display", "PrintInColor", "PrintInColor", Bool, Group::Main, false, FIELD(PrintInColor)},
    {"Summaries", "SummaryExportFolder", "SummaryExportFolder", Text, Group::Main, true,
     FIELD(SummaryExportFolder)},
    {"Summaries", "SummaryExportFile", "SummaryExportFile", Text, Group::Main, true,
     FIELD(SummaryExportFile)},
    {"Summaries", "SummaryExportBefore", "SummaryExportBefore", Text, Group::Main, true,
     FIELD(SummaryExportBefore)},
    {"Summaries", "SummaryExportAfter", "SummaryExportAfter", Text, Group::Main, true,
     FIELD(SummaryExportAfter)},
    {"coordinates", "mainformtop", "mainformtop", Int, Group::MainCoords, true, FIELD(MainTop)},
    {"coordinates", "mainformleft", "mainformleft", Int, Group::MainCoords, true, FIELD(MainLeft)},
    {"coordinates", "mainformwidth", "mainformwidth", Int, Group::MainCoords, true, FIELD(MainWidth)},
    {"coordinates", "mainformheight", "mainformheight", Int, Group::MainCoords, true, FIELD(MainHeight)},
    {"coordinates", "webformtop", "webformtop", Int, Group::WebCoords, true, FIELD(WebTop)},
    {"coordinates", "webformleft", "webformleft", Int, Group::WebCoords, true, FIELD(WebLeft)},
    {"coordinates", "webformwidth", "webformwidth", Int, Group::WebCoords, true, FIELD(WebWidth)},
    {"coordinates", "webformheight", "webformheight", Int, Group::WebCoords, true, FIELD(WebHeight)},
    {"coordinates", "calformtop", "calformtop", Int, Group::CalSummCoords, true, FIELD(CalTop)},
    {"coordinates", "calformleft", "calformleft", Int, Group::CalSummCoords, true, FIELD(CalLeft)},
    {"coordinates", "summformtop", "summformtop", Int, Group::CalSummCoords, true, FIELD(SummTop)},
    {"coordinates", "summformleft", "summformleft", Int, Group::CalSummCoords, true, FIELD(SummLeft)},
    {"coordinates", "summformwidth", "summformwidth", Int, Group::CalSummCoords, true, FIELD(SummWidth)},
    {"coordinates", "summformheight", "summformheight", Int, Group::CalSummCoords, true, FIELD(SummHeight)},
    {"DebugForm", "DebugIdColWidthA", "DebugIdColWidthA", Int, Group::DebugWidths, true,
     FIELD(DebugIdColWidthA)},
    {"DebugForm", "DebugVarNameColWidthA", "DebugVarNameColWidthA", Int, Group::DebugWidths, true,
     FIELD(DebugVarNameColWidthA)},
    {"DebugForm", "DebugVarNameColWidthB", "DebugVarNameColWidthB", Int, Group::DebugWidths, true,
     FIELD(DebugVarNameColWidthB)},
    {"DebugForm", "DebugSplitterPosition", "DebugSplitterPosition", Int, Group::DebugWidths, true,
     FIELD(DebugSplitterPosition)},
    {"DebugForm", "DebugAutoPorts", "DebugAutoPorts", Bool, Group::DebugOptions, true, FIELD(DebugAutoPorts)},
    {"DebugForm", "DebugAutoVars", "DebugAutoVars", Bool, Group::DebugOptions, true, FIELD(DebugAutoVars)},
    {"DebugForm", "DebugRefresh", "DebugRefresh", Int, Group::DebugOptions, true, FIELD(DebugRefresh)},
    {"DebugForm", "DebugViewVars", "DebugViewVars", Bool, Group::DebugOptions, true, FIELD(DebugViewVars)},
    {"DebugForm", "DebugViewPorts", "DebugViewPorts", Bool, Group::DebugOptions, true, FIELD(DebugViewPorts)},
    {"CatServer", "Enabled", "Enabled", Bool, Group::Cat, true, FIELD(CatServer)},
    {"CatServer", "Port", "Port", Int, Group::Cat, true, FIELD(CatPort)},
    {"CatServer", "TxTimeout", "TxTimeout", Int, Group::Cat, true, FIELD(CatTxTimeout)},
    {"Database", "Host", "Host", Text, Group::Database, true, FIELD(Database.Host)},
    {"Database", "Port", "Port", Int, Group::Database, true, FIELD(Database.Port)},
    {"Database", "Name", "Name", Text, Group::Database, true, FIELD(Database.Name)},
    {"Database", "User", "User", Text, Group::Database, true, FIELD(Database.User)},
    {"Database", "Password", "Password", Text, Group::Database, true, FIELD(Database.Password)},
    PRINT(CenterOnPageH, Boolean),
    PRINT(CenterOnPageV, Boolean),
    PRINT(DMPaper, Integer),
    PRINT(FitToPagesByTall, Integer),
    PRINT(FitToPagesByWide, Integer),
    PRINT(Footer, Integer),
    PRINT(Header, Integer),
    PRINT(GrayShading, Boolean),
    PRINT(MarginsBottom, Integer),
    PRINT(MarginsLeft, Integer),
    PRINT(MarginsRight, Integer),
    PRINT(MarginsTop, Integer),
    PRINT(MeasurementUnits, Text),
    PRINT(PageFooterCenterTextAlignY, Text),
    PRINT(PageFooterLeftTextAlignY, Text),
    PRINT(PageFooterRightTextAlignY, Text),
    PRINT(PageFooterFontCharset, Integer),
    PRINT(PageFooterFontColor, Integer),
    PRINT(PageFooterFontHeight, Integer),
    PRINT(PageFooterFontName, Text),
    PRINT(PageFooterPitch, Text),
    PRINT(PageFooterFontSize, Integer),
    PRINT(PageFooterFontStyle, Text),
    PRINT(PageHeaderCenterTextAlignY, Text),
    PRINT(PageHeaderLeftTextAlignY, Text),
    PRINT(PageHeaderRightTextAlignY, Text),
    PRINT(PageHeaderFontCharset, Integer),
    PRINT(PageHeaderFontColor, Integer),
    PRINT(PageHeaderFontHeight, Integer),
    PRINT(PageHeaderFontName, Text),
    PRINT(PageHeaderPitch, Text),
    PRINT(PageHeaderFontSize, Integer),
    PRINT(PageHeaderFontStyle, Text),
    PRINT(PageOrder, Text),
    PRINT(PageSizeX, Integer),
    PRINT(PageSizeY, Integer),
    PRINT(ReverseTitlesOnEvenPages, Boolean),
    PRINT(ReportTitleMode, Text),
    PRINT(ScaleFactor, Integer),
    PRINT(ScaleMode, Text),
    PRINT(ShowPageFooter, Boolean),
    PRINT(ShowPageHeader, Boolean),
    PRINT(ShrinkToPageWidth, Boolean),
    PRINT(PageNumberFormat, Text),
    PRINT(Orientation, Text),
};

#undef PRINT
#undef FIELD

// These casts trust the row's kind: a row whose kind does not match its member's type would read
// or write a different object.
int& intField(const Setting& s, TRegIniData& d) {
    return *static_cast<int*>(s.field(d));
}
bool& boolField(const Setting& s, TRegIniData& d) {
    return *static_cast<bool*>(s.field(d));
}
std::string& textField(const Setting& s, TRegIniData& d) {
    return *static_cast<std::string*>(s.field(d));
}

// Integers come out in decimal, booleans as "1" or "0", and texts as they are held. d is not const
// because field() takes it that way, so const callers pass a copy.
std::string valueText(const Setting& s, TRegIniData& d) {
    switch (s.kind) {
    case SettingKind::Integer:
        return std::to_string(intField(s, d));
    case SettingKind::Boolean:
        return boolField(s, d) ? "1" : "0";
    case SettingKind::Text:
        break;
    }
    return textField(s, d);
}

// A text as it goes into the file (line breaks become blanks, outer blanks kept inside quotes).
std::string fileText(std::string v) {
    return iniValueText(std::move(v));
}

// The parent of the path, e.g. "a/b/c.ini" gives "a/b".
std::string folderOf(const std::string& path) {
    return fs::path(path).parent_path().string();
}

// The settings file holds the project database's password in clear: while it does, only its owner may
// read it.
bool holdsSecret(const ProfileIni& ini) {
    // A missing Password key and an empty one count the same: there is no secret.
    const auto password = ini.get("Database", "Password");
    return password && !password->empty();
}

// A file holding the password that others may read (written by an older version, or copied with the
// usual permissions) is closed to them.
void keepPrivate(const ProfileIni& ini, const std::string& path) {
    struct stat st;
    // The mask 077 tests the group and other bits, and the mask 0700 keeps only the owner's bits,
    // so mode 0644 becomes 0600.
    if (holdsSecret(ini) && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}

// Reads the settings file. A missing file is an empty store; a file that exists but cannot be read
// (or is not a file) is an error, so that nothing is read from it nor written over it.
bool openStore(ProfileIni& ini) {
    std::string path = settingsFilePath();
    std::error_code ec;
    // The overload that takes error_code does not throw, and a missing file gives a status for
    // which exists() is false.
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) {
        ini = ProfileIni();
        return true;
    }
    // A folder, or a file that ProfileIni cannot load, makes the caller give up before any field
    // is changed.
    if (!(fs::is_regular_file(st) && ini.load(path)))
        return false;
    // Tightened on every read, not only on a write, so a copied or older file is closed off as
    // soon as it is opened.
    keepPrivate(ini, path);
    return true;
}

// Saves that are turned off return false before the disk is touched. Otherwise the folder is made,
// the file is reread, change is applied and the result is written atomically, with mode 0600
// whenever it holds the password.
template <typename Change> bool writeStore(bool savesDisabled, Change change) {
    if (savesDisabled)
        return false;
    std::string path = settingsFilePath();
    if (!makeFolders(folderOf(path)))
        return false;
    ProfileIni ini;
    // Rereading before each write keeps the other groups' keys as they stand in the file. An
    // existing file that cannot be read stops the write, so it is never replaced.
    if (!openStore(ini))
        return false;
    change(ini);
    return writeFileAtomic(path, ini.text(), nullptr,
                           holdsSecret(ini) ? std::optional<unsigned>(0600) : std::nullopt);
}

// Print rows go to the section the caller chose. Every other row goes to its own section.
std::string_view sectionOf(const Setting& s, std::string_view printSection) {
    return s.group == Group::Print ? printSection : std::string_view(s.section);
}

// defaults is default-constructed, so a key missing from the file puts the field back to its
// default instead of keeping the value held before the load.
void readSetting(const ProfileIni& ini, const Setting& s, std::string_view section, TRegIniData& d,
                 TRegIniData& defaults) {
    switch (s.kind) {
    case SettingKind::Integer:
        intField(s, d) = ini.getInt(section, s.key, intField(s, defaults));
        break;
    case SettingKind::Boolean:
        boolField(s, d) = ini.getBool(section, s.key, boolField(s, defaults));
        break;
    case SettingKind::Text:
        textField(s, d) = ini.getString(section, s.key, textField(s, defaults));
        break;
    }
}

// The write uses saveKey, so a key read as "TFTflashFile" is written as "TFTFlashFile". Only texts
// pass through fileText.
void writeSetting(ProfileIni& ini, const Setting& s, std::string_view section, TRegIniData& d) {
    std::string v = valueText(s, d);
    ini.set(section, s.saveKey, s.kind == SettingKind::Text ? fileText(v) : v);
}

// The state of one store that its loaders and savers use.
struct Store {
    TRegIniData& d;
    bool savesDisabled;
    const std::optional<std::string>& vantorOverride;
};

// All the groups asked for are read from one load of the file. Fields of other groups are left
// untouched, and when the file cannot be opened nothing changes.
bool loadGroups(const Store& st, std::initializer_list<Group> groups,
                std::string_view printSection = kPrintSection) {
    ProfileIni ini;
    if (!openStore(ini))
        return false;
    TRegIniData defaults;
    for (const Setting& s : kSettings)
        if (std::find(groups.begin(), groups.end(), s.group) != groups.end())
            readSetting(ini, s, sectionOf(s, printSection), st.d, defaults);
    // The override replaces whatever the file held, but only when Main is among the groups, which
    // LoadAllSettings includes.
    if (st.vantorOverride && std::find(groups.begin(), groups.end(), Group::Main) != groups.end())
        st.d.VantorFolder = *st.vantorOverride;
    return true;
}

// Collects the group's rows that are saved. VantorFolder is skipped while an override is set, so
// the override folder never reaches the file.
bool saveGroup(const Store& st, Group g, std::string_view printSection = kPrintSection) {
    std::vector<const Setting*> order;
    for (const Setting& s : kSettings)
        if (s.group == g && s.saved && !(st.vantorOverride && s.key == std::string_view("VantorFolder")))
            order.push_back(&s);
    if (g == Group::Print) {
        // The print settings go out with "Orientation" ahead of "PageNumberFormat".
        auto at = [&](const char* key) {
            return std::find_if(order.begin(), order.end(),
                                [&](const Setting* s) { return s->key == std::string_view(key); });
        };
        // In the table, PageNumberFormat comes just before Orientation. Both keys are always
        // present, so neither find returns end().
        std::iter_swap(at("Orientation"), at("PageNumberFormat"));
    }
    // The whole group goes out in one rewrite of the file.
    return writeStore(st.savesDisabled, [&](ProfileIni& ini) {
        for (const Setting* s : order)
            writeSetting(ini, *s, sectionOf(*s, printSection), st.d);
    });
}

// Applies one clamping rule: when it changes the value, the whole group is stored at once.
void clamp(const Store& st, bool outside, int& value, int limit, Group g) {
    if (!outside)
        return;
    value = limit;
    // Each rule that fires saves the whole group, so a load that corrects three values writes the
    // file three times, each time with the corrections made so far.
    saveGroup(st, g);
}

// A place above the screen or wholly left of it (a hand-edited or broken file:
// mainformtop=-2147483648) puts the title bar out of reach. Such places come back onto the screen and
// are stored at once, as the rules above do; a window may still hang over the left edge (as maximised
// windows are often saved) while 100 pixels of it stay on the screen.
void keepOnScreen(const Store& st, int& left, int& top, const int* width, Group g) {
    constexpr int kVisible = 100;
    // leftmost is min(0, 100 - width): a width of 800 lets left go down to -700, leaving 100
    // pixels showing, and a width of 50 gives 0. Without a width, as for the calibration window,
    // the limit is 0.
    const int leftmost = width ? std::min(0, kVisible - *width) : 0;
    clamp(st, left < leftmost, left, leftmost, g);
    clamp(st, top < 0, top, 0, g);
}

std::optional<std::string> printSectionFor(char which) {
    // Only 's' or 'S' gives a section. Any other letter gives nullopt, so the print load does
    // nothing and the print save returns false.
    if (std::toupper(static_cast<unsigned char>(which)) == 'S')
        return std::string(kPrintSection);
    return std::nullopt;
}

} // namespace

// Only the in-memory data goes back to defaults. savesDisabled_ and the override stay as they
// were.
void Settings::ResetIniData() {
    reg_ = TRegIniData();
    kvq_ = TKvqIniData();
}

// Sets savesDisabled_ on failure and never clears it here, so from then on every save of this
// object returns false.
bool Settings::EnsureSettingsKey(Diagnostics& found) {
    std::string path = settingsFilePath();
    std::string folder = folderOf(path);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // access() checks write permission for the real user ID. The path must be absent or a regular
    // file.
    bool ok = makeFolders(folder) && ::access(folder.c_str(), W_OK) == 0 &&
              (!fs::exists(st) || fs::is_regular_file(st));
    if (!ok) {
        savesDisabled_ = true;
        if (!ensureWarned_) {
            ensureWarned_ = true;
            found.push_back(Diagnostic::warning(kEnsureWarning));
        }
    }
    return ok;
}

// Collects into a fresh list, so only this call's diagnostic is reported.
bool Settings::EnsureSettingsKeyAndReport() {
    Diagnostics found;
    const bool ok = EnsureSettingsKey(found);
    reportDiagnostics(found);
    return ok;
}

void Settings::LoadMainSettings() {
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::Main});
}
bool Settings::SaveMainSettings() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::Main);
}

void Settings::LoadMainCoordinates(int w, int h) {
    const Store st{reg_, savesDisabled_, vantorOverride_};
    if (!loadGroups(st, {Group::MainCoords}))
        return;
    TRegIniData& d = reg_;
    const Group g = Group::MainCoords;
    // w and h are the screen's size. With w = 1920, a left of 1900 becomes 1820 and a width of
    // 2000 becomes 1860. Those limits come first, so keepOnScreen then works from the width
    // already clamped.
    clamp(st, w - 100 < d.MainLeft, d.MainLeft, w - 100, g);
    clamp(st, h - 100 < d.MainTop, d.MainTop, h - 100, g);
    clamp(st, h < d.MainHeight, d.MainHeight, h - 60, g);
    clamp(st, w < d.MainWidth, d.MainWidth, w - 60, g);
    keepOnScreen(st, d.MainLeft, d.MainTop, &d.MainWidth, g);
}
bool Settings::SaveMainCoordinates() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::MainCoords);
}

void Settings::LoadWebCoordinates(int w, int h) {
    const Store st{reg_, savesDisabled_, vantorOverride_};
    if (!loadGroups(st, {Group::WebCoords}))
        return;
    TRegIniData& d = reg_;
    const Group g = Group::WebCoords;
    clamp(st, w - 100 < d.WebLeft, d.WebLeft, w - 100, g);
    clamp(st, h - 100 < d.WebTop, d.WebTop, h - 100, g);
    clamp(st, h < d.WebHeight, d.WebHeight, h - 60, g);
    clamp(st, w < d.WebWidth, d.WebWidth, w - 60, g);
    keepOnScreen(st, d.WebLeft, d.WebTop, &d.WebWidth, g);
}
bool Settings::SaveWebCoordinates() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::WebCoords);
}

// The calibration window stores no size, so only its place is kept on screen. The summary window's
// size is clamped to the full screen, not to the screen less 60.
void Settings::LoadCalSummCoordinates(int w, int h) {
    const Store st{reg_, savesDisabled_, vantorOverride_};
    if (!loadGroups(st, {Group::CalSummCoords}))
        return;
    TRegIniData& d = reg_;
    const Group g = Group::CalSummCoords;
    clamp(st, w - 100 < d.CalLeft, d.CalLeft, w - 100, g);
    clamp(st, h - 100 < d.CalTop, d.CalTop, h - 100, g);
    clamp(st, w - 100 < d.SummLeft, d.SummLeft, w - 100, g);
    clamp(st, h - 100 < d.SummTop, d.SummTop, h - 100, g);
    clamp(st, w < d.SummWidth, d.SummWidth, w, g);
    clamp(st, h < d.SummHeight, d.SummHeight, h, g);
    keepOnScreen(st, d.CalLeft, d.CalTop, nullptr, g);
    keepOnScreen(st, d.SummLeft, d.SummTop, &d.SummWidth, g);
}
bool Settings::SaveCalSummCoordinates() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::CalSummCoords);
}

void Settings::LoadDebugWidths() {
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::DebugWidths});
}
bool Settings::SaveDebugWidths() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::DebugWidths);
}
void Settings::LoadDebugOptions() {
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::DebugOptions});
}
bool Settings::SaveDebugOptions() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::DebugOptions);
}

void Settings::LoadCatSettings() {
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::Cat});
}
bool Settings::SaveCatSettings() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::Cat);
}

void Settings::LoadDatabaseSettings() {
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::Database});
}
bool Settings::SaveDatabaseSettings() {
    return saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::Database);
}

void Settings::LoadPrintSettings(char which) {
    if (auto section = printSectionFor(which))
        loadGroups(Store{reg_, savesDisabled_, vantorOverride_}, {Group::Print}, *section);
}

bool Settings::SavePrintSettings(char which) {
    auto section = printSectionFor(which);
    // A bad letter returns false at once, before any write.
    return section && saveGroup(Store{reg_, savesDisabled_, vantorOverride_}, Group::Print, *section);
}

// A folder copied from Windows may hold "KVQ.INI" or "Kvq.Ini": that file is the one read and
// rewritten (the exact name wins when both exist), never a second one beside it.
std::string KvqIniReadPath(const std::string& folder) {
    // The folder may end in either separator. Without one, the name is joined with a backslash,
    // converted by toPosixPath, and then matched to the existing file's letter case.
    bool endsInSeparator = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return resolvePathNoCase(toPosixPath(endsInSeparator ? folder + "kvq.ini" : folder + "\\" + "kvq.ini"));
}

std::string KvqIniWritePath(const std::string& folder) {
    // The write path always joins with '/', and the same case matching means an existing "KVQ.INI"
    // is the file rewritten.
    return resolvePathNoCase(toPosixPath(folder + "/kvq.ini"));
}

bool Settings::LoadKvqIni() {
    const std::string& folder = reg_.VantorFolder;
    TKvqIniData defaults;
    // Path is set even when the read fails. Without a file, ini stays empty and both file entries
    // take their defaults.
    kvq_.Path = folder;
    ProfileIni ini;
    // No folder set: do not go looking for kvq.ini in the file system's root.
    bool read = !folder.empty() && ini.load(KvqIniReadPath(folder));
    kvq_.DspFile = ini.getString("DSP file", "file", defaults.DspFile);
    kvq_.ParamsFile = ini.getString("Params", "file", defaults.ParamsFile);
    return read;
}

bool Settings::SaveKvqIni() {
    const std::string& folder = reg_.VantorFolder;
    if (folder.empty())
        return false;
    std::string path = KvqIniWritePath(folder);
    ProfileIni ini;
    // The line end used when the file is made new.
    ini.setNewFileLineEnd(VantorIniLineEnd);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // An existing file that cannot be read is left alone rather than replaced by three lines.
    if (fs::exists(st) && !(fs::is_regular_file(st) && ini.load(path)))
        return false;
    // Only these three keys are set on what was loaded.
    ini.set("Directory", "path", fileText(folder));
    ini.set("DSP file", "file", fileText(kvq_.DspFile));
    ini.set("Params", "file", fileText(kvq_.ParamsFile));
    if (!ini.save(path))
        return false;
    // Path changes only after the save has succeeded.
    kvq_.Path = folder;
    return true;
}

void Settings::SetVantorFolderOverride(std::optional<std::string> folder) {
    vantorOverride_ = std::move(folder);
}

// Rows come out in table order with the loader's spelling of each key, including PrintInColor, and
// print rows under kPrintSection.
std::vector<SettingInfo> AllSettings() {
    std::vector<SettingInfo> out;
    for (const Setting& s : kSettings)
        out.push_back({s.section, s.key, s.kind});
    return out;
}

void Settings::LoadAllSettings() {
    // Every group is read from a single load of the file.
    loadGroups(Store{reg_, savesDisabled_, vantorOverride_},
               {Group::Main, Group::MainCoords, Group::WebCoords, Group::CalSummCoords, Group::DebugWidths,
                Group::DebugOptions, Group::Database, Group::Print, Group::Cat});
}

bool IsSecretSetting(std::string_view section, std::string_view key) {
    // Both names are compared without regard to case, so "database"/"PASSWORD" also counts as
    // secret.
    return equalsNoCase(section, "Database") && equalsNoCase(key, "Password");
}

std::vector<std::string> DumpSettings(const TRegIniData& d) {
    // valueText needs a non-const object, so the caller's data is copied.
    TRegIniData copy = d;
    std::vector<std::string> out;
    for (const Setting& s : kSettings) {
        std::string value = valueText(s, copy);
        // A listing gets pasted into mails and reports: a password shows only that there is one.
        if (IsSecretSetting(s.section, s.key) && !value.empty())
            value = MaskedPassword;
        out.push_back(std::string(s.section) + "/" + s.key + "=" + value);
    }
    return out;
}

namespace {

// The setting of a section and key, names compared without regard to case.
const Setting* findSetting(std::string_view section, std::string_view key, bool* sectionKnown) {
    *sectionKnown = false;
    // The first match in table order wins. sectionKnown is set as soon as any row's section
    // matches, which lets the caller tell an unknown key from an unknown section. "Port" exists
    // under both CatServer and Database, and only the section tells them apart.
    for (const Setting& s : kSettings) {
        if (!equalsNoCase(s.section, section))
            continue;
        *sectionKnown = true;
        if (equalsNoCase(s.key, key))
            return &s;
    }
    return nullptr;
}

} // namespace

// Returns the value held in memory, not the file's. An unknown section or key gives nullopt.
std::optional<std::string> Settings::GetSetting(std::string_view section, std::string_view key) const {
    bool sectionKnown = false;
    const Setting* s = findSetting(section, key, &sectionKnown);
    if (!s)
        return std::nullopt;
    TRegIniData copy = reg_;
    return valueText(*s, copy);
}

SetSettingResult Settings::SetSetting(std::string_view section, std::string_view key,
                                      std::string_view value) {
    bool sectionKnown = false;
    const Setting* s = findSetting(section, key, &sectionKnown);
    if (!s)
        return sectionKnown ? SetSettingResult::UnknownKey : SetSettingResult::UnknownSection;
    switch (s->kind) {
    case SettingKind::Integer: {
        // parseInt32 keeps integer settings within int's range.
        auto n = parseInt32(value);
        if (!n)
            return SetSettingResult::BadValue;
        intField(*s, reg_) = *n;
        break;
    }
    case SettingKind::Boolean: {
        auto n = parseInt(value);
        if (!n)
            return SetSettingResult::BadValue;
        // Any non-zero integer means true, so "2" sets the flag.
        boolField(*s, reg_) = *n != 0;
        break;
    }
    case SettingKind::Text:
        // A line break inside a value would break the INI line, so the value is refused.
        if (value.find_first_of("\r\n") != std::string_view::npos)
            return SetSettingResult::BadValue;
        textField(*s, reg_) = std::string(value);
        break;
    }
    // The field is already changed in memory, so NotSaved leaves the new value in use but not in
    // the file. Only this one key is written, in the row's own section and with its save spelling.
    bool ok = writeStore(savesDisabled_, [&](ProfileIni& ini) { writeSetting(ini, *s, s->section, reg_); });
    return ok ? SetSettingResult::Ok : SetSettingResult::NotSaved;
}

} // namespace tarnix
