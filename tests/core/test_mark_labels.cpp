// The labels of a chart's marks: every mark in view is labelled, by its own label where there is room,
// else by one shared with its nearest neighbours; labels of a row never overlap or leave the chart.
#include "base/MarkLabels.h"
#include "dsp/DspWorkbench.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnix;

namespace {

// The width of "n changes" at about 7 pixels a character.
int sharedWidth(size_t n) {
    return static_cast<int>(7 * (std::to_string(n) + " changes").size());
}

// Every mark in exactly one place, in order; places inside the chart, touching their lines, apart from
// the other places of their row.
void checkLayout(const std::vector<MarkLabelInput>& marks, const std::vector<MarkLabelPlace>& places,
                 int rows, int minX, int maxX, const std::string& what) {
    size_t next = 0;
    for (const MarkLabelPlace& p : places) {
        EXPECT_EQ(p.first, next) << what;
        EXPECT_LE(p.first, p.last) << what;
        next = p.last + 1;
        EXPECT_TRUE(p.row >= 0 && p.row < rows) << what;
        EXPECT_GE(p.from, minX) << what;
        EXPECT_LE(p.to, maxX) << what;
        EXPECT_TRUE(p.from <= p.left && p.left + p.width <= p.to) << what;
        EXPECT_TRUE(p.from <= marks[p.first].x && marks[p.last].x <= p.to) << what;
        EXPECT_EQ(p.width, p.first == p.last ? marks[p.first].width : sharedWidth(p.last - p.first + 1))
            << what;
    }
    EXPECT_EQ(next, marks.size()) << what;
    for (size_t a = 0; a < places.size(); ++a)
        for (size_t b = a + 1; b < places.size(); ++b)
            if (places[a].row == places[b].row) {
                EXPECT_TRUE(places[a].to + 6 <= places[b].from || places[b].to + 6 <= places[a].from)
                    << what << ": places " << a << " and " << b << " overlap";
            }
}

} // namespace

TEST(MarkLabels, EveryMarkInViewIsLabelled) {
    struct Case {
        const char* what;
        std::vector<MarkLabelInput> marks;
        int rows, minX, maxX;
        size_t places; // how many labels (0: any number below the marks')
    };
    // Twenty changes in five minutes of a 900-pixel chart, labels of some 230 pixels: three rows hold
    // only some of them on their own.
    std::vector<MarkLabelInput> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back({48 + 20 + i * 40 + (i % 3) * 3, 230});
    std::vector<MarkLabelInput> samePixel(12, MarkLabelInput{400, 200});
    const Case cases[] = {
        {"no marks", {}, 3, 0, 900, 0},
        {"marks far apart: each its own", {{60, 150}, {400, 150}, {800, 90}}, 3, 0, 900, 3},
        {"close marks in three rows: each its own", {{100, 200}, {110, 200}, {120, 200}}, 3, 0, 900, 3},
        {"four close marks in three rows: two share one",
         {{100, 200}, {110, 200}, {120, 200}, {130, 200}},
         3,
         0,
         900,
         0},
        {"twenty in five minutes", twenty, 3, 0, 900, 0},
        {"twelve on one pixel: one label", samePixel, 3, 0, 900, 1},
        {"the rightmost mark at the chart's edge: its label goes left",
         {{100, 150}, {895, 150}},
         1,
         0,
         900,
         2},
    };
    for (const Case& c : cases) {
        const auto places = LayOutMarkLabels(c.marks, c.rows, c.minX, c.maxX, sharedWidth);
        checkLayout(c.marks, places, c.rows, c.minX, c.maxX, c.what);
        if (c.places) {
            EXPECT_EQ(places.size(), c.places) << c.what;
        } else if (!c.marks.empty()) {
            EXPECT_LT(places.size(), c.marks.size()) << c.what;
        }
    }
}

