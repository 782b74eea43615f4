// The update logic: the installed version and the account from the configuration, the information
// file, the version comparison, the window's texts and progress, the digest, and the FTP transfers
// against a real server on 127.0.0.1.
#include "FtpServerProcess.h"
#include "NeedsServer.h"

#include "base/Files.h"
#include "update/FtpTransfer.h"
#include "update/UpdateInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

// Each case gives compareVersions two versions and the expected sign. Fields compare as numbers,
// so "1,10,0,0" beats "1,9,0,0" though it sorts lower as text. Missing trailing fields count as
// zero, so "1,2" equals "1,2,0,0". Dots separate fields just as commas do, and blanks around a
// field are ignored. An empty string and a field that is not a number, such as "x", both compare
// as zero.
TEST(UpdateVersions, FieldsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"2,0,0,0", "1,9,9,9", 1},   {"1,2,0,3", "1,2,0,3", 0}, {"1,10,0,0", "1,9,0,0", 1},
        {"1,9,0,0", "1,10,0,0", -1}, {"1,2", "1,2,0,0", 0},     {"1.2.0.4", "1,2,0,3", 1},
        {"", "0,0,0,0", 0},          {"x,1", "0,1", 0},         {" 1 , 2 ,0,0", "1,2,0,0", 0},
    };
    // The streamed pair names the failing case, since one loop checks every row.
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdateInfoFile, KeysOfAppUpdateAndMissingOnesEmpty) {
    // Only [AppUpdate] is read, so the newversion under [Other] is skipped. Key names match in any
    // case (NewVersion), and the CRLF endings do not reach the values.
    const UpdateInfo i = parseUpdateInfo("[Other]\nnewversion=9,9,9,9\n\n[AppUpdate]\r\n"
                                         "NewVersion=1,3,0,0\r\ndescription=Tarnix 1.3.0.0 (May)\r\n"
                                         "msga=first\r\nmsgc=third\r\nactionmsg=Press Get\r\n"
                                         "scripturl=http://x\r\nsha256=ABCDEF\r\n");
    EXPECT_EQ(i.newversion, "1,3,0,0");
    EXPECT_EQ(i.description, "Tarnix 1.3.0.0 (May)");
    EXPECT_EQ(i.msga, "first");
    // A key the file lacks reads as an empty string, not as an error.
    EXPECT_EQ(i.msgb, "");
    EXPECT_EQ(i.msgc, "third");
    EXPECT_EQ(i.actionmsg, "Press Get");
    EXPECT_EQ(i.scripturl, "http://x");
    // The digest is stored in lowercase, the same form sha256Hex produces below, so the two
    // compare directly.
    EXPECT_EQ(i.sha256, "abcdef");
    // Without a linuxfile key the package name falls back to tarnixsetup.exe; with one, its value
    // is the name.
    EXPECT_EQ(i.setupFileName(), "tarnixsetup.exe");
    EXPECT_EQ(parseUpdateInfo("[AppUpdate]\nlinuxfile=tarnix_1.3.0.0_amd64.deb\n").setupFileName(),
              "tarnix_1.3.0.0_amd64.deb");
    // Text with no section yields no keys, so newversion stays empty.
    EXPECT_EQ(parseUpdateInfo("garbage without sections").newversion, "");
}

