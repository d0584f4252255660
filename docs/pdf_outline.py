#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Adds bookmarks to the help document: pdf_outline.py <file.pdf> <outline.tsv>.

Each line of the list is "level<TAB>page<TAB>title" (level 1: chapter, 2: section, pages from 1);
a section hangs below the chapter before it. The viewer opens with the bookmarks shown."""

import sys

import pikepdf


def main(pdf_name, outline_name):
    with open(outline_name, encoding="utf-8") as f:
        entries = [line.rstrip("\n").split("\t", 2) for line in f if line.strip()]
    with pikepdf.open(pdf_name, allow_overwriting_input=True) as pdf:
        with pdf.open_outline() as outline:
            outline.root.clear()
            chapter = None
            for level, page, title in entries:
                index = min(max(int(page) - 1, 0), len(pdf.pages) - 1)
                item = pikepdf.OutlineItem(title, index)
                if level == "1" or chapter is None:
                    outline.root.append(item)
                    chapter = item
                else:
                    chapter.children.append(item)
        pdf.Root.PageMode = pikepdf.Name.UseOutlines
        pdf.save(pdf_name)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: pdf_outline.py <file.pdf> <outline.tsv>")
    main(sys.argv[1], sys.argv[2])
