/*
 * Exercises the Settings store, which keeps program settings in an INI file under XDG_CONFIG_HOME
 * and reads kvq.ini and an eemem INI from the folder in its VantorFolder setting. The
 * SettingsStore fixture points HOME and the two XDG variables into a fresh mkdtemp folder, records
 * messages instead of showing them and starts from a default Settings; TearDown undoes all of it.
 * The tests load and save groups of settings through the Load and Save calls, and edit single
 * values with SetSetting and GetSetting. They then compare the resulting files as text, checking
 * defaults, corrections of window places, file modes and bad input, and that lines the store does
 * not own keep every byte.
 */
#include "base/Files.h"
#include "base/Messages.h"
#include "base/ProfileIni.h"
#include "base/Text.h"
#include "config/UEememIni.h"
#include "shell/UIniData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

// Every test gets its own home, config and data folders, a fresh store and recorded messages.
class SettingsStore : public ::testing::Test {
protected:
    // Values present before the test are saved so TearDown can restore them; a variable that was
    // unset never enters saved_ and ends the test unset.
    void SetUp() override {
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            if (const char* old = std::getenv(v))
                saved_.emplace_back(v, old);
        char tmpl[] = "/tmp/tarnix-settings-XXXXXX";
        // mkdtemp creates the folder under a unique name in place of XXXXXX. The home, config and
        // data folders under it are not created here, so the store must make whatever it needs.
        dir = mkdtemp(tmpl);
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setMessages(&rec);
        // Assigned fresh so that nothing loaded by an earlier test is still in memory.
        settings = Settings();
    }
    void TearDown() override {
        setMessages(nullptr);
        // All three are unset before the saved ones are set again, which leaves any variable that
        // was absent at SetUp absent.
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            unsetenv(v);
        for (const auto& [k, v] : saved_)
            setenv(k.c_str(), v.c_str(), 1);
        // Reset before the folder is removed, so the store holds no state taken from files that no
        // longer exist.
        settings = Settings();
        fs::remove_all(dir);
    }

    // The path where the tests expect the store to live: the config home, then
    // ornwerks/Tarnix.ini.
    std::string store() const { return dir + "/config/ornwerks/Tarnix.ini"; }
    void writeStore(const std::string& text) {
        fs::create_directories(dir + "/config/ornwerks");
        ASSERT_TRUE(writeFileAtomic(store(), text));
    }
    // "<missing>" makes a check against expected text fail when the file was never written, where
    // an empty string could match.
    std::string storeText() const { return readFile(store()).value_or("<missing>"); }
    ProfileIni storeIni() const { return ProfileIni::fromText(storeText()); }

    std::string dir;
    RecordingMessages rec;
    Settings settings;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Every group is read against a 1920 by 1080 screen, the size used when window places get
// corrected. 'S' is the only letter that names a print section.
void loadEveryGroup(Settings& settings) {
    settings.LoadMainSettings();
    settings.LoadMainCoordinates(1920, 1080);
    settings.LoadWebCoordinates(1920, 1080);
    settings.LoadCalSummCoordinates(1920, 1080);
    settings.LoadDebugWidths();
    settings.LoadDebugOptions();
    settings.LoadPrintSettings('S');
}

// Each saver sits before "&& ok", so it still runs when an earlier one failed. The result is true
// only if all seven succeed.
bool saveEveryGroup(Settings& settings) {
    bool ok = settings.SaveMainSettings();
    ok = settings.SaveMainCoordinates() && ok;
    ok = settings.SaveWebCoordinates() && ok;
    ok = settings.SaveCalSummCoordinates() && ok;
    ok = settings.SaveDebugWidths() && ok;
    ok = settings.SaveDebugOptions() && ok;
    return settings.SavePrintSettings('S') && ok;
}

// The settings file as the savers write it for the values of TheSettingsFileRoundTripsByteForByte.
const std::string kWrittenStore = "[DSP]\n"
                                  "dsptelemetry=1\n"
                                  "[Vantor]\n"
                                  "VantorFolder=/radio/Kelvox\n"
                                  "[Files]\n"
                                  "TFTFlashFile=/radio/Lumo.DF\n"
                                  "fwdcalfile=/radio/Caldata/mine.fwd\n"
                                  "refcalfile=/radio/Caldata/mine.ref\n"
                                  "[RS232]\n"
                                  "comport=/dev/ttyUSB0\n"
                                  "[Summaries]\n"
                                  "SummaryExportFolder=/home/op\n"
                                  "SummaryExportFile=TempSummary.rtf\n"
                                  "SummaryExportBefore=writer\n"
                                  "SummaryExportAfter=\" -p \"\n"
                                  "[coordinates]\n"
                                  "mainformtop=30\n"
                                  "mainformleft=12\n"
                                  "mainformwidth=400\n"
                                  "mainformheight=300\n"
                                  "webformtop=40\n"
                                  "webformleft=60\n"
                                  "webformwidth=801\n"
                                  "webformheight=550\n"
                                  "calformtop=90\n"
                                  "calformleft=70\n"
                                  "summformtop=80\n"
                                  "summformleft=80\n"
                                  "summformwidth=702\n"
                                  "summformheight=700\n"
                                  "[DebugForm]\n"
                                  "DebugIdColWidthA=25\n"
                                  "DebugVarNameColWidthA=95\n"
                                  "DebugVarNameColWidthB=56\n"
                                  "DebugSplitterPosition=300\n"
                                  "DebugAutoPorts=0\n"
                                  "DebugAutoVars=1\n"
                                  "DebugRefresh=20\n"
                                  "DebugViewVars=1\n"
                                  "DebugViewPorts=1\n"
                                  "[DxSummaryPrinting]\n"
                                  "CenterOnPageH=0\n"
                                  "CenterOnPageV=0\n"
                                  "DMPaper=9\n"
                                  "FitToPagesByTall=1\n"
                                  "FitToPagesByWide=1\n"
                                  "Footer=6350\n"
                                  "Header=6100\n"
                                  "GrayShading=0\n"
                                  "MarginsBottom=12700\n"
                                  "MarginsLeft=10000\n"
                                  "MarginsRight=12700\n"
                                  "MarginsTop=18300\n"
                                  "MeasurementUnits=muDefault\n"
                                  "PageFooterCenterTextAlignY=taBottom\n"
                                  "PageFooterLeftTextAlignY=taBottom\n"
                                  "PageFooterRightTextAlignY=taBottom\n"
                                  "PageFooterFontCharset=1\n"
                                  "PageFooterFontColor=0\n"
                                  "PageFooterFontHeight=-11\n"
                                  "PageFooterFontName=Times New Roman\n"
                                  "PageFooterPitch=fpDefault\n"
                                  "PageFooterFontSize=8\n"
                                  "PageFooterFontStyle=\n"
                                  "PageHeaderCenterTextAlignY=taTop\n"
                                  "PageHeaderLeftTextAlignY=taTop\n"
                                  "PageHeaderRightTextAlignY=taTop\n"
                                  "PageHeaderFontCharset=1\n"
                                  "PageHeaderFontColor=0\n"
                                  "PageHeaderFontHeight=-11\n"
                                  "PageHeaderFontName=Arial\n"
                                  "PageHeaderPitch=fpDefault\n"
                                  "PageHeaderFontSize=8\n"
                                  "PageHeaderFontStyle=B\n"
                                  "PageOrder=poOverThenDown\n"
                                  "PageSizeX=210000\n"
                                  "PageSizeY=297000\n"
                                  "ReverseTitlesOnEvenPages=0\n"
                                  "ReportTitleMode=tmOnFirstPage\n"
                                  "ScaleFactor=100\n"
                                  "ScaleMode=smFit\n"
                                  "ShowPageFooter=1\n"
                                  "ShowPageHeader=0\n"
                                  "ShrinkToPageWidth=1\n"
                                  "Orientation=poLandscape\n"
                                  "PageNumberFormat=poNumeral\n"
                                  "[CatServer]\n"
                                  "Enabled=1\n"
                                  "Port=4600\n"
                                  "TxTimeout=10\n"
                                  "[Database]\n"
                                  "Host=db.example\n"
                                  "Port=3306\n"
                                  "Name=tarnixprojects\n"
                                  "User=tarnixbrowse\n"
                                  "Password=kelv0xdb7\n";

} // namespace