TEST(UpdatePackageName, OnlyAPlainFileNameIsTaken) {
    struct Case {
        std::string name;
        bool taken;
    };
    // Refused names are: empty ones, any slash or backslash, "..", a leading dot, C0, DEL and C1
    // control bytes (raw or UTF-8 encoded), malformed UTF-8 (a cut-off, overlong or surrogate
    // sequence), and lengths above 247. The temporary adds 8 bytes: one leading dot plus
    // ".XXXXXX". So 247 + 8 = 255 fits, while 248 + 8 = 256 does not.
    const Case cases[] = {
        {"tarnix_1.3.0.0_amd64.deb", true},
        {"tarnixsetup.exe", true},
        {"a", true},
        {"tarnix-\xC3\xA4\xC4\x81.deb", true}, // UTF-8 letters, whose second bytes lie in 0x80-0x9F
        // The download's temporary ".NAME.XXXXXX" must fit the file system's 255 bytes too.
        {std::string(247, 'p'), true},
        {std::string(248, 'p'), false},
        {std::string(255, 'p'), false},
        {std::string(256, 'p'), false},
        {"", false},
        {"../../../x", false},
        {"..", false},
        {"x/../y.deb", false},
        {"sub/tarnix.deb", false},
        {"/etc/passwd", false},
        {"..\\..\\x.deb", false},
        {"tarnix..deb", false},
        {".bashrc", false},
        {".", false},
        {"tar\nnix.deb", false},
        {"tarnix.deb\r", false},
        {std::string("tar\0nix", 7), false},
        {"tar\x7fnix", false},
        {"tar\x85nix.deb", false},     // a C1 control byte, not UTF-8
        {"tar\x9bnix.deb", false},     // the 8-bit escape sequence introducer
        {"tar\xC2\x85nix.deb", false}, // U+0085, a C1 control in UTF-8
        {"tar\xC2\x9Bnix.deb", false},
        {"tar\xC3nix.deb", false},     // a lead byte without its continuation
        {"tar\xE0\x80\xAFnix", false}, // an overlong form
        {"tar\xED\xA0\x80nix", false}, // a surrogate
    };
    for (const Case& c : cases) {
        // An empty refusal means the name is accepted; any text is the message shown to the user.
        const std::string refusal = packageNameRefusal(c.name);
        EXPECT_EQ(refusal.empty(), c.taken) << visibleText(c.name);
        if (!c.taken) { // the message quotes the server's value, control characters made visible
            // The search looks for the escaped form in quotes, so a name holding a newline or NUL
            // still shows on one readable line.
            EXPECT_NE(refusal.find("\"" + visibleText(c.name) + "\""), std::string::npos) << refusal;
        }
    }
    // Escaped: C0, DEL, C1 controls (both bytes of U+0085), bytes that are not UTF-8; UTF-8 letters stay.
    const struct {
        std::string raw, shown;
    } shown[] = {
        {std::string("a\nb\0c", 5), "a\\x0Ab\\x00c"},
        {"x\x7f", "x\\x7F"},
        {"a\x85"
         "b\x9f",
         "a\\x85b\\x9F"},
        {"a\xC2\x85"
         "b",
         "a\\xC2\\x85b"},
        {"\xC3\xA4\xE2\x82\xAC", "\xC3\xA4\xE2\x82\xAC"},
        {"\xFF\xC3", "\\xFF\\xC3"},
    };
    // visibleText writes each escaped byte as \x and two uppercase hex digits. Valid UTF-8 letters
    // pass through whole. A C1 control encoded in UTF-8 has both of its bytes escaped. A lone lead
    // byte at the end (\xC3) is escaped by itself.
    for (const auto& c : shown)
        EXPECT_EQ(visibleText(c.raw), c.shown) << c.shown;
    // The information file's value is what is judged; without one the default name stands.
    EXPECT_EQ(parseUpdateInfo("[AppUpdate]\nlinuxfile=../../../x\n").packageRefusal(),
              "The update information file names the package \"../../../x\", which is not a plain file "
              "name.\n\rNothing is fetched.");
    // With no linuxfile the default name is used, and it passes, so there is no refusal.
    EXPECT_EQ(parseUpdateInfo("[AppUpdate]\n").packageRefusal(), "");
}

TEST(UpdateTexts, LookUpReportAndLabels) {
    LocalVersion local;
    local.version = "1,9,9,9";
    local.description = "Tarnix 1.9.9.9";
    UpdateInfo info;
    info.newversion = "2,0,0,0";
    info.description = "Tarnix 2.0.0.0";
    info.msga = "a";
    info.msgc = "c";
    info.msge = "e";
    info.actionmsg = "act";

    // The offered 2,0,0,0 is newer than 1,9,9,9, so lookUpReport returns two empty texts and
    // updateLabels leaves report1 empty.
    LookUpReport newer = lookUpReport(info, local);
    EXPECT_EQ(newer.first, "");
    EXPECT_EQ(newer.second, "");
    UpdateLabels l = updateLabels(local, info, newer.first, newer.second);
    EXPECT_EQ(l.installed, "Tarnix 1.9.9.9");
    EXPECT_EQ(l.available, "Tarnix 2.0.0.0");
    EXPECT_EQ(l.action, "act");
    EXPECT_EQ(l.report1, "");
    // report2 joins msga and msgc with "\n\r"; msgb, which was never set, adds nothing. report3
    // holds msge after a leading "\n\r".
    EXPECT_EQ(l.report2, "a\n\rc");
    EXPECT_EQ(l.report3, "\n\re");

    // An equal, an older and an empty offered version all count as not newer; the empty one
    // compares as zero. Each gives the same already-latest report1.
    for (const char* same : {"1,9,9,9", "1,9,9,8", ""}) {
        info.newversion = same;
        LookUpReport r = lookUpReport(info, local);
        EXPECT_EQ(updateLabels(local, info, r.first, r.second).report1,
                  "You already have the latest version installed.\n\r"
                  "But the 'Get update' button is enabled for test purposes!!")
            << same;
    }
}

