// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PNG written row by row: 8-bit RGB, every row filtered against the one above. A row names
// the pixel spans where it may differ from the row before; the rest is taken as equal and costs
// next to nothing, which is what lets a picture of the whole open tree (tens of thousands of
// pixels square, nearly all of them repeating the row above) be written in well under a second.

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QIODevice;

class TPngWriter {
public:
    // Pixels [first, second) of a row.
    using TSpan = std::pair<int, int>;

    // Writes the signature and the header at once.
    TPngWriter(QIODevice& Out, int Width, int Height);
    ~TPngWriter();
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;

    // Rgb: Width pixels of 3 bytes each. Changed: ascending, non-overlapping spans; outside them
    // the row must equal the previous one. The first row counts as changed everywhere.
    void AddRow(const uchar* Rgb, std::span<const TSpan> Changed);
    // The same, with the changed spans found by comparing with the previous row.
    void AddRow(const uchar* Rgb);
    int Width() const { return fWidth; }
    // Ends the image; raises when rows are missing.
    void Finish();

private:
    class TDeflater;

    QIODevice& fOut;
    int fWidth;
    int fHeight;
    int fRows = 0;
    std::vector<uchar> fPrev;
    std::vector<uchar> fDiff;
    std::vector<TSpan> fFound;
    std::unique_ptr<TDeflater> fZ;
};
