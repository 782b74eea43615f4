#include "base/MarkLabels.h"

#include <algorithm>
#include <optional>

namespace tarnix {

namespace {

constexpr int MarkLinesApart = 3; // pixels between two lines that can be told apart

struct Group {
    size_t first, last;
    int x0, x1; // the lines of its first and last mark
    int width;
};

// Places every group (right to left) in the first row with room; nullopt when one finds none.
std::optional<std::vector<MarkLabelPlace>> place(const std::vector<Group>& groups, int rows, int minX,
                                                 int maxX, int gap) {
    std::vector<int> rowLeft(static_cast<size_t>(rows), maxX + gap);
    std::vector<MarkLabelPlace> out(groups.size());
    for (size_t k = groups.size(); k-- > 0;) {
        const Group& g = groups[k];
        bool placed = false;
        for (int row = 0; row < rows && !placed; ++row) {
            const int limit = rowLeft[static_cast<size_t>(row)] - gap;
            for (const int left : {g.x0 + 2, g.x1 - 2 - g.width}) {
                const int from = std::min(left, g.x0), to = std::max(left + g.width, g.x1);
                if (from < minX || to > limit)
                    continue;
                out[k] = {g.first, g.last, row, left, g.width, from, to};
                rowLeft[static_cast<size_t>(row)] = from;
                placed = true;
                break;
            }
        }
        if (!placed)
            return std::nullopt;
    }
    return out;
}

} // namespace

std::vector<MarkLabelPlace> LayOutMarkLabels(const std::vector<MarkLabelInput>& marks, int rows, int minX,
                                             int maxX, const std::function<int(size_t)>& groupWidth,
                                             int gap) {
    if (marks.empty())
        return {};
    rows = std::max(rows, 1);
    // Lines a few pixels apart cannot be told apart: their marks share a label from the start.
    std::vector<Group> groups;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!groups.empty() && marks[i].x - groups.back().x1 < MarkLinesApart) {
            Group& g = groups.back();
            g.last = i;
            g.x1 = marks[i].x;
            g.width = groupWidth(g.last - g.first + 1);
        } else {
            groups.push_back({i, i, marks[i].x, marks[i].x, marks[i].width});
        }
    }
    // While some label finds no room, the two neighbours that together span the least (the smaller of
    // them, where spans are equal) share one: a crowd of marks becomes a few labels of a few marks each
    // rather than one for them all.
    for (;;) {
        if (auto placed = place(groups, rows, minX, maxX, gap))
            return *placed;
        if (groups.size() == 1)
            break;
        size_t best = 1;
        for (size_t k = 2; k < groups.size(); ++k) {
            const int span = groups[k].x1 - groups[k - 1].x0,
                      bestSpan = groups[best].x1 - groups[best - 1].x0;
            const size_t count = groups[k].last - groups[k - 1].first,
                         bestCount = groups[best].last - groups[best - 1].first;
            if (span < bestSpan || (span == bestSpan && count < bestCount))
                best = k;
        }
        Group& m = groups[best - 1];
        m.last = groups[best].last;
        m.x1 = groups[best].x1;
        m.width = groupWidth(m.last - m.first + 1);
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(best));
    }
    // Narrower than a single shared label: it goes at the left of the top row.
    const Group& g = groups.front();
    const int left = std::max(minX, std::min(g.x0 + 2, maxX - g.width));
    return {{g.first, g.last, 0, left, g.width, std::min(left, g.x0), std::max(left + g.width, g.x1)}};
}

} // namespace tarnix