TEST(UpdatePackageName, OnlyADebianPackageGoesToTheInstaller) {
    // Only names ending in lowercase ".deb" with at least one character before it count. ".deb"
    // alone, "DEB" and anything after ".deb" do not.
    for (const char* deb : {"tarnix_2.0.0.0_amd64.deb", "a.deb"})
        EXPECT_TRUE(isDebianPackageName(deb)) << deb;
    for (const char* other : {"tarnixsetup.exe", "tarnix.sh", "tarnix.desktop", "tarnix.deb.exe", ".deb",
                              "deb", "tarnix.DEB", "tarnix.debx", "tarnix.AppImage"})
        EXPECT_FALSE(isDebianPackageName(other)) << other;
    // installCommand leaves a path with no shell-special characters bare. A path with blanks,
    // apostrophes or $(...) goes in single quotes, each apostrophe written as '\'', so the shell
    // expands nothing in it.
    EXPECT_EQ(installCommand("/home/u/.local/share/tarnix/Temp/tarnix_2.0.0.0_amd64.deb"),
              "sudo apt install /home/u/.local/share/tarnix/Temp/tarnix_2.0.0.0_amd64.deb");
    EXPECT_EQ(installCommand("/tmp/my files/it's.deb"), "sudo apt install '/tmp/my files/it'\\''s.deb'");
    EXPECT_EQ(installCommand("/tmp/$(rm -rf x).deb"), "sudo apt install '/tmp/$(rm -rf x).deb'");
}

TEST(UpdateTexts, SizeLimits) {
    // byteLimitText adds a binary unit in brackets: 65536 is 64 × 1024, giving 64 KiB, and
    // 536870912 is 512 × 1048576, giving 512 MiB. 1000 is shown as bytes alone.
    EXPECT_EQ(byteLimitText(MaxUpdateInfoBytes), "65536 bytes (64 KiB)");
    EXPECT_EQ(byteLimitText(MaxPackageBytes), "536870912 bytes (512 MiB)");
    EXPECT_EQ(byteLimitText(1000), "1000 bytes");
    EXPECT_EQ(updateInfoTooLargeText(MaxUpdateInfoBytes),
              "The update information file tarnix_update.inf on the update server is larger than 65536 bytes "
              "(64 KiB), more than such a file may be.\n\rIt has not been read, and nothing has been kept.");
    // packageTooLargeText takes the name, a stated size and the limit. A stated size gives the
    // message that the server states it. A stated size of 0, as below, gives the message that the
    // download grew past the limit while arriving, with the name escaped through visibleText.
    EXPECT_EQ(packageTooLargeText("t.deb", 10737418240, MaxPackageBytes),
              "The update server states a size of 10737418240 bytes for t.deb, more than the 536870912 bytes "
              "(512 MiB) an update package may have.\n\rNothing is fetched.");
    EXPECT_EQ(packageTooLargeText("t\x85.deb", 0, 2048),
              "t\\x85.deb grew beyond 2048 bytes (2 KiB), more than an update package may have, while it "
              "arrived.\n\rThe download was broken off and nothing has been kept.");
}