TEST_F(SettingsStore, FirstRunGivesTheDefaultsAndCreatesTheFolder) {
    // On first run the call creates the config folder and shows no message.
    EXPECT_TRUE(settings.EnsureSettingsKeyAndReport());
    EXPECT_TRUE(folderExists(dir + "/config/ornwerks"));
    EXPECT_TRUE(rec.shown().empty());
    loadEveryGroup(settings);
    // LoadKvqIni returns false because the default folder holds no kvq.ini.
    EXPECT_FALSE(settings.LoadKvqIni());
    EXPECT_FALSE(fileExists(store())); // reading writes nothing

    const TRegIniData& d = settings.reg();
    // The folder and file defaults are built from HOME and XDG_DATA_HOME, so they move with the
    // fixture's folders.
    EXPECT_EQ(d.VantorFolder, dir + "/home/Kelvox");
    EXPECT_EQ(d.ComPort, defaultComPort()); // the first USB serial adapter, or "none"
    EXPECT_EQ(d.FwdCalFile, dir + "/data/tarnix/Caldata/Bramble_default.fwd");
    EXPECT_EQ(d.RefCalFile, dir + "/data/tarnix/Caldata/Bramble_default.ref");
    EXPECT_EQ(d.SummaryExportFolder, dir + "/home");
    EXPECT_EQ(d.SummaryExportFile, "TempSummary.rtf");
    EXPECT_TRUE(d.PrintInColor);
    EXPECT_EQ((std::vector<int>{d.MainTop, d.MainLeft, d.MainWidth, d.MainHeight}),
              (std::vector<int>{30, 30, 400, 300}));
    EXPECT_EQ(d.SummHeight, 939);
    EXPECT_EQ(d.DebugRefresh, 20);
    EXPECT_TRUE(d.DebugViewPorts);
    EXPECT_EQ(d.Print.PageSizeY, 297000);
    EXPECT_EQ(d.Print.PageHeaderFontStyle, "B");
    EXPECT_EQ(d.Print.Orientation, "poPortrait");
    EXPECT_EQ(settings.kvq().DspFile, "VANTOR2b1x.kvq");
    EXPECT_EQ(settings.kvq().ParamsFile, "User2B2.KVQ");

    // DumpSettings gives one "Section/key=value" line per AllSettings entry, in that list's order
    // and with that list's key spellings.
    auto dump = DumpSettings(settings.reg());
    ASSERT_EQ(dump.size(), AllSettings().size());
    EXPECT_EQ(dump.front(), "DSP/dsptelemetry=0");
    EXPECT_EQ(dump[2], "Files/TFTflashFile=");
    EXPECT_EQ(dump[3], "RS232/Comport=" + defaultComPort());
    EXPECT_EQ(dump.back(), "DxSummaryPrinting/Orientation=poPortrait");
    // The database password shows only whether there is one.
    for (const auto& [password, shown] :
         {std::pair{"kelv0xdb7", "********"}, {"", ""}, {"********x", "********"}}) {
        // A non-empty password dumps as eight asterisks whatever its text, even when the text
        // itself starts with eight asterisks. An empty one stays empty, and the line appears
        // exactly once.
        TRegIniData d;
        d.Database.Password = password;
        const auto lines = DumpSettings(d);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Database/Password=") + shown), 1)
            << password;
        // Also checks that no other line carries the password text.
        for (const std::string& l : lines) {
            if (*password) {
                EXPECT_EQ(l.find(password), std::string::npos) << l;
            }
        }
    }
}

// Every group is saved with edited values; then memory is reset and every group is read back from
// the file alone.
TEST_F(SettingsStore, EverySavedValueReadsBackAndPrintInColorIsNeverWritten) {
    TRegIniData& d = settings.reg();
    d.VantorFolder = "/radio/vantor";
    d.DspTelemetry = 1;
    d.ComPort = "none";
    d.TftFlashFile = "/radio/Lumo.DF";
    d.SummaryExportBefore = "  padded  ";
    d.SummaryExportAfter = "\"quoted\"";
    d.PrintInColor = false;
    d.MainLeft = 11;
    d.WebHeight = 22;
    d.SummTop = 33;
    d.DebugSplitterPosition = 44;
    d.DebugAutoVars = true;
    d.DebugRefresh = 5;
    d.Print.PageFooterFontStyle = "BI";
    d.Print.ShowPageHeader = true;
    d.Print.MarginsTop = -5;
    ASSERT_TRUE(saveEveryGroup(settings));
    // PrintInColor is loaded but never saved, so its key is absent even after every saver ran with
    // it false.
    EXPECT_FALSE(storeIni().hasKey("Display", "PrintInColor"));

    // The expected data is the edited data with PrintInColor back at its default.
    TRegIniData expected = d;
    expected.PrintInColor = true; // not stored, so the default comes back
    settings.ResetIniData();
    loadEveryGroup(settings);
    // Comparing the dumps checks every setting at once. The two texts below show that surrounding
    // spaces and quotes survive the round trip unchanged.
    EXPECT_EQ(DumpSettings(settings.reg()), DumpSettings(expected));
    EXPECT_EQ(settings.reg().SummaryExportBefore, "  padded  ");
    EXPECT_EQ(settings.reg().SummaryExportAfter, "\"quoted\"");
}

