#!/usr/bin/env python3
"""Checks the calibration summary's data table in a PDF against the RTF it was made from.

usage: summary_columns.py SUMMARY.RTF PRINTED.PDF

The words of the PDF and their places come from `pdftotext -bbox`. The table passes when its heading
line holds the seven headings, "Data normalised:" stands over the fifth of them, and each of the 32
rows of the RTF (rows without data included) is one line of the PDF with its seven numbers, as the
RTF writes them, each starting where its column's heading starts. Prints what it finds wrong and
exits 1; exits 0 when all holds.
"""
import html
import re
import subprocess
import sys

HEADINGS = ["fwd", "adc", "fwd", "w", "ref", "adc", "ref", "w", "adc", "fwd", "w", "ref", "w"]
COLUMN_STARTS = [0, 2, 4, 6, 8, 9, 11]  # the heading words that begin the seven columns
TOLERANCE = 1.5  # points: a digit and a letter start a little apart at the same tab stop


def rtf_rows(path):
    """The 32 rows of the RTF's table: seven texts each, as written."""
    rows = []
    with open(path, "rb") as f:
        for raw in f.read().decode("cp1252").split("\r\n"):
            cells = [re.sub(r"\\cf\d+ ", "", c).strip() for c in raw.removesuffix("\\par ").split("\\tab ")]
            if len(cells) == 7 and all(re.fullmatch(r"-?[0-9.E+]+", c) for c in cells):
                rows.append(cells)
    return rows


def pdf_lines(path):
    """The PDF's lines: (page, y, [(x, word), ...]), top to bottom, each line's words left to right.
    The words of a line are those of a page whose tops lie within 2 points of each other, wherever
    pdftotext puts them in its output."""
    out = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True, check=True).stdout
    words = []
    page = 0
    for part in re.split(r"(<page [^>]*>)", out):
        if part.startswith("<page "):
            page += 1
            continue
        for m in re.finditer(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)"[^>]*>([^<]*)</word>', part):
            words.append((page, float(m.group(2)), float(m.group(1)), html.unescape(m.group(3))))
    lines = []
    for page, y, x, word in sorted(words):
        if lines and lines[-1][0] == page and y - lines[-1][1] < 2.0:
            lines[-1][2].append((x, word))
        else:
            lines.append((page, y, [(x, word)]))
    for line in lines:
        line[2].sort()
    return lines


def main():
    rtf, pdf = sys.argv[1], sys.argv[2]
    expected = rtf_rows(rtf)
    problems = []
    if len(expected) != 32:
        problems.append(f"the RTF holds {len(expected)} table rows, not 32")
    lines = pdf_lines(pdf)
    heading = next((i for i, (_, _, words) in enumerate(lines) if [w for _, w in words] == HEADINGS), None)
    if heading is None:
        print(f"{pdf}: no heading line {' '.join(HEADINGS)}")
        for _, _, words in lines:
            print("   ", " ".join(w for _, w in words))
        return 1
    columns = [lines[heading][2][k][0] for k in COLUMN_STARTS]
    section = next((words for _, _, words in lines[:heading] if [w for _, w in words] ==
                    ["Data", "entered:", "Data", "normalised:"]), None)
    if section is None or abs(section[2][0] - columns[4]) > TOLERANCE:
        problems.append(f"'Data normalised:' is not over the fifth column at {columns[4]:.1f}: {section}")
    found = []
    for page, y, words in lines[heading + 1:]:
        texts = [w for _, w in words]
        if texts and all(re.fullmatch(r"-?[0-9.E+]+", t) for t in texts):
            found.append((page, y, words))
        if len(found) == len(expected):
            break
    if len(found) != len(expected):
        problems.append(f"{len(found)} lines of numbers follow the headings, not {len(expected)} rows")
    for n, ((page, y, words), cells) in enumerate(zip(found, expected), 1):
        texts = [w for _, w in words]
        if texts != cells:
            problems.append(f"row {n} (page {page}, y {y:.1f}) reads {texts}, the RTF has {cells}")
            continue
        for k, ((x, word), column) in enumerate(zip(words, columns)):
            if abs(x - column) > TOLERANCE:
                problems.append(f"row {n}: {word} starts at {x:.1f}, its column {k + 1} at {column:.1f}")
    for p in problems:
        print(f"{pdf}: {p}")
    if not problems:
        print(f"{pdf}: 32 rows, each one line, seven numbers under their headings at "
              + ", ".join(f"{x:.1f}" for x in columns))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