TEST(UpdateTexts, ProgressFigures) {
    // percent is the share of the stated total that has arrived: 1000 of 2500 is 40, and 2000 of
    // 2500 is 80.
    EXPECT_EQ(DownloadProgress({1000, 2500}).percent(), 40);
    EXPECT_EQ(DownloadProgress({2000, 2500}).percent(), 80);
    EXPECT_EQ(DownloadProgress({1000, 2500}).bytesText(), "1000 bytes of 2500 bytes");
    // A server that gives no size: the count alone, no bar.
    EXPECT_EQ(DownloadProgress({3000, 0}).percent(), std::nullopt);
    EXPECT_EQ(DownloadProgress({3000, 0}).bytesText(), "3000 bytes");
}

TEST(UpdateDigest, KnownVectorsAndFiles) {
    // Fixed inputs with known digests pin sha256Hex down, output as lowercase hex.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // The process id in the name keeps runs of the tests at the same time from sharing the file.
    const fs::path f = fs::temp_directory_path() / ("tarnix-digest-" + std::to_string(getpid()));
    // More than one read buffer, so the digest runs over several updates.
    ASSERT_TRUE(writeFileAtomic(f.string(), std::string(200000, 'a')));
    // Hashing the file must give the same digest as hashing its contents in memory.
    EXPECT_EQ(sha256OfFile(f.string()), sha256Hex(std::string(200000, 'a')));
    fs::remove(f);
    // A file that no longer exists gives an empty string rather than a digest.
    EXPECT_EQ(sha256OfFile(f.string()), "");
}

// Each test gets its own fresh folder from mkdtemp, with server/ as the root the FTP server offers
// and Temp/ as where downloads land. TearDown deletes the whole folder.
class UpdateFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, which is why the template is a writable array.
        char tmpl[] = "/tmp/tarnix-update-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "server");
        fs::create_directories(dir / "Temp");
    }
    void TearDown() override { fs::remove_all(dir); }
    void serve(const std::string& name, const std::string& content) {
        // ASSERT inside a void helper only returns from the helper, but the failure still marks
        // the test as failed.
        ASSERT_TRUE(writeFileAtomic((dir / "server" / name).string(), content));
    }
    fs::path dir;
};

TEST_F(UpdateFolders, ConfigurationMachineThenUser) {
    const std::string machine = (dir / "machine.ini").string();
    const std::string user = (dir / "user.ini").string();
    // Without a configuration the program's own version stands (the question names both files).
    UpdateConfig none = readUpdateConfig({machine, user});
    EXPECT_FALSE(none.local.found);
    EXPECT_EQ(none.local.version, "1,2,0,3");
    EXPECT_EQ(none.local.description, "Tarnix 1.2.0.3");
    EXPECT_EQ(noUpdateSectionQuestion({machine, user}),
              "Unable to find the section [ftpupdate] in " + machine + " or " + user +
                  "\r\nDo you want to proceed with built in default update parameters?");
    // Without any configuration the account uses port 21 and the built-in default password.
    EXPECT_EQ(none.account.port, 21);
    EXPECT_EQ(none.account.password, "tolbrick2468");

    ASSERT_TRUE(writeFileAtomic(machine,
                                "[ftpupdate]\nlocalversion=1,2,0,3\nlocaldescription=Tarnix 1.2.0.3\n"
                                "host=mirror.example\n"));
    UpdateConfig m = readUpdateConfig({machine, user});
    EXPECT_TRUE(m.local.found);
    EXPECT_EQ(m.local.version, "1,2,0,3");
    EXPECT_EQ(m.account.host, "mirror.example");

    // The user's file wins key by key; a port out of range is ignored.
    ASSERT_TRUE(writeFileAtomic(user, "[FTPUPDATE]\nLocalVersion=1,2,0,4\nport=2121\n"));
    // Section and key names match in any case ([FTPUPDATE], LocalVersion). The version comes from
    // the user file, while the description and host carry over from the machine file.
    UpdateConfig u = readUpdateConfig({machine, user});
    EXPECT_EQ(u.local.version, "1,2,0,4");
    EXPECT_EQ(u.local.description, "Tarnix 1.2.0.3");
    EXPECT_EQ(u.account.host, "mirror.example");
    EXPECT_EQ(u.account.port, 2121);
    // 70000 is above the highest TCP port, 65535, so the value is dropped and port 21 returns.
    ASSERT_TRUE(writeFileAtomic(user, "[ftpupdate]\nport=70000\n"));
    EXPECT_EQ(readUpdateConfig({machine, user}).account.port, 21);

    // A file without the section does not count as found.
    ASSERT_TRUE(writeFileAtomic(machine, "[other]\nlocalversion=5\n"));
    // Only the machine file is left now, and it has no [ftpupdate] section.
    fs::remove(user);
    EXPECT_FALSE(readUpdateConfig({machine, user}).local.found);
}