TEST_F(SettingsStore, HandWrittenUpperCaseNamesAreReadAndUpdatedInPlace) {
    writeStore("; written by hand\n"
               "[VANTOR]\nVANTORFOLDER=/data/radio\n"
               "[FILES]\nTFTFLASHFILE=/data/Lumo.DF\n"
               "[RS232]\nCOMPORT=/dev/ttyUSB0\n"
               "[DISPLAY]\nPRINTINCOLOR=0\n"
               "[COORDINATES]\nMAINFORMLEFT=55\n"
               "[DEBUGFORM]\nDEBUGVIEWVARS=0\n"
               "[DXSUMMARYPRINTING]\nORIENTATION=poLandscape\n");
    loadEveryGroup(settings);
    // Section and key names are matched without regard to case, so the upper-case file reads like
    // a normal one.
    EXPECT_EQ(settings.reg().VantorFolder, "/data/radio");
    EXPECT_EQ(settings.reg().TftFlashFile, "/data/Lumo.DF");
    EXPECT_EQ(settings.reg().ComPort, "/dev/ttyUSB0");
    EXPECT_FALSE(settings.reg().PrintInColor);
    EXPECT_EQ(settings.reg().MainLeft, 55);
    EXPECT_FALSE(settings.reg().DebugViewVars);
    EXPECT_EQ(settings.reg().Print.Orientation, "poLandscape");

    // Saving updates each key where it stands and keeps the file's own spelling of its sections
    // and keys.
    settings.reg().ComPort = "/dev/ttyS1";
    settings.reg().TftFlashFile = "/data/Other.DF";
    ASSERT_TRUE(settings.SaveMainSettings());
    std::string t = storeText();
    EXPECT_NE(t.find("[RS232]\nCOMPORT=/dev/ttyS1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[FILES]\nTFTFLASHFILE=/data/Other.DF\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[DISPLAY]\nPRINTINCOLOR=0\n"), std::string::npos) << t;
    // RS232 still holds one key. Files holds the updated TFTFLASHFILE plus the two calibration
    // keys the saver adds, not a second flash file key.
    EXPECT_EQ(ProfileIni::fromText(t).keys("RS232").size(), 1u);
    EXPECT_EQ(ProfileIni::fromText(t).keys("Files").size(), 3u);
}

// With no file to follow, the saver uses its own spellings, and the loader reads them back.
TEST_F(SettingsStore, SaverSpellingsOnANewFile) {
    settings.reg().ComPort = "/dev/ttyS2";
    settings.reg().TftFlashFile = "a.DF";
    ASSERT_TRUE(settings.SaveMainSettings());
    std::string t = storeText();
    EXPECT_NE(t.find("\ncomport=/dev/ttyS2\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nTFTFlashFile=a.DF\n"), std::string::npos) << t;
    settings.ResetIniData();
    settings.LoadMainSettings();
    EXPECT_EQ(settings.reg().ComPort, "/dev/ttyS2");
    EXPECT_EQ(settings.reg().TftFlashFile, "a.DF");
}

// The saver writes the print keys in AllSettings order except for the last two, which it writes as
// Orientation, then PageNumberFormat. The swap below builds that order.
TEST_F(SettingsStore, PrintSettingsGoOutInTheirOrder) {
    ASSERT_TRUE(settings.SavePrintSettings('S'));
    std::vector<std::string> expected;
    for (const auto& s : AllSettings())
        if (s.section == "DxSummaryPrinting")
            expected.push_back(s.key);
    ASSERT_EQ(expected.back(), "Orientation");
    std::swap(expected[expected.size() - 1], expected[expected.size() - 2]);
    EXPECT_EQ(storeIni().keys("DxSummaryPrinting"), expected);
    EXPECT_EQ(storeIni().get("DxSummaryPrinting", "PageFooterFontName"), "Times New Roman");

    // Only the letter "S" names a print settings section.
    fs::remove(store());
    // Any letter but 'S' is refused. The save returns false without creating the file, and the
    // load leaves the value in memory as it was.
    settings.reg().Print.ScaleFactor = 50;
    EXPECT_FALSE(settings.SavePrintSettings('X'));
    settings.LoadPrintSettings('X');
    EXPECT_EQ(settings.reg().Print.ScaleFactor, 50);
    EXPECT_FALSE(fileExists(store()));
}

// The expected values show the correction on each screen. A left or top beyond the screen size
// minus 100 becomes that limit, so 5000 on 1920 gives 1820. A main or web width or height larger
// than the screen becomes the screen size minus 60, so 3000 gives 1860. Summary sizes larger than
// the screen become the full screen, so 1300 on 1280 gives 1280. A left of -40 under a 1860 width
// is kept.
TEST_F(SettingsStore, CoordinatesBeyondTheScreenAreClampedAndStoredAtOnce) {
    struct Case {
        const char* stored;
        std::function<void()> load;
        std::vector<std::pair<const char*, int>> expected; // key and value in memory and in the file
    } cases[] = {
        {"mainformleft=5000",
         [this] { settings.LoadMainCoordinates(1920, 1080); },
         {{"mainformleft", 1820}, {"mainformtop", 30}, {"mainformwidth", 400}, {"mainformheight", 300}}},
        {"mainformtop=1500\nmainformheight=2000",
         [this] { settings.LoadMainCoordinates(1920, 1080); },
         {{"mainformtop", 980}, {"mainformheight", 1020}}},
        {"mainformwidth=3000\nmainformleft=-40",
         [this] { settings.LoadMainCoordinates(1920, 1080); },
         {{"mainformwidth", 1860}, {"mainformleft", -40}}},
        {"webformleft=950\nwebformtop=700\nwebformwidth=1100\nwebformheight=800",
         [this] { settings.LoadWebCoordinates(1024, 768); },
         {{"webformleft", 924}, {"webformtop", 668}, {"webformwidth", 964}, {"webformheight", 708}}},
        {"calformleft=2000\ncalformtop=2000",
         [this] { settings.LoadCalSummCoordinates(1280, 1024); },
         {{"calformleft", 1180}, {"calformtop", 924}, {"summformleft", 80}, {"summformheight", 939}}},
        {"summformleft=1300\nsummformtop=1300\nsummformwidth=1300\nsummformheight=1300",
         [this] { settings.LoadCalSummCoordinates(1280, 1024); },
         {{"summformleft", 1180},
          {"summformtop", 924},
          {"summformwidth", 1280},
          {"summformheight", 1024},
          {"calformleft", 70}}},
    };
    // GetSetting returns text; value() throws for an unknown key, which fails the test.
    auto memory = [this](const std::string& key) -> int {
        return std::stoi(settings.GetSetting("coordinates", key).value());
    };
    for (const auto& c : cases) {
        settings.ResetIniData();
        // Each case starts from defaults and a file holding only its stored lines.
        writeStore(std::string("[coordinates]\n") + c.stored + "\n");
        c.load();
        // The file is read right after the load, with no save call, so the corrections must
        // already be on disk.
        ProfileIni ini = storeIni();
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(memory(key), value) << c.stored << " " << key;
            // With -9999 as the fallback, any key the load did not write fails the check. Keys the
            // file lacked come out with their defaults once a value in the loaded group is
            // corrected.
            EXPECT_EQ(ini.getInt("coordinates", key, -9999), value) << c.stored << " " << key;
        }
    }
}

