#include "base/MarkLabels.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace tarnix {

namespace {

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
    std::vector<Group> groups;
    for (size_t i = 0; i < marks.size(); ++i)
        groups.push_back({i, i, marks[i].x, marks[i].x, marks[i].width});
    // Marks closer than `within` share a label; `within` grows until every label has room.
    int within = -1;
    for (;;) {
        if (auto placed = place(groups, rows, minX, maxX, gap))
            return *placed;
        if (groups.size() == 1)
            break;
        int closest = INT_MAX;
        for (size_t k = 1; k < groups.size(); ++k)
            closest = std::min(closest, groups[k].x0 - groups[k - 1].x1);
        within = std::max({closest, within < 0 ? 0 : 2 * within, 1});
        std::vector<Group> merged;
        for (const Group& g : groups) {
            if (!merged.empty() && g.x0 - merged.back().x1 <= within) {
                Group& m = merged.back();
                m.last = g.last;
                m.x1 = g.x1;
                m.width = groupWidth(m.last - m.first + 1);
            } else {
                merged.push_back(g);
            }
        }
        groups = std::move(merged);
    }
    // Narrower than a single shared label: it goes at the left of the top row.
    const Group& g = groups.front();
    const int left = std::max(minX, std::min(g.x0 + 2, maxX - g.width));
    return {{g.first, g.last, 0, left, g.width, std::min(left, g.x0), std::max(left + g.width, g.x1)}};
}

} // namespace tarnix