TEST(UpdateConfigPaths, FollowTheXdgFolders) {
    // Both XDG variables are saved first and set back at the end, so later tests see the
    // environment as before; ones that were unset stay unset.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* v : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME"})
        if (const char* old = std::getenv(v))
            saved.emplace_back(v, old);
    setenv("XDG_CONFIG_DIRS", "/opt/a:/opt/b", 1);
    setenv("XDG_CONFIG_HOME", "/home/u/cfg", 1);
    // Only the first folder of XDG_CONFIG_DIRS (/opt/a, not /opt/b) is used, and
    // ornwerks/tarnix.ini is appended to each base.
    EXPECT_EQ(updateConfigPaths(),
              (std::vector<std::string>{"/opt/a/ornwerks/tarnix.ini", "/home/u/cfg/ornwerks/tarnix.ini"}));
    unsetenv("XDG_CONFIG_DIRS");
    // Without XDG_CONFIG_DIRS, the machine file is looked for under /etc/xdg.
    EXPECT_EQ(updateConfigPaths()[0], "/etc/xdg/ornwerks/tarnix.ini");
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [k, v] : saved)
        setenv(k.c_str(), v.c_str(), 1);
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket never listens and is then closed, so a connection to that port is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

class UpdateServer : public UpdateFolders {
protected:
    void SetUp() override {
        // The folders are made first; the server check comes after.
        UpdateFolders::SetUp();
        if (!test::FtpServerProcess::available())
            TARNIX_MISSING_SERVER("pyftpdlib (scripts/install-deps --tests)");
    }
    // Only host and port are set; the rest keeps UpdateAccount's defaults. The wrong-login test
    // relies on this by changing just the password.
    UpdateAccount account(int port) {
        UpdateAccount a;
        a.host = "127.0.0.1";
        a.port = port;
        return a;
    }
    std::string local(const char* name) const { return (dir / "Temp" / name).string(); }
    // The Temp folder's files: what a download keeps, and nothing of a temporary.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "Temp"))
            names.push_back(e.path().filename().string());
        // Sorting makes the comparison independent of the order the directory lists entries in.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(UpdateServer, FetchesFilesAndReportsEveryThousand) {
    serve("tarnix_update.inf", "[AppUpdate]\nnewversion=2,0,0,0\n");
    serve("tarnixsetup.exe", std::string(2500, 'x'));
    serve("big.deb", std::string(12345, 'y'));
    test::FtpServerProcess server((dir / "server").string());
    ASSERT_GT(server.port(), 0);

    FtpSession s(account(server.port()));
    ASSERT_TRUE(s.connect().ok());
    std::vector<long long> seen;
    FtpResult info =
        s.download("tarnix_update.inf", local("tarnix_update.inf"), [&](long long n) { seen.push_back(n); });
    ASSERT_TRUE(info.ok()) << info.detail;
    EXPECT_EQ(parseUpdateInfo(*readFile(local("tarnix_update.inf"))).newversion, "2,0,0,0");
    // The information file is 31 bytes, under 1000, so no progress call is made.
    EXPECT_TRUE(seen.empty());

    EXPECT_EQ(s.remoteSize("tarnixsetup.exe"), 2500);
    ASSERT_TRUE(s.download("tarnixsetup.exe", local("tarnixsetup.exe"), [&](long long n) {
                     seen.push_back(n);
                 }).ok());
    // Progress is reported at each full thousand bytes: 2500 bytes give calls at 1000 and 2000,
    // and none for the last 500.
    EXPECT_EQ(seen, (std::vector<long long>{1000, 2000}));
    EXPECT_EQ(fs::file_size(local("tarnixsetup.exe")), 2500u);