TEST_F(SettingsStore, PlacesOutOfReachComeBackOntoTheScreen) {
    // A title bar above the screen or a window wholly left of it is put back where it can be taken
    // hold of, in memory and in the file; hanging over the left edge by less than its width is kept.
    struct Case {
        const char* stored;
        std::function<void()> load;
        std::vector<std::pair<const char*, int>> expected;
    } cases[] = {
        {"mainformtop=-2147483648\nmainformleft=-2147483648",
         [this] { settings.LoadMainCoordinates(1920, 1080); },
         {{"mainformtop", 0}, {"mainformleft", -300}, {"mainformwidth", 400}}},
        {"mainformtop=-30\nmainformleft=-3\nmainformwidth=50",
         [this] { settings.LoadMainCoordinates(1920, 1080); },
         {{"mainformtop", 0}, {"mainformleft", 0}, {"mainformwidth", 50}}},
        {"webformtop=-1\nwebformleft=-2000\nwebformwidth=800",
         [this] { settings.LoadWebCoordinates(1024, 768); },
         {{"webformtop", 0}, {"webformleft", -700}, {"webformwidth", 800}}},
        {"calformleft=-1\ncalformtop=-9\nsummformleft=-5000\nsummformtop=-1",
         [this] { settings.LoadCalSummCoordinates(1280, 1024); },
         {{"calformleft", 0}, {"calformtop", 0}, {"summformleft", -602}, {"summformtop", 0}}},
    };
    // Worked from the expected values: a negative top becomes 0. A left of -2147483648 with width
    // 400 becomes -300, and -2000 with width 800 becomes -700, which leaves 100 pixels on screen.
    // A left of -3 with width 50 becomes 0. A summary left of -5000 becomes -602, 100 less than
    // the default summary width of 702.
    for (const auto& c : cases) {
        settings.ResetIniData();
        writeStore(std::string("[coordinates]\n") + c.stored + "\n");
        c.load();
        ProfileIni ini = storeIni();
        for (const auto& [key, value] : c.expected) {
            EXPECT_EQ(std::stoi(settings.GetSetting("coordinates", key).value()), value)
                << c.stored << " " << key;
            EXPECT_EQ(ini.getInt("coordinates", key, -9999), value) << c.stored << " " << key;
        }
    }
}

