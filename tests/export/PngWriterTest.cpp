// SPDX-License-Identifier: GPL-3.0-or-later
// The row-by-row PNG writer: whatever it is told about changed spans, a standard decoder must
// read back every pixel.
#include "export/PngWriter.h"
#include "config/SysUtils.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

using TRows = std::vector<std::vector<uchar>>;

// Rows are packed RGB, three bytes a pixel with no padding and the alpha dropped, so pixel x
// starts at byte 3 * x. H must be at least 1, because Encode and ExpectSame take the width from
// Rows[0].
TRows Make(int W, int H, const std::function<QRgb(int, int)>& Px) {
    TRows rows(static_cast<size_t>(H), std::vector<uchar>(3 * static_cast<size_t>(W)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb c = Px(x, y);
            uchar* p = rows[static_cast<size_t>(y)].data() + 3 * x;
            p[0] = static_cast<uchar>(qRed(c));
            p[1] = static_cast<uchar>(qGreen(c));
            p[2] = static_cast<uchar>(qBlue(c));
        }
    return rows;
}

// How Encode describes changes to the writer: the precise runs, none given at all, or one span
// claiming the full width.
enum class TSpans { Exact, Found, Whole };

// The pixel runs where a row differs from the one above, as a caller that knows them passes them.
std::vector<TPngWriter::TSpan> ExactSpans(const std::vector<uchar>& Row, const std::vector<uchar>& Prev) {
    // Spans are half-open and touching pixels merge: differences at 1, 2 and 4 give {1, 3} and {4,
    // 5}. Equal rows give an empty list. Both rows must have the same length, as only Row's size
    // bounds the comparison.
    std::vector<TPngWriter::TSpan> spans;
    const int w = static_cast<int>(Row.size() / 3);
    for (int x = 0; x < w; ++x) {
        if (std::memcmp(Row.data() + 3 * x, Prev.data() + 3 * x, 3) == 0) continue;
        if (!spans.empty() && spans.back().second == x)
            ++spans.back().second;
        else
            spans.emplace_back(x, x + 1);
    }
    return spans;
}

QByteArray Encode(const TRows& Rows, TSpans How) {
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    const int w = static_cast<int>(Rows[0].size() / 3);
    TPngWriter png(buf, w, static_cast<int>(Rows.size()));
    for (size_t y = 0; y < Rows.size(); ++y) {
        const std::vector<uchar>& r = Rows[y];
        if (How == TSpans::Found) {
            png.AddRow(r.data());
        } else if (How == TSpans::Whole) {
            const TPngWriter::TSpan all(0, w);
            png.AddRow(r.data(), std::span(&all, 1));
        } else {
            // The first row has no row above to compare with, so it goes in with no spans although
            // its pixels may be anything; it must still read back whole.
            const auto spans = y == 0 ? std::vector<TPngWriter::TSpan>() : ExactSpans(r, Rows[y - 1]);
            png.AddRow(r.data(), spans);
        }
    }
    png.Finish();
    return buf.data();
}

// The ASSERTs leave only this function, so the caller's loop goes on to its other cases after a
// mismatch.
void ExpectSame(const QByteArray& Png, const TRows& Rows, const char* Name) {
    const QImage img = QImage::fromData(Png, "PNG");
    ASSERT_FALSE(img.isNull()) << Name;
    ASSERT_EQ(img.height(), static_cast<int>(Rows.size())) << Name;
    ASSERT_EQ(img.width() * 3, static_cast<int>(Rows[0].size())) << Name;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Alpha is masked off below, since the rows hold colour only.
            const uchar* p = Rows[static_cast<size_t>(y)].data() + 3 * x;
            ASSERT_EQ(img.pixel(x, y) & 0xffffff, qRgb(p[0], p[1], p[2]) & 0xffffff)
                << Name << " at " << x << "," << y;
        }
}

} // namespace

TEST(PngWriterTest, EveryPixelReadsBack) {
    // The fixed seed makes the noise the same on every run.
    std::mt19937 rnd(7);
    const TRows noise = Make(613, 700, [&](int, int) { return QRgb(rnd()); });
    // Wider than the match window: a grid of lines with a few dots, nearly every row a repeat.
    const TRows grid = Make(11001, 90, [](int x, int y) {
        if (x % 17 == 0 || y % 17 == 0) return qRgb(0x80, 0x80, 0x80);
        // The dots move five pixels a row, so each row differs in short runs; the blue peaks at
        // 0xc0 + 49 = 241 and stays within a byte.
        if (std::abs(x - 5 * y) < 4) return qRgb(0x20, 0x20, 0xc0 + y % 50);
        return qRgb(255, 255, 255);
    });
    // In rows 0-6, 21-27 and so on the red follows y, so whole rows change; rows 7-20 are
    // identical and give empty exact spans.
    const TRows bands = Make(
        300, 1200, [](int x, int y) { return y / 7 % 3 == 0 ? qRgb(y % 256, 3, x / 100) : qRgb(1, 2, 3); });
    const TRows tiny = Make(1, 3, [](int, int y) { return qRgb(y, 0, 0); });
    const std::pair<const char*, const TRows*> cases[] = {
        {"noise", &noise}, {"grid", &grid}, {"bands", &bands}, {"tiny", &tiny}};
    for (const auto& [name, rows] : cases)
        for (const TSpans how : {TSpans::Exact, TSpans::Found, TSpans::Whole})
            ExpectSame(Encode(*rows, how), *rows, name);
    // What repeats compresses: the grid is a small fraction of its raw size.
    EXPECT_LT(Encode(grid, TSpans::Exact).size(), 11001 * 90 * 3 / 30);
}

TEST(PngWriterTest, RowsMustMatchTheHeader) {
    const std::vector<uchar> row(30, 0x55);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TPngWriter png(buf, 10, 2);
    png.AddRow(row.data());
    // One row of two is in, so finishing throws, yet the writer must still take the missing row
    // afterwards.
    EXPECT_THROW(png.Finish(), Exception);
    png.AddRow(row.data());
    // A row too many is refused without spoiling the picture: Finish then succeeds and the last
    // pixel reads back.
    EXPECT_THROW(png.AddRow(row.data()), Exception);
    png.Finish();
    EXPECT_EQ(QImage::fromData(buf.data(), "PNG").pixel(9, 1), qRgb(0x55, 0x55, 0x55));
    QBuffer empty;
    empty.open(QIODevice::WriteOnly);
    EXPECT_THROW(TPngWriter(empty, 0, 5), Exception);
    EXPECT_THROW(TPngWriter(empty, -3, 5), Exception);
    // The size is refused before a single byte reaches the device.
    EXPECT_TRUE(empty.data().isEmpty());
}
