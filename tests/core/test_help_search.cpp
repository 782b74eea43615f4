// The help's full-text search: the pages' text as a reader sees it, and the pages a query finds.
#include "update/HelpSearch.h"

#include <gtest/gtest.h>

using namespace tarnix;

TEST(HelpSearch, PageTextIsWhatTheReaderSees) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>Back up the <b>EEPROM</b></p>", "Back up the EEPROM"},
        {"<td>a</td><td>b</td>", "a b"}, // cells part words
        {"<style>p { color: red }</style><script>var x = 1;</script><p>shown</p>", "shown"},
        {"<!-- <p>hidden</p> --><p>shown</p>", "shown"},
        {"File &gt; Exit &amp; more&nbsp;x &#8594; &#x41; &bogus; &",
         "File > Exit & more x \xE2\x86\x92 A &bogus; &"},
        {"  many\n\n\t spaces  ", "many spaces"},
        {"<p>cut short", "cut short"},
        {"<p unterminated", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpPageText(c.html), c.text) << c.html;
    EXPECT_EQ(helpPageTitle("<html><head><TITLE>Backing &amp; restoring</TITLE></head></html>"),
              "Backing & restoring");
    EXPECT_EQ(helpPageTitle("<p>no title</p>"), "");
}

TEST(HelpSearch, FindsPagesWithEveryWordBestFirst) {
    const std::vector<HelpPage> pages = {
        {"a.html", "<title>Calibrating the SWR meter</title><p>swr swr</p>"},
        {"b.html", "<title>Backup</title><p>The EEPROM and the SWR table.</p>"},
        {"c.html", "<title>Other</title><p>eeprom <i>style</i></p><style>swr</style>"},
    };
    auto names = [&](const char* query) {
        std::vector<std::string> out;
        for (const HelpHit& h : searchHelp(pages, query))
            out.push_back(h.name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names("SWR"), (V{"a.html", "b.html"}));    // the title counts most; a style is no text
    EXPECT_EQ(names("eeprom"), (V{"b.html", "c.html"})); // equal scores: by name
    EXPECT_EQ(names("eeprom  swr"), (V{"b.html"}));      // every word
    EXPECT_EQ(names("flash"), V{});
    EXPECT_EQ(names("   "), V{});
    EXPECT_EQ(searchHelp(pages, "backup").at(0).title, "Backup");
}

// The program's own pages: a builder who searches for the EEPROM finds the backup task first.
TEST(HelpSearch, EepromFindsTheBackupTask) {
    std::string error;
    const std::vector<HelpPage> pages = readHelpPages(TARNIX_HELP_DIR, &error);
    ASSERT_FALSE(pages.empty()) << error;
    const std::vector<HelpHit> hits = searchHelp(pages, "EEPROM");
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().name, "task-backup.html");
    EXPECT_EQ(hits.front().title, "Backing up and restoring the controller's EEPROM");
}

TEST(HelpSearch, AFolderThatDoesNotReadSaysSo) {
    std::string error;
    EXPECT_TRUE(readHelpPages("/nonexistent/help", &error).empty());
    EXPECT_NE(error.find("/nonexistent/help"), std::string::npos) << error;
}
