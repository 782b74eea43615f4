#pragma once
// Where a chart writes the labels of its marks: in a few rows above the plot, each label beside its
// mark's line. Where the marks stand too close for every label to find room, neighbouring marks share
// one label ("3 changes") that stands for all of them, so that every mark in view is labelled by one
// label or another and none is left out.
#include <cstddef>
#include <functional>
#include <vector>

namespace tarnix {

struct MarkLabelInput {
    int x = 0;     // the mark's line
    int width = 0; // its own label's width
};

struct MarkLabelPlace {
    size_t first = 0, last = 0; // the marks it stands for, by index (first == last: its own label)
    int row = 0;                // 0: the top row
    int left = 0, width = 0;    // the label's extent
    // The extent it takes in its row: the label and, where it stands for several marks, their lines.
    int from = 0, to = 0;
};

// marks in the order of x. rows: the rows there are; minX, maxX: how far labels may reach. groupWidth(n):
// the width of the label shared by n marks. gap: the room left between two labels of a row. Each label
// goes right of its line (of its first line, for a shared one), else left of it (of its last line); the
// newest marks (the rightmost) are placed first. Every mark is in exactly one place; the places come
// in the order of their marks. Where even a single shared label finds no room (a chart narrower than
// it), it goes in the top row at the left all the same.
std::vector<MarkLabelPlace> LayOutMarkLabels(const std::vector<MarkLabelInput>& marks, int rows, int minX,
                                             int maxX, const std::function<int(size_t)>& groupWidth,
                                             int gap = 6);

} // namespace tarnix
