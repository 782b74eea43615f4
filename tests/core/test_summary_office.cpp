// Our RTF against a real word processor: LibreOffice (headless) reads the summary as the builder writes
// it and as our writer rewrites it, and the text it finds is the text our reader finds; a document of
// ours, saved again by LibreOffice as RTF, reads back with its text and formats; and text outside code
// page 1252 reaches it as it was.
#include "database/UDBRichText.h"
#include "summaries/RtfModel.h"
#include "summaries/URichText.h"

#include "NeedsServer.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace tarnix;
namespace fs = std::filesystem;

namespace {

bool haveOffice() {
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

class Office : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveOffice())
            TARNIX_MISSING_SERVER("soffice (libreoffice-writer-nogui)");
        dir_ = fs::temp_directory_path() / ("tarnix-office-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override {
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Converts the files with a profile of this test's own (so parallel runs do not meet) and returns
    // the converted files' contents; soffice exits 0 on failure too, so the files themselves are checked.
    std::vector<std::string> convert(const std::vector<std::string>& files, const std::string& format) {
        std::string cmd = "cd '" + dir_.string() + "' && soffice -env:UserInstallation=file://" +
                          (dir_ / "profile").string() + " --headless --norestore --convert-to " + format +
                          " --outdir out";
        for (const std::string& f : files)
            cmd += " '" + f + "'";
        cmd += " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<std::string> out;
        const std::string ext = format.substr(0, format.find(':'));
        for (const std::string& f : files) {
            const fs::path p = dir_ / "out" / fs::path(f).replace_extension(ext).filename();
            auto text = readFile(p.string());
            EXPECT_TRUE(text && !text->empty()) << "LibreOffice wrote no " << p;
            out.push_back(text.value_or(""));
        }
        return out;
    }

    void write(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(writeFileAtomic((dir_ / name).string(), bytes));
    }

    fs::path dir_;
};

std::vector<std::string> textLines(std::string s) {
    if (s.rfind("\xEF\xBB\xBF", 0) == 0)
        s.erase(0, 3);
    // Runs of blanks come out as six-per-em spaces between the blanks.
    for (size_t at; (at = s.find("\xE2\x80\x86")) != std::string::npos;)
        s.erase(at, 3);
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(s);
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string summaryText() {
    TRichText rt;
    rt.TabUnit = 60;
    rt.DateText = "23/12/2004";
    SwrCalRecord f, r;
    f.FullScaleWatts = 150;
    r.MismatchWattsX10 = 300;
    r.MismatchSeconds = 6;
    for (int i = 0; i < SwrCalPoints; ++i) {
        f.Points[size_t(i)] = {i * 31, i * 250};
        f.NormalisedCentiWatts[size_t(i)] = i * 1234;
        r.Points[size_t(i)] = {i * 29, i * 55};
    }
    return BuildCalibrationSummaryText(rt, f, r, true);
}

} // namespace

TEST_F(Office, ReadsTheSummaryAndOurRewriteAsWeDo) {
    const std::string built = summaryText();
    const std::string rewritten = writeRtf(parseRtf(built));
    write("built.rtf", built);
    write("rewritten.rtf", rewritten);
    const auto texts = convert({"built.rtf", "rewritten.rtf"}, "txt:Text");
    const std::vector<std::string> ours = textLines(parseRtf(built).plainText());
    ASSERT_GT(ours.size(), 40u);
    EXPECT_EQ(ours[0], "Kelvox SWR calibration summary     23/12/2004");
    for (const std::string& office : texts)
        EXPECT_EQ(textLines(office), ours);
}

TEST_F(Office, ADocumentSavedAgainByLibreOfficeReadsBack) {
    RtfDocument d;
    RtfParagraph title;
    title.align = RtfAlign::Centre;
    title.runs = {{"Calibration notes", {"DejaVu Sans", 32, true, false, false, false, {}}}};
    RtfParagraph body;
    body.leftTwips = 720;
    body.runs = {{"plain ", {"DejaVu Sans", 24, false, false, false, false, {}}},
                 {"italic", {"DejaVu Sans", 24, false, true, false, false, {}}},
                 {" under", {"DejaVu Sans", 24, false, false, true, false, {}}},
                 {" red \xE2\x82\xAC \xCE\xB1\xCE\xB2 caf\xC3\xA9",
                  {"DejaVu Sans", 24, false, false, false, false, RtfColour{200, 0, 0}}}};
    RtfParagraph right;
    right.align = RtfAlign::Right;
    right.runs = {{"30.0 W\tend", {"DejaVu Sans", 20, false, false, false, true, {}}}};
    d.paragraphs = {title, body, right};
    write("ours.rtf", writeRtf(d));
    const auto rtf = convert({"ours.rtf"}, "rtf");
    ASSERT_EQ(rtf.size(), 1u);
    const RtfDocument back = parseRtf(rtf[0]);

    EXPECT_EQ(textLines(back.plainText()), textLines(d.plainText()));
    // Find each run's text in what came back and compare the formats that matter.
    auto formatOf = [&](const std::string& text) -> std::optional<RtfCharFormat> {
        for (const RtfParagraph& p : back.paragraphs)
            for (const RtfRun& r : p.runs)
                if (r.text.find(text) != std::string::npos)
                    return r.format;
        return std::nullopt;
    };
    auto title2 = formatOf("Calibration notes");
    ASSERT_TRUE(title2);
    EXPECT_TRUE(title2->bold);
    EXPECT_EQ(title2->halfPoints, 32);
    EXPECT_EQ(title2->font, "DejaVu Sans");
    ASSERT_TRUE(formatOf("italic"));
    EXPECT_TRUE(formatOf("italic")->italic);
    EXPECT_TRUE(formatOf("under")->underline);
    EXPECT_EQ(formatOf("caf")->colour, (RtfColour{200, 0, 0}));
    EXPECT_TRUE(formatOf("30.0 W")->strike);
    EXPECT_EQ(formatOf("30.0 W")->halfPoints, 20);
    auto paragraphOf = [&](const std::string& text) {
        for (const RtfParagraph& p : back.paragraphs)
            if (!p.runs.empty() && p.runs[0].text.find(text) != std::string::npos)
                return p;
        return RtfParagraph{};
    };
    EXPECT_EQ(paragraphOf("Calibration").align, RtfAlign::Centre);
    EXPECT_EQ(paragraphOf("plain").leftTwips, 720);
    EXPECT_EQ(paragraphOf("30.0").align, RtfAlign::Right);
}

// Text outside code page 1252 in LibreOffice: a Cyrillic document of code page 1251 as our writer saves
// it, and a project printout with names in other alphabets.
TEST_F(Office, TextOutsideCodePage1252ReadsInLibreOffice) {
    const std::string cyrillic =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
        "\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0\\par}";
    write("saved.rtf", writeRtf(parseRtf(cyrillic)));
    ProjectRecord p;
    p.title = "40 m";
    p.name = "\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k";
    p.description = "\xCE\xB1\xCE\xB2\xCE\xB3\nline two";
    TDBRichText rt;
    rt.DateText = "1/2/2025";
    write("printout.rtf", BuildProjectPrintoutText(rt, p, true));
    const auto texts = convert({"saved.rtf", "printout.rtf"}, "txt:Text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(textLines(texts[0]),
              std::vector<std::string>{"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
                                       "\xD0\xBC\xD0\xB8\xD1\x80"});
    for (const char* shown : {"\xC5\x81ukasz Dvo\xC5\x99\xC3\xA1k", "\xCE\xB1\xCE\xB2\xCE\xB3"})
        EXPECT_NE(texts[1].find(shown), std::string::npos) << shown << " in " << texts[1];
    const std::vector<std::string> lines = textLines(texts[1]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "line two"), lines.end()) << texts[1];
}