    // Overwrites what an earlier download left.
    seen.clear();
    ASSERT_TRUE(writeFileAtomic(local("big.deb"), "old"));
    ASSERT_TRUE(s.download("big.deb", local("big.deb"), [&](long long n) { seen.push_back(n); }).ok());
    // 12345 bytes give 12 calls, at 1000 through 12000.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(*readFile(local("big.deb")), std::string(12345, 'y'));
    // Exactly the three downloaded names remain: the old "big.deb" was replaced and no temporary
    // is left.
    EXPECT_EQ(tempFiles(), (std::vector<std::string>{"big.deb", "tarnix_update.inf", "tarnixsetup.exe"}));
    s.disconnect();
}

// A download is checked before it takes its name: against the size the server reports and against its
// digest. What fails keeps nothing and leaves the file already there as it was; what nothing could
// check arrives, but says so.
TEST_F(UpdateServer, DownloadsAreCheckedBeforeTheyTakeTheirName) {
    const std::string package(5000, 'p');
    const std::string sum = sha256Hex(package);
    // 64 zeros has the form of a digest but matches nothing sent here.
    const std::string wrong(64, '0');
    serve("tarnix.deb", package);
    struct Case {
        const char* what;
        std::vector<std::string> server; // options of the test server
        std::string sha256;
        FtpStatus status;
        bool sizeChecked, digestChecked;
        long long bytes;
    };
    const Case cases[] = {
        {"whole, size and digest", {}, sum, FtpStatus::Ok, true, true, 5000},
        {"whole, size only", {}, "", FtpStatus::Ok, true, false, 5000},
        {"whole, digest only", {"--no-size"}, sum, FtpStatus::Ok, false, true, 5000},
        {"whole, nothing to check by", {"--no-size"}, "", FtpStatus::Ok, false, false, 5000},
        {"cut short, size reported", {"--truncate", "1000"}, "", FtpStatus::Incomplete, true, false, 1000},
        {"cut short, digest only",
         {"--no-size", "--truncate", "1000"},
         sum,
         FtpStatus::DigestDiffers,
         false,
         true,
         1000},
        {"cut short, nothing to check by",
         {"--no-size", "--truncate", "1000"},
         "",
         FtpStatus::Ok,
         false,
         false,
         1000},
        {"wrong digest", {}, wrong, FtpStatus::DigestDiffers, true, true, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FtpServerProcess server((dir / "server").string(), 0, c.server);
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(writeFileAtomic(local("tarnix.deb"), "the package of an earlier download"));
        FtpSession s(account(server.port()));
        // The size the server states is 0 with --no-size and -1 if the query fails. It becomes the
        // expected size, together with the digest, in the download call below.
        const long long size = s.remoteSize("tarnix.deb").value_or(-1);
        EXPECT_EQ(size, c.server.empty() || c.server[0] != "--no-size" ? 5000 : 0);
        // The fourth argument carries the expected size and digest; an empty digest means there is
        // none to compare.
        const FtpResult r = s.download("tarnix.deb", local("tarnix.deb"), {}, {size, c.sha256});
        EXPECT_EQ(r.status, c.status) << r.detail;
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.sizeChecked, c.sizeChecked);
        EXPECT_EQ(r.digestChecked, c.digestChecked);
        // unchecked() is true only for a successful download that had neither a size nor a digest
        // to compare.
        EXPECT_EQ(r.unchecked(), r.ok() && !c.sizeChecked && !c.digestChecked);
        if (c.status == FtpStatus::Incomplete) {
            EXPECT_EQ(r.detail, "1000 of 5000 bytes arrived");
        }
        // On success the file holds what arrived: the whole package, or the first 1000 bytes when
        // nothing could detect the cut. On failure the earlier file is untouched.
        EXPECT_EQ(*readFile(local("tarnix.deb")),
                  r.ok() ? package.substr(0, size_t(c.bytes)) : "the package of an earlier download");
        // Exactly one name in Temp means no temporary was left behind.
        EXPECT_EQ(tempFiles(), std::vector<std::string>{"tarnix.deb"});
    }
}