TEST_F(SettingsStore, TheFileHoldingThePasswordIsTheOwnersAlone) {
    writeStore("[coordinates]\nmainformleft=10\n");
    ::chmod(store().c_str(), 0644);
    struct stat st;
    // No password in it: saving keeps the file as it was.
    settings.reg().MainLeft = 20;
    // Without a password in the store, the save rewrites the file but leaves its 0644 mode.
    ASSERT_TRUE(settings.SaveMainCoordinates());
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The password goes in: the file is written for its owner only (never readable in between).
    ASSERT_EQ(settings.SetSetting("Database", "Password", "kelv0xdb7"), SetSettingResult::Ok);
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Found looser (a copy, an older version's file): closed as soon as it is read.
    ::chmod(store().c_str(), 0664);
    // Loading alone narrows a looser mode back to 0600, and the password stays in the text.
    settings.LoadMainSettings();
    ASSERT_EQ(::stat(store().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(storeText().find("kelv0xdb7"), std::string::npos);
}

TEST_F(SettingsStore, CoordinatesOnTheScreenLeaveTheFileAlone) {
    // Exactly at the limits: nothing to correct, so nothing is written.
    const std::string text = "[coordinates]\nmainformleft=1820\nmainformtop=980\nmainformwidth=1920\n"
                             "mainformheight=1080\nsummformwidth=1920\nsummformheight=1080\n";
    // The values sit exactly on the limits of the clamping test: 1920 minus 100, 1080 minus 100,
    // and sizes equal to the screen. None is changed, so the file keeps every byte.
    writeStore(text);
    settings.LoadMainCoordinates(1920, 1080);
    settings.LoadCalSummCoordinates(1920, 1080);
    EXPECT_EQ(storeText(), text);
    // Memory holds the file's values as they are.
    EXPECT_EQ(settings.reg().MainLeft, 1820);
    EXPECT_EQ(settings.reg().MainHeight, 1080);
}

TEST_F(SettingsStore, ValuesThatAreNotNumbersReadAsTheirDefaults) {
    writeStore("[DSP]\ndsptelemetry=1.5\n"
               "[coordinates]\nmainformtop=abc\nmainformleft=12x\nmainformwidth=\nmainformheight= 250 \n"
               "[DebugForm]\nDebugRefresh=99999999999\nDebugAutoPorts=yes\nDebugAutoVars=-1\n"
               "DebugViewVars=0x1\nDebugViewPorts=0\n"
               "[DxSummaryPrinting]\nDMPaper=A4\nShowPageFooter=7\n");
    loadEveryGroup(settings);
    const TRegIniData& d = settings.reg();
    // Expected results: 1.5, "abc", "12x" and an empty value fall back to their defaults, and "
    // 250 " reads as 250 despite its spaces. A number beyond the int range gives the default 20,
    // "yes" gives false, -1 gives true, and "A4" gives paper 9.
    EXPECT_EQ(d.DspTelemetry, 0);
    EXPECT_EQ(d.MainTop, 30);
    EXPECT_EQ(d.MainLeft, 30);
    EXPECT_EQ(d.MainWidth, 400);
    EXPECT_EQ(d.MainHeight, 250);
    EXPECT_EQ(d.DebugRefresh, 20);
    EXPECT_FALSE(d.DebugAutoPorts);
    EXPECT_TRUE(d.DebugAutoVars); // any non-zero number is true
    EXPECT_TRUE(d.DebugViewVars);
    EXPECT_FALSE(d.DebugViewPorts);
    EXPECT_EQ(d.Print.DMPaper, 9);
    EXPECT_TRUE(d.Print.ShowPageFooter);
}

TEST_F(SettingsStore, LineBreaksInTextsCannotAddLinesToTheFile) {
    settings.reg().SummaryExportBefore = "first\n[RS232]\ncomport=/dev/evil\r\n";
    ASSERT_TRUE(settings.SaveMainSettings());
    settings.ResetIniData();
    settings.LoadMainSettings();
    EXPECT_EQ(settings.reg().ComPort, defaultComPort());
    // Each CR and LF becomes a space, so the trailing CR LF ends as two spaces and the text stays
    // one line under its own key. The RS232 section keeps its single key and its default port.
    EXPECT_EQ(settings.reg().SummaryExportBefore, "first [RS232] comport=/dev/evil  ");
    EXPECT_EQ(storeIni().keys("RS232").size(), 1u);
}

TEST_F(SettingsStore, OneSettingByName) {
    writeStore("[rs232]\nCOMPORT=/dev/ttyS0\n");
    // The existing [rs232] and COMPORT are matched without regard to case and keep their spelling.
    // New sections and keys take the store's own spellings, and every accepted call writes the
    // file at once.
    EXPECT_EQ(settings.SetSetting("RS232", "comport", "/dev/ttyUSB1"), SetSettingResult::Ok);
    EXPECT_EQ(settings.SetSetting("coordinates", "MAINFORMLEFT", "-12"), SetSettingResult::Ok);
    EXPECT_EQ(settings.SetSetting("Display", "PrintInColor", "0"), SetSettingResult::Ok);
    EXPECT_EQ(storeText(), "[rs232]\nCOMPORT=/dev/ttyUSB1\n[coordinates]\nmainformleft=-12\n"
                           "[Display]\nPrintInColor=0\n");
    EXPECT_EQ(settings.GetSetting("rs232", "comport"), "/dev/ttyUSB1");
    EXPECT_EQ(settings.GetSetting("DxSummaryPrinting", "ScaleMode"), "smFit");

    struct Case {
        const char *section, *key, *value;
        SetSettingResult result;
    } refused[] = {
        {"Nowhere", "mainformleft", "1", SetSettingResult::UnknownSection},
        {"coordinates", "mainformdepth", "1", SetSettingResult::UnknownKey},
        {"coordinates", "mainformleft", "12px", SetSettingResult::BadValue},
        {"coordinates", "mainformleft", "3000000000", SetSettingResult::BadValue},
        {"DebugForm", "DebugAutoVars", "yes", SetSettingResult::BadValue},
        {"Summaries", "SummaryExportAfter", "two\nlines", SetSettingResult::BadValue},
    };
    // The refused cases cover an unknown section or key, text that is not a whole integer,
    // 3000000000 beyond the int range, a boolean given as a word, and a line break in a text.
    for (const auto& c : refused)
        EXPECT_EQ(settings.SetSetting(c.section, c.key, c.value), c.result) << c.section << "/" << c.key;
    EXPECT_EQ(settings.GetSetting("Nowhere", "x"), std::nullopt);
    // No refused call changed memory: MainLeft keeps the -12 set above.
    EXPECT_EQ(settings.reg().MainLeft, -12);
}

TEST_F(SettingsStore, VantorFolderOverrideIsUsedButNotStored) {
    writeStore("[Vantor]\nVantorFolder=/stored\n");
    settings.SetVantorFolderOverride("/for/this/run");
    settings.LoadMainSettings();
    // The override replaces the stored folder for this run only. Saving writes the other keys and
    // leaves the stored folder text in the file.
    EXPECT_EQ(settings.reg().VantorFolder, "/for/this/run");
    settings.reg().ComPort = "none";
    ASSERT_TRUE(settings.SaveMainSettings());
    EXPECT_EQ(storeIni().get("Vantor", "VantorFolder"), "/stored");
    EXPECT_EQ(storeIni().get("RS232", "Comport"), "none");
}

TEST_F(SettingsStore, FolderThatCannotBeMadeWarnsOnceAndNothingIsSaved) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
    } cases[] = {
        {"config home below a regular file",
         [](const std::string& d) {
             ASSERT_TRUE(writeFileAtomic(d + "/plain", "x"));
             setenv("XDG_CONFIG_HOME", (d + "/plain/config").c_str(), 1);
         }},
        {"settings file is a folder",
         [](const std::string& d) {
             setenv("XDG_CONFIG_HOME", (d + "/config").c_str(), 1);
             fs::create_directories(d + "/config/ornwerks/Tarnix.ini");
         }},
    };
    for (const auto& c : cases) {
        // Each case begins with a fresh store and no recorded messages; only the prepared
        // environment differs.
        settings = Settings();
        rec.clear();
        c.prepare(dir);
        Diagnostics found;
        // EnsureSettingsKey only fills found. Between reportDiagnostics and
        // EnsureSettingsKeyAndReport, exactly one warning is shown.
        EXPECT_FALSE(settings.EnsureSettingsKey(found)) << c.what;
        EXPECT_TRUE(rec.shown().empty()) << c.what; // the store reports nothing itself
        reportDiagnostics(found);
        EXPECT_FALSE(settings.EnsureSettingsKeyAndReport()) << c.what;
        ASSERT_EQ(rec.shown().size(), 1u) << c.what;
        EXPECT_EQ(rec.shown()[0].text,
                  "Failed to create HKEY_CURRENT_USER Registry Key. INI settings will not be saved.");
        EXPECT_EQ(rec.shown()[0].icon, MsgIcon::Warning);

        // The program runs on defaults.
        settings.LoadMainCoordinates(1920, 1080);
        settings.LoadMainSettings();
        EXPECT_EQ(settings.reg().ComPort, defaultComPort()) << c.what;
        // With no place to write, each saver returns false and SetSetting reports NotSaved. No
        // file appears, and no further message is shown.
        EXPECT_FALSE(saveEveryGroup(settings)) << c.what;
        EXPECT_EQ(settings.SetSetting("RS232", "Comport", "none"), SetSettingResult::NotSaved) << c.what;
        EXPECT_FALSE(fileExists(settingsFilePath())) << c.what;
        EXPECT_EQ(rec.shown().size(), 1u) << c.what;
    }
}

TEST_F(SettingsStore, BadFilesGiveDefaultsAndASaveKeepsTheirOtherLines) {
    std::string junk;
    unsigned x = 12345;
    // A fixed seed gives the same 4096 pseudo-random bytes on every run.
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        junk += static_cast<char>((x >> 16) & 0xFF);
    }
    junk.erase(std::remove(junk.begin(), junk.end(), '['), junk.end()); // no section headers by chance
    const std::string longText(200000, 'x');

    struct Case {
        const char* what;
        std::string before;
        int mainLeftRead;
        std::string
            after; // after MainLeft := 44 and saving the main window group; empty: old text + new section
    } cases[] = {
        {"binary junk", junk, 30, ""},
        {"duplicate sections",
         "[coordinates]\nmainformleft=11\n; "
         "note\n\n[Other]\nx=1\n[COORDINATES]\nmainformleft=22\nmainformtop=5\n",
         11,
         "[coordinates]\nmainformleft=44\n; note\nmainformtop=30\nmainformwidth=400\nmainformheight=300\n\n"
         "[Other]\nx=1\n[COORDINATES]\nmainformleft=22\nmainformtop=5\n"},
        {"overlong line",
         "[Summaries]\nSummaryExportBefore=" + longText +
             "\n[coordinates]\nmainformleft=12\nmainformtop=1\n"
             "mainformwidth=2\nmainformheight=3\n",
         12,
         "[Summaries]\nSummaryExportBefore=" + longText +
             "\n[coordinates]\nmainformleft=44\nmainformtop=1\n"
             "mainformwidth=2\nmainformheight=3\n"},
        {"no final newline", "[coordinates]\r\nmainformleft=12", 12,
         "[coordinates]\r\nmainformleft=44\r\nmainformtop=30\r\nmainformwidth=400\r\nmainformheight=300\r\n"},
    };
    // With duplicate sections, the first one is read and updated, missing keys go after its last
    // non-blank line, and the second copy is left as it was. A line of 200000 characters is read
    // and kept. A CR LF file without a final newline gets CR LF on the added keys and a final line
    // end.
    for (const auto& c : cases) {
        settings.ResetIniData();
        writeStore(c.before);
        loadEveryGroup(settings);
        // Junk reads the default of 30; the others read the first mainformleft in the file.
        EXPECT_EQ(settings.reg().MainLeft, c.mainLeftRead) << c.what;
        EXPECT_EQ(settings.reg().ComPort, defaultComPort()) << c.what;
        EXPECT_EQ(settings.reg().Print.DMPaper, 9) << c.what;
        settings.reg().MainLeft = 44;
        ASSERT_TRUE(settings.SaveMainCoordinates()) << c.what;
        std::string now = storeText();
        if (c.after.empty()) {
            EXPECT_TRUE(startsWith(now, c.before)) << c.what;
            EXPECT_EQ(storeIni().getInt("coordinates", "mainformleft", 0), 44) << c.what;
        } else {
            EXPECT_EQ(now, c.after) << c.what;
        }
    }
    // After the last case, whose file has no Summaries section, the text is back at its empty
    // default.
    EXPECT_EQ(settings.reg().SummaryExportBefore, "");
}