// Eighteen changes two seconds apart across a minute's chart: a few marks to a label, not one label
// for all of them.
TEST(MarkLabels, ACrowdOfEvenlySpacedMarksSharesLabelsInSmallGroups) {
    std::vector<MarkLabelInput> marks;
    for (int i = 0; i < 18; ++i)
        marks.push_back({600 + i * 45, 240});
    const auto places = LayOutMarkLabels(marks, 3, 0, 1500, sharedWidth);
    checkLayout(marks, places, 3, 0, 1500, "eighteen");
    EXPECT_GE(places.size(), 6u);
    for (const MarkLabelPlace& p : places)
        EXPECT_LE(p.last - p.first + 1, 4u);
}

TEST(MarkLabels, AChartNarrowerThanASharedLabelStillLabelsEveryMark) {
    const std::vector<MarkLabelInput> marks = {{10, 300}, {20, 300}, {30, 300}};
    const auto places = LayOutMarkLabels(marks, 2, 0, 60, sharedWidth);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].first, 0u);
    EXPECT_EQ(places[0].last, 2u);
    EXPECT_EQ(places[0].row, 0);
}

namespace {

DspChangeRecord sentChange(int param, uint8_t before, uint8_t after, long long timeMs) {
    DspChangeRecord r;
    r.timeMs = timeMs;
    r.param = param;
    r.name = "AGC decay";
    r.colour = 1;
    r.modeGroup = 1;
    r.before = before;
    r.after = after;
    r.beforeText = std::to_string(before);
    r.afterText = std::to_string(after);
    r.sent = true;
    return r;
}

} // namespace

// An arrow clicked ten times is one mark, from the first value before to the last value after; what
// stands apart (another parameter, a pause, an undo, a failed send) makes a mark of its own.
TEST(DspChangeMarks, ARunOfChangesOfOneParameterIsOneMark) {
    const long long t0 = 1'800'000'000'000;
    DspChangeMarks marks;
    DspChangeMarks::Mark m;
    for (int i = 0; i < 10; ++i)
        m = marks.add(
            sentChange(14, static_cast<uint8_t>(20 + i), static_cast<uint8_t>(21 + i), t0 + i * 400));
    EXPECT_TRUE(m.continues);
    EXPECT_EQ(m.timeMs, t0);
    EXPECT_EQ(m.label, "14 AGC decay 20 -> 30 (10 changes)");
    EXPECT_EQ(m.previous, "14 AGC decay 20 -> 29 (9 changes)");

    struct Step {
        const char* what;
        DspChangeRecord r;
        bool continues;
        const char* label;
    };
    DspChangeRecord undo = sentChange(14, 31, 30, t0 + 5000);
    undo.kind = DspChangeKind::Undo;
    DspChangeRecord failed = sentChange(14, 30, 32, t0 + 5500);
    failed.sent = false;
    DspChangeRecord otherSet = sentChange(14, 30, 33, t0 + 6500);
    otherSet.colour = 2;
    const Step steps[] = {
        {"another parameter", sentChange(22, 5, 6, t0 + 4000), false, "22 AGC decay 5 -> 6"},
        {"back to 14 within the pause: a new mark", sentChange(14, 30, 31, t0 + 4400), false,
         "14 AGC decay 30 -> 31"},
        {"an undo stands alone", undo, false, "undo 14 AGC decay 31 -> 30"},
        {"a failed send stands alone", failed, false, "14 AGC decay 30 -> 32 (not sent)"},
        {"a change after it starts a run", sentChange(14, 30, 31, t0 + 6000), false, "14 AGC decay 30 -> 31"},
        {"the same parameter in another set", otherSet, false, "14 AGC decay 30 -> 33"},
        {"more than the pause later", sentChange(14, 33, 34, t0 + 6500 + DspMarkRunMs + 1), false,
         "14 AGC decay 33 -> 34"},
        {"within the pause", sentChange(14, 34, 35, t0 + 6500 + 2 * DspMarkRunMs), true,
         "14 AGC decay 33 -> 35 (2 changes)"},
    };
    for (const Step& s : steps) {
        m = marks.add(s.r);
        EXPECT_EQ(m.continues, s.continues) << s.what;
        EXPECT_EQ(m.label, s.label) << s.what;
    }
}