TEST_F(UpdateServer, FailuresLeaveNoFile) {
    serve("slow.deb", std::string(400000, 'z'));
    test::FtpServerProcess server((dir / "server").string(), 50000);
    ASSERT_GT(server.port(), 0);

    FtpSession s(account(server.port()));
    FtpResult size;
    // remoteSize reports the failure through the optional FtpResult pointer as well as returning
    // nullopt.
    EXPECT_EQ(s.remoteSize("missing.deb", &size), std::nullopt);
    EXPECT_EQ(size.status, FtpStatus::TransferFailed);
    // The session was never connected explicitly; download and remoteSize work anyway, and a
    // missing remote file simply fails.
    FtpResult missing = s.download("missing.deb", local("missing.deb"));
    EXPECT_EQ(missing.status, FtpStatus::TransferFailed);
    EXPECT_TRUE(tempFiles().empty());

    // Asked to stop part way: cancelled, and neither the file nor its part stays.
    long long last = 0;
    bool stop = false;
    // A pump that returns false asks the transfer to stop. The progress callback sets stop once
    // 20000 bytes are reported, so the next pump call ends the download as Cancelled.
    s.setPump([&] { return !stop; });
    FtpResult cancelled = s.download("slow.deb", local("slow.deb"), [&](long long n) {
        last = n;
        stop = n >= 20000;
    });
    EXPECT_EQ(cancelled.status, FtpStatus::Cancelled);
    // last at or above 20000 shows the stop followed the callback; below 400000 shows it cut the
    // transfer short.
    EXPECT_GE(last, 20000);
    EXPECT_LT(last, 400000);
    EXPECT_TRUE(tempFiles().empty());

    // A folder that cannot be written.
    EXPECT_EQ(s.download("slow.deb", (dir / "no-such-folder" / "slow.deb").string()).status,
              FtpStatus::TransferFailed);
}