// Reading turns backslashes into slashes and adds a separator only when the folder lacks one.
// Writing turns backslashes into slashes and always adds one, so a trailing separator gives a
// doubled slash, which POSIX resolves to the same file.
TEST(KvqIniPaths, OneSeparatorBeforeTheNameOnReadingAndSlashOnWriting) {
    struct Case {
        const char *folder, *read, *write;
    } cases[] = {
        {"/home/u/Kelvox", "/home/u/Kelvox/kvq.ini", "/home/u/Kelvox/kvq.ini"},
        {"/home/u/Kelvox/", "/home/u/Kelvox/kvq.ini", "/home/u/Kelvox//kvq.ini"},
        {"C:\\Kelvox", "C:/Kelvox/kvq.ini", "C:/Kelvox/kvq.ini"},
        {"C:\\Kelvox\\", "C:/Kelvox/kvq.ini", "C:/Kelvox//kvq.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KvqIniReadPath(c.folder), c.read) << c.folder;
        EXPECT_EQ(KvqIniWritePath(c.folder), c.write) << c.folder;
    }
}

TEST_F(SettingsStore, KvqIniKeepsItsOtherLinesAndWorksWithABackslashFolder) {
    const std::string folder = dir + "/vantor";
    fs::create_directories(folder);
    ASSERT_TRUE(writeFileAtomic(folder + "/kvq.ini",
                                "; DSP software of this radio\n[dsp FILE]\nFILE=Old.kvq\n"
                                "extra=1\n"));
    // The trailing backslash exercises the reading path; the written Directory entry keeps the
    // folder text exactly, backslash included.
    settings.reg().VantorFolder = folder + "\\"; // a folder text that already ends in a separator
    EXPECT_TRUE(settings.LoadKvqIni());
    EXPECT_EQ(settings.kvq().DspFile, "Old.kvq");
    EXPECT_EQ(settings.kvq().ParamsFile, "User2B2.KVQ");

    settings.kvq().DspFile = "New.kvq";
    ASSERT_TRUE(settings.SaveKvqIni());
    // FILE under [dsp FILE] is updated in place and extra=1 is kept. The Directory and Params
    // sections the file lacked are appended after it.
    EXPECT_EQ(readFile(folder + "/kvq.ini"),
              "; DSP software of this radio\n[dsp FILE]\nFILE=New.kvq\nextra=1\n"
              "[Directory]\npath=" +
                  folder + "\\\n[Params]\nfile=User2B2.KVQ\n");

    // Missing file: defaults, and saving creates it. No folder at all: nothing is read or written.
    fs::remove(folder + "/kvq.ini");
    settings.reg().VantorFolder = folder;
    // Without the file, the load returns false and the defaults come back.
    EXPECT_FALSE(settings.LoadKvqIni());
    EXPECT_EQ(settings.kvq().DspFile, "VANTOR2b1x.kvq");
    ASSERT_TRUE(settings.SaveKvqIni());
    EXPECT_EQ(ProfileIni::fromText(readFile(folder + "/kvq.ini").value()).get("Directory", "path"), folder);
    settings.reg().VantorFolder.clear();
    // An empty folder setting leaves SaveKvqIni nowhere to write, so it returns false.
    EXPECT_FALSE(settings.SaveKvqIni());

    // Junk: defaults, and a save keeps it.
    settings.reg().VantorFolder = folder;
    // The array holds a NUL, so the string takes its length from sizeof less the final terminator
    // rather than stopping at the embedded one.
    const char junkBytes[] = "\x01\x02garbage\0\xff\xfe=\n==\n";
    const std::string junk(junkBytes, sizeof junkBytes - 1);
    ASSERT_TRUE(writeFileAtomic(folder + "/kvq.ini", junk));
    // A file that exists counts as loaded, even when nothing in it can be read.
    EXPECT_TRUE(settings.LoadKvqIni());
    EXPECT_EQ(settings.kvq().ParamsFile, "User2B2.KVQ");
    ASSERT_TRUE(settings.SaveKvqIni());
    EXPECT_TRUE(startsWith(readFile(folder + "/kvq.ini").value(), junk));
}

// The settings file and kvq.ini saved "UTF-8 with BOM" by an editor: their first sections read whole,
// and a save keeps the mark at the start, once.
TEST_F(SettingsStore, FilesWithAByteOrderMarkReadWhole) {
    // The three bytes are the UTF-8 byte order mark.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string folder = dir + "/vantor";
    fs::create_directories(folder);
    writeStore(bom + "[Vantor]\nVantorFolder=" + folder + "\n[RS232]\nComPort=/dev/ttyUSB3\n");
    ASSERT_TRUE(writeFileAtomic(folder + "/kvq.ini", bom + "[dsp FILE]\r\nFILE=Mine.kvq\r\n"));
    loadEveryGroup(settings);
    EXPECT_EQ(settings.reg().VantorFolder, folder);
    EXPECT_EQ(settings.reg().ComPort, "/dev/ttyUSB3");
    EXPECT_TRUE(settings.LoadKvqIni());
    EXPECT_EQ(settings.kvq().DspFile, "Mine.kvq");

    settings.reg().ComPort = "/dev/ttyUSB4";
    ASSERT_TRUE(settings.SaveMainSettings());
    settings.kvq().DspFile = "Other.kvq";
    ASSERT_TRUE(settings.SaveKvqIni());
    for (const std::string& t : {storeText(), readFile(folder + "/kvq.ini").value()}) {
        // rfind at 0 checks that the mark starts the file, and find from 1 checks that it is not
        // repeated.
        EXPECT_EQ(t.rfind(bom, 0), 0u) << t;
        EXPECT_EQ(t.find(bom, 1), std::string::npos) << t;
    }
    // One key under Vantor shows that the first section was read and saved as itself.
    EXPECT_EQ(ProfileIni::fromText(storeText()).keys("Vantor").size(), 1u);
    // "DSP file" and "file" match [dsp FILE] and FILE without regard to case.
    EXPECT_EQ(ProfileIni::fromText(readFile(folder + "/kvq.ini").value()).getString("DSP file", "file", ""),
              "Other.kvq");
}

// A Vantor folder copied from Windows names its files in any letter case. kvq.ini and
// KelvoxEemem.ini are read from the file that is there and written back under its own name, never
// as a second file beside it; the exact name wins when both exist; with neither, the defaults are
// read and a new file gets the exact name and CR LF line ends.
TEST_F(SettingsStore, KvqAndEememIniAreFoundWithoutRegardToCase) {
    // Counts the folder's entries whose names do not start with a dot.
    auto visibleFiles = [](const std::string& folder) {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            n += e.path().filename().string().front() != '.';
        return n;
    };
    // A number that tells the spellings of one name apart.
    auto idOf = [](const std::string& name) {
        // Taking the value modulo 100000000 keeps the id below 2^31, so it fits the int32_t
        // result.
        uint32_t id = 0;
        for (char ch : name)
            id = (id * 31 + static_cast<unsigned char>(ch)) % 100000000u;
        return static_cast<int32_t>(id);
    };
    struct Case {
        std::vector<std::string> present; // the first one holds the user's values
        std::string used;                 // the file read and written ("" : none, created new)
    };
    const Case kvqCases[] = {
        {{"KVQ.INI"}, "KVQ.INI"},
        {{"Kvq.Ini"}, "Kvq.Ini"},
        {{"kvq.ini", "KVQ.INI"}, "kvq.ini"},
        {{"KVQ.INI", "kvq.ini"}, "kvq.ini"},
        {{}, ""},
    };
    for (const Case& c : kvqCases) {
        SCOPED_TRACE(c.present.empty() ? "neither" : c.present[0]);
        // &c - kvqCases gives the case's index, so each case gets its own folder.
        const std::string folder = dir + "/kvq" + std::to_string(&c - kvqCases);
        fs::create_directories(folder);
        for (const std::string& name : c.present)
            ASSERT_TRUE(writeFileAtomic(folder + "/" + name, "[DSP file]\r\nfile=" + name + ".kvq\r\n"));
        settings.reg().VantorFolder = folder;
        EXPECT_EQ(settings.LoadKvqIni(), !c.present.empty());
        EXPECT_EQ(settings.kvq().DspFile, c.used.empty() ? "VANTOR2b1x.kvq" : c.used + ".kvq");
        settings.kvq().ParamsFile = "Mine.KVQ";
        ASSERT_TRUE(settings.SaveKvqIni());
        const std::string written = c.used.empty() ? "kvq.ini" : c.used;
        const std::string text = readFile(folder + "/" + written).value_or("<missing>");
        EXPECT_NE(text.find("[Params]\r\nfile=Mine.KVQ\r\n"), std::string::npos) << text;
        // The count equals the files placed, or one when none was, so no second spelling is ever
        // created.
        EXPECT_EQ(visibleFiles(folder), std::max<size_t>(c.present.size(), 1)); // none beside the user's
        for (const std::string& name : c.present) {
            if (name != written) { // the other spelling is left alone
                EXPECT_EQ(readFile(folder + "/" + name), "[DSP file]\r\nfile=" + name + ".kvq\r\n");
            }
        }
    }

    const Case eememCases[] = {
        {{"KELVOXEEMEM.INI"}, "KELVOXEEMEM.INI"},
        {{"kelvoxeemem.ini"}, "kelvoxeemem.ini"},
        {{"KelvoxEemem.ini", "KELVOXEEMEM.INI"}, "KelvoxEemem.ini"},
        {{}, ""},
    };
    for (const Case& c : eememCases) {
        SCOPED_TRACE(c.present.empty() ? "neither" : c.present[0]);
        const std::string folder = dir + "/eemem" + std::to_string(&c - eememCases);
        fs::create_directories(folder);
        for (const std::string& name : c.present)
            ASSERT_TRUE(writeFileAtomic(folder + "/" + name,
                                        "[rfconfig]\r\nddsclock=" + std::to_string(idOf(name)) + "\r\n"));
        settings.reg().VantorFolder = folder;
        const std::string written = c.used.empty() ? "KelvoxEemem.ini" : c.used;
        // EememIniPath returns the spelling that is present, the exact spelling when both exist,
        // and the exact spelling for a new file.
        EXPECT_EQ(EememIniPath(settings.reg().VantorFolder), folder + "/" + written);
        EememIniData_type img;
        ReadEememIni(img, EememIniPath(settings.reg().VantorFolder));
        // ddsclock holds the id of the file that was read, or the default when no file exists.
        EXPECT_EQ(img.ddsclock, c.used.empty() ? EememIniData_type().ddsclock : idOf(c.used));
        ASSERT_TRUE(WriteEememIni(img, EememIniPath(settings.reg().VantorFolder)));
        EXPECT_EQ(visibleFiles(folder), std::max<size_t>(c.present.size(), 1));
        // The written file has a [ddsparams] section, though none of the prepared files had one.
        EXPECT_NE(readFile(folder + "/" + written).value_or("").find("[ddsparams]\r\n"), std::string::npos);
    }
}

// Every group written by its saver gives this file, key for key in the savers' order; a store loaded from
// it and saved again, or from a hand-kept copy of it, writes back the same bytes.
TEST_F(SettingsStore, TheSettingsFileRoundTripsByteForByte) {
    // saveAll adds the Cat and Database groups to the seven groups of saveEveryGroup, with the
    // same rule that every saver runs.
    auto saveAll = [](Settings& s) {
        bool ok = saveEveryGroup(s);
        ok = s.SaveCatSettings() && ok;
        return s.SaveDatabaseSettings() && ok;
    };
    auto loadAll = [](Settings& s) {
        loadEveryGroup(s);
        s.LoadCatSettings();
        s.LoadDatabaseSettings();
    };
    TRegIniData& d = settings.reg();
    d.VantorFolder = "/radio/Kelvox";
    d.DspTelemetry = 1;
    d.ComPort = "/dev/ttyUSB0";
    d.FwdCalFile = "/radio/Caldata/mine.fwd";
    d.RefCalFile = "/radio/Caldata/mine.ref";
    d.TftFlashFile = "/radio/Lumo.DF";
    d.SummaryExportFolder = "/home/op";
    d.SummaryExportBefore = "writer";
    d.SummaryExportAfter = " -p ";
    d.MainLeft = 12;
    d.WebWidth = 801;
    d.CalTop = 90;
    d.SummHeight = 700;
    d.DebugSplitterPosition = 300;
    d.DebugAutoVars = true;
    d.CatServer = true;
    d.CatPort = 4600;
    d.Database.Host = "db.example";
    d.Print.Orientation = "poLandscape";
    d.Print.MarginsLeft = 10000;
    ASSERT_TRUE(saveAll(settings));
    const std::string written = storeText();
    // Values not set above are defaults, so kWrittenStore also shows the default of every other
    // key.
    EXPECT_EQ(written, kWrittenStore);

    // Loaded into a fresh store and saved again: the same bytes.
    settings = Settings();
    loadAll(settings);
    ASSERT_TRUE(saveAll(settings));
    EXPECT_EQ(storeText(), written);

    // A hand-kept copy (CR LF, other letter case, a comment, a key of its own) keeps every byte too.
    std::string kept = "; kept by hand\r\n";
    // written ends in LF, so the last find lands on its final byte and at then passes the end.
    // Each line is copied with CR LF in place of LF.
    for (size_t at = 0, next; at < written.size(); at = next + 1) {
        next = written.find('\n', at);
        kept += written.substr(at, next - at) + "\r\n";
    }
    // 13 and 8 are the lengths of "[coordinates]" and "comport=".
    kept.replace(kept.find("[coordinates]"), 13, "[COORDINATES]");
    kept.replace(kept.find("comport="), 8, "COMPORT=");
    kept += "[Mine]\r\nanswer=42\r\n";
    writeStore(kept);
    settings = Settings();
    loadAll(settings);
    ASSERT_TRUE(saveAll(settings));
    // The comment, the changed case, the CR LF line ends and the unknown [Mine] section all
    // survive a load and a full save.
    EXPECT_EQ(storeText(), kept);
}

// The demo's KelvoxEemem.ini, read into the image of a store's Vantor folder and written back, keeps
// every byte.
TEST_F(SettingsStore, TheControllerSettingsFileRoundTripsByteForByte) {
    const std::string folder = dir + "/vantor";
    fs::create_directories(folder);
    // TARNIX_DEMO_DIR names the folder of the demo files; an empty read means the file was not
    // found, and the test stops.
    const std::string demo = readFile(std::string(TARNIX_DEMO_DIR) + "/KelvoxEemem.ini").value_or("");
    ASSERT_FALSE(demo.empty());
    ASSERT_TRUE(writeFileAtomic(folder + "/KelvoxEemem.ini", demo));
    settings.reg().VantorFolder = folder;
    EememIniData_type img;
    ReadEememIni(img, EememIniPath(settings.reg().VantorFolder));
    ASSERT_TRUE(WriteEememIni(img, EememIniPath(settings.reg().VantorFolder)));
    EXPECT_EQ(readFile(folder + "/KelvoxEemem.ini"), demo);

    // Read again and written in full, as a download does: still the same bytes.
    EememIniData_type again;
    ReadEememIni(again, EememIniPath(folder));
    // The second read equals the first field for field, so the first write lost nothing.
    EXPECT_EQ(again, img);
    // Even with a null argument and EememWriteMode::Everything, the write gives the demo's exact
    // bytes.
    ASSERT_TRUE(WriteEememIni(again, EememIniPath(folder), nullptr, EememWriteMode::Everything));
    EXPECT_EQ(readFile(folder + "/KelvoxEemem.ini"), demo);
}
