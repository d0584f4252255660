#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the default layouts of the three clock modes (matrix_48k~.wcf, matrix_96k~.wcf,
matrix_192k~.wcf). The files are kept in the repository; run this again after changing the
tables below. Channel IDs follow the device's map: both networks at 0 and 512, the local I/O
from 1024 on, with the channel counts that each clock mode supports."""

import os

HEADERS = [("Padding", 4), ("TopLeftOfs", 0), ("RightBottomOfs", 4), ("ChnLbWidth", 26),
           ("ChnLbHeight", 16), ("ExpBtnSize", 16), ("MinGrpWidth", 52), ("MinGrpHeight", 20)]

# (name, first ChnId, channels per rate (48, 96, 192), bank size or None, pairs inside banks)
SOURCES = [
    ("Network A", 0, (512, 256, 128), 64, True),
    ("Network B", 512, (512, 256, 128), 64, True),
    ("Analogue In", 1024, (8, 8, 8), None, True),
    ("MADI In", 1032, (56, 32, 16), 8, False),
    ("Monitor Return", 1088, (8, 8, 8), None, True),
    ("Player", 1096, (256, 128, 64), 32, True),
    ("DSP Return", 1352, (184, 96, 48), 8, False),
    ("Oscillator", 1536, (64, 32, 32), 16, False),
]
# Network B's outputs come first: by default they carry network A's inputs, so the first view
# (the first branch of each edge expanded) shows the default routing at once.
DESTINATIONS = [
    ("Network B", 512, (512, 256, 128), 64, True),
    ("Network A", 0, (512, 256, 128), 64, True),
    ("Analogue Out", 1024, (8, 8, 8), None, True),
    ("MADI Out", 1032, (56, 32, 16), 8, False),
    ("Headphones", 1088, (8, 8, 8), None, True),
    ("Recorder", 1096, (256, 128, 64), 32, True),
    ("DSP Send", 1352, (184, 96, 48), 8, False),
    ("Monitor", 1536, (64, 32, 32), 16, False),
]
HEADPHONE_NAMES = ["Phones 1", "Phones 2", "Phones 3", "Phones 4"]


def chns(first, last):
    return str(first) if first == last else "%d-%d" % (first, last)


def pairs(lines, path, first, count):
    for k in range(0, count // 2):
        lines.append(("%s\\%d" % (path, k), [("Chns", chns(first + 2 * k, first + 2 * k + 1))]))


def group(lines, path, name, chnid, count, bank, with_pairs):
    # Wide enough for the captions when the group runs down the left edge.
    lines.append((path, [("Name", name), ("Chns", chns(1, count)), ("ChnId", chnid), ("MinGrpWidth", 96)]))
    if bank:
        for b in range(0, count // bank):
            sub = "%s\\%d" % (path, b)
            first = b * bank + 1
            lines.append((sub, [("Name", "%s %s" % ("Bank", chns(first, first + bank - 1))),
                                ("Chns", chns(first, first + bank - 1)), ("MinGrpWidth", 88)]))
            if with_pairs:
                pairs(lines, sub, first, bank)
    elif name == "Headphones":
        for k in range(0, count // 2):
            lines.append(("%s\\%d" % (path, k), [("Name", HEADPHONE_NAMES[k]),
                                                  ("Chns", chns(2 * k + 1, 2 * k + 2))]))
    elif with_pairs:
        pairs(lines, path, 1, count)


def layout(rate_idx):
    sections = [("Matrix\\Headers", HEADERS)]
    for section, table, dim in (("Sources", SOURCES, "horizontal"), ("Destinations", DESTINATIONS, "vertical")):
        base = "Matrix\\" + section
        sections.append((base, [("Dimension", dim)]))
        for i, (name, chnid, counts, bank, with_pairs) in enumerate(table):
            group(sections, "%s\\%d" % (base, i), name, chnid, counts[rate_idx], bank, with_pairs)
    out = []
    for name, entries in sections:
        out.append("[%s]" % name)
        out.extend("%s=%s" % (k, v) for k, v in entries)
        out.append("")
    return "\r\n".join(out) + "\r\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for idx, rate in enumerate((48, 96, 192)):
        dests = sum(t[2][idx] for t in DESTINATIONS)
        assert dests <= {48: 2048, 96: 1024, 192: 512}[rate], (rate, dests)
        for table in (SOURCES, DESTINATIONS):
            for name, chnid, counts, bank, _ in table:
                assert counts[idx] % (bank or 2) == 0, (name, rate)
                assert chnid + counts[idx] <= 1600, (name, rate)
        with open(os.path.join(here, "matrix_%dk~.wcf" % rate), "w", newline="") as f:
            f.write(layout(idx))


if __name__ == "__main__":
    main()
