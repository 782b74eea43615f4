// Where the read-only program files are found: the source tree for a program in its build tree, the
// installed share/tarnix beside an installed program, wherever that installation was moved.
#include "base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

class ShareFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tarnix-share-" + std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* d : {"src/share", "build/src/app", "build2/src/app", "inst/bin", "inst/share/tarnix",
                              "bare/bin", "etc/share/tarnix"})
            fs::create_directories(root / d);
    }
    void TearDown() override { fs::remove_all(root); }

    ShareLocations at(const std::string& exe) const {
        ShareLocations a;
        a.executable = exe.empty() ? "" : (root / exe).string();
        a.buildDir = (root / "build").string();
        a.sourceShare = (root / "src/share").string();
        a.shareFromBin = "../share/tarnix";
        a.installShare = (root / "etc/share/tarnix").string();
        return a;
    }
    std::string path(const char* p) const { return (root / p).string(); }

    fs::path root;
};

TEST_F(ShareFolder, ChosenByWhereTheProgramLies) {
    struct Case {
        const char* exe;
        const char* expected;
    } cases[] = {
        {"build/src/app/tarnix-cli", "src/share"},         // a build reads the source tree
        {"build/tests/tarnix_core_tests", "src/share"},    // so do its tests
        {"build2/src/app/tarnix-cli", "etc/share/tarnix"}, // a neighbour whose name starts alike is not
        {"inst/bin/tarnix-cli", "inst/share/tarnix"},      // installed: its own prefix, not the configured
        {"bare/bin/tarnix-cli", "etc/share/tarnix"},       // nothing beside it: the configured prefix
        {"", "etc/share/tarnix"},                          // the program's path unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickShareFolder(at(c.exe)), path(c.expected)) << (*c.exe ? c.exe : "(unknown)");
}

TEST_F(ShareFolder, BuildFolderGivenWithTrailingSlashOrDotsStillCounts) {
    ShareLocations a = at("build/src/app/tarnix");
    a.buildDir = path("build") + "/";
    EXPECT_EQ(pickShareFolder(a), path("src/share"));
    a.buildDir = path("inst") + "/../build";
    EXPECT_EQ(pickShareFolder(a), path("src/share"));
}

TEST_F(ShareFolder, EnvironmentOverrideWins) {
    for (const char* exe : {"build/src/app/tarnix", "inst/bin/tarnix"}) {
        ShareLocations a = at(exe);
        a.override = "/somewhere/else";
        EXPECT_EQ(pickShareFolder(a), "/somewhere/else") << exe;
    }
}

TEST(ShareFolderOfThisRun, TestsInTheBuildTreeReadTheSourceShare) {
    if (std::getenv("TARNIX_SHARE"))
        GTEST_SKIP() << "TARNIX_SHARE is set";
    EXPECT_TRUE(fs::equivalent(shareFolder(), fs::path(TARNIX_DEMO_DIR).parent_path()));
}

} // namespace