// Servers that send without end, state no size or state a huge one: each bound holds, says so, and
// leaves the file already there as it was and nothing of a temporary.
TEST_F(UpdateServer, HostileServersAreBounded) {
    serve("tarnix_update.inf", "[AppUpdate]\nnewversion=2,0,0,0\n");
    serve("tarnix.deb", std::string(5000, 'p'));
    serve("small.deb", std::string(4000, 's'));
    struct Case {
        const char* what;
        std::vector<std::string> server;
        const char* name;
        long long limit;
        FtpStatus status;
        long long expected; // the size the result reports
        bool transferred;   // bytes arrived before the bound held
    };
    const Case cases[] = {
        {"endless information file",
         {"--endless", "tarnix_update.inf"},
         "tarnix_update.inf",
         MaxUpdateInfoBytes,
         FtpStatus::TooLarge,
         0,
         true},
        {"endless package, no size stated",
         {"--endless", "tarnix.deb"},
         "tarnix.deb",
         300000,
         FtpStatus::TooLarge,
         0,
         true},
        {"huge size stated",
         {"--stated-size", "tarnix.deb=10737418240"},
         "tarnix.deb",
         MaxPackageBytes,
         FtpStatus::TooLarge,
         10737418240,
         false},
        {"stated size one above the limit",
         {"--stated-size", "tarnix.deb=5001"},
         "tarnix.deb",
         5000,
         FtpStatus::TooLarge,
         5001,
         false},
        {"exactly the limit", {}, "tarnix.deb", 5000, FtpStatus::Ok, 5000, true},
        // The first piece received already passes it: not a byte is written. (A file this small
        // arrives in one piece: libcurl 8 hands over at most 4 KiB at a time, 7.88 more.)
        {"one above the limit, no size stated",
         {"--no-size"},
         "small.deb",
         3999,
         FtpStatus::TooLarge,
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.server;
        // These options are added to every case. Since 20 is given to --endless-seconds, the
        // 15-second check below fails if a download ends only when the endless send does.
        options.insert(options.end(), {"--endless-seconds", "20", "--lifetime", "60"});
        test::FtpServerProcess server((dir / "server").string(), 0, options);
        ASSERT_GT(server.port(), 0);
        // Temp is emptied each round so the tempFiles check sees only this case.
        for (const auto& e : fs::directory_iterator(dir / "Temp"))
            fs::remove(e.path());
        // A good earlier file is put in place: a failure must leave it, a success must replace it.
        ASSERT_TRUE(writeFileAtomic(local(c.name), "a good file from before"));
        FtpSession s(account(server.port()));
        const auto start = std::chrono::steady_clock::now();
        const long long size = s.remoteSize(c.name).value_or(-1);
        // The third field is the byte limit. A stated size above it fails before any byte is
        // fetched, so expected reports the stated size and bytes stays 0; for example, limit 5000
        // with 5001 stated. Without a stated size, the count is checked as pieces arrive, and a
        // piece that would pass the limit is not written.
        const FtpResult r = s.download(c.name, local(c.name), {}, {size, "", c.limit});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(r.status, c.status) << r.detail;
        EXPECT_EQ(r.expected, c.expected);
        // No outcome reports more bytes than the limit.
        EXPECT_LE(r.bytes, c.limit);
        EXPECT_EQ(r.bytes > 0, c.transferred);
        // Only "exactly the limit" succeeds, and it replaces the old file with the 5000-byte
        // package.
        EXPECT_EQ(*readFile(local(c.name)), r.ok() ? std::string(5000, 'p') : "a good file from before");
        EXPECT_EQ(tempFiles(), std::vector<std::string>{c.name});
    }
}

// The look-up reads at most 64 KiB of the information file and keeps none of it, whatever the outcome;
// a pump that asks to stop breaks it off.
TEST_F(UpdateServer, LookUpIsBoundedAndCancellable) {
    serve("tarnix_update.inf", "[AppUpdate]\nnewversion=2,0,0,0\n");
    struct Case {
        const char* what;
        std::vector<std::string> server;
        int stopAfterPumps; // the pump asks to stop at this call; 0: never
        FtpStatus status;
    };
    const Case cases[] = {
        {"a plain file", {}, 0, FtpStatus::Ok},
        {"endless", {"--endless", "tarnix_update.inf"}, 0, FtpStatus::TooLarge},
        {"endless and slow, cancelled",
         {"--endless", "tarnix_update.inf", "--rate", "2000"},
         3,
         FtpStatus::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.server;
        options.insert(options.end(), {"--endless-seconds", "20", "--lifetime", "60"});
        test::FtpServerProcess server((dir / "server").string(), 0, options);
        ASSERT_GT(server.port(), 0);
        FtpSession s(account(server.port()));
        ASSERT_TRUE(s.connect().ok());
        int pumps = 0;
        // With stopAfterPumps 3, the first two calls leave pumps at 1 and 2 and return true; the
        // third makes it 3 and returns false.
        s.setPump([&] { return c.stopAfterPumps == 0 || ++pumps < c.stopAfterPumps; });
        std::string text = "unchanged";
        const auto start = std::chrono::steady_clock::now();
        // The text is filled only on success; Temp must stay empty whatever the outcome.
        const FtpResult r = fetchUpdateInfoText(s, (dir / "Temp").string(), &text);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(r.status, c.status) << r.detail;
        // Even an endless file stops at MaxUpdateInfoBytes.
        EXPECT_LE(r.bytes, MaxUpdateInfoBytes);
        EXPECT_EQ(text, r.ok() ? "[AppUpdate]\nnewversion=2,0,0,0\n" : "unchanged");
        EXPECT_TRUE(tempFiles().empty());
    }
}

TEST_F(UpdateServer, NoServerOrWrongLoginFailsToConnect) {
    test::FtpServerProcess server((dir / "server").string());
    ASSERT_GT(server.port(), 0);
    UpdateAccount wrong = account(server.port());
    // Only the password differs, so a refused login alone is what gives ConnectFailed.
    wrong.password = "nope";
    FtpSession bad(wrong);
    EXPECT_EQ(bad.connect().status, FtpStatus::ConnectFailed);

    const auto start = std::chrono::steady_clock::now();
    // The short timeouts keep the refused connection quick; the whole block must finish within 10
    // seconds.
    FtpSession none(account(closedPort()), FtpTimeouts{2, 2});
    FtpResult r = none.connect();
    EXPECT_EQ(r.status, FtpStatus::ConnectFailed);
    EXPECT_FALSE(r.detail.empty());
    // download connects on its own when needed, so on this session it too reports ConnectFailed.
    EXPECT_EQ(none.download("tarnix_update.inf", local("tarnix_update.inf")).status,
              FtpStatus::ConnectFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
