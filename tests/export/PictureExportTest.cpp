// SPDX-License-Identifier: GPL-3.0-or-later
// The picture export on its own: a grid that is no matrix widget, painted through the painting
// interface alone. The grid's rows that the PNG makes rather than paints must be the painted
// ones, pixel for pixel, wherever the cells fall between pixels.
#include "export/PictureExport.h"
#include "config/SysUtils.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

namespace {

// Cols x Rows cells of Cell units, outlined as the matrix outlines its grid (a one-unit line at
// every edge, along the whole run), a dot in the marked cells.
class TFakeGrid final : public IGridPainting {
public:
    TFakeGrid(int Cols, int Rows, int Cell, std::set<std::pair<int, int>> Marked)
        : fCols(Cols), fRows(Rows), fCell(Cell), fMarked(std::move(Marked)) {}
    QSize Size() const { return {fCols * fCell + 1, fRows * fCell + 1}; }

    TOutlineAxis Outlines(const QRectF& /*ARect*/, bool Vertical) const override {
        TOutlineAxis a;
        const int n = Vertical ? fCols : fRows;
        a.Runs.emplace_back(0, (Vertical ? fRows : fCols) * fCell);
        for (int i = 0; i <= n; ++i)
            a.Edges.push_back(i * fCell);
        return a;
    }
    std::vector<QRectF> MarkedCells(const QRectF& ARect) const override {
        std::vector<QRectF> cells;
        for (const auto& [c, r] : fMarked)
            if (const QRectF rc = CellRect(c, r); rc.intersects(ARect)) cells.push_back(rc);
        return cells;
    }
    void EvPainting(QPainter& Canvas, const QRectF& /*ARect*/, const QRectF& Dirty) override {
        Canvas.setRenderHint(QPainter::Antialiasing, false);
        for (const bool vertical : {true, false}) {
            const TOutlineAxis a = Outlines(QRectF(), vertical);
            for (const auto& [from, to] : a.Runs)
                for (const int e : a.Edges)
                    Canvas.fillRect(vertical ? QRect(e, from, 1, to - from + 1)
                                             : QRect(from, e, to - from + 1, 1),
                                    QColor::fromRgb(OutlineColor));
        }
        Canvas.setRenderHint(QPainter::Antialiasing, true);
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(QColor(0, 0, 139));
        for (const QRectF& c : MarkedCells(Dirty))
            Canvas.drawEllipse(c.adjusted(3, 3, -3, -3));
    }

private:
    QRectF CellRect(int C, int R) const { return QRectF(C * fCell + 1, R * fCell + 1, fCell - 1, fCell - 1); }
    int fCols, fRows, fCell;
    std::set<std::pair<int, int>> fMarked;
};

TEST(PictureExportTest, MadeGridRowsAreThePaintedOnes) {
    TFakeGrid grid(37, 23, 13, {{0, 0}, {5, 3}, {5, 4}, {6, 4}, {36, 22}, {20, 0}, {0, 22}, {18, 11}});
    QWidget corner, hdrH, hdrV;
    corner.resize(90, 70);
    hdrH.resize(grid.Size().width(), 70);
    hdrV.resize(90, grid.Size().height());
    for (QWidget* w : {&corner, &hdrH, &hdrV}) {
        w->setAutoFillBackground(true);
        w->setPalette(QPalette(QColor(0xe0, 0xe8, 0xf0)));
    }
    const TPictureExport pic(&corner, &hdrH, &hdrV, grid);
    EXPECT_EQ(pic.Size(), QSize(2 * TPictureExport::Margin + 90 + grid.Size().width(),
                                2 * TPictureExport::Margin + 70 + grid.Size().height()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.png"));
    for (const double scale : {1.0, 1.1, 1.25, 2.0, 0.75}) {
        SCOPED_TRACE(scale);
        pic.Write(file, scale);
        const QImage got = QImage(file).convertToFormat(QImage::Format_RGB32);
        const QImage want = pic.Render(scale);
        ASSERT_EQ(got.size(), pic.PixelSize(scale));
        ASSERT_EQ(got.size(), want.size());
        int differ = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y) && differ++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(differ, 0);
        // A dot shows where it was marked: the centre of cell (18, 11).
        const QPointF dot = (QPointF(TPictureExport::Margin + 90, TPictureExport::Margin + 70) +
                             QPointF(18 * 13 + 7, 11 * 13 + 7)) *
                            scale;
        EXPECT_EQ(got.pixel(dot.toPoint()), qRgb(0, 0, 139));
    }
    // The PDF tiles the same picture; an unknown extension is refused before anything is written.
    const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
    pic.Write(pdf);
    EXPECT_EQ(pic.PdfPageCount(), 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    const QString bmp = dir.filePath(QStringLiteral("grid.bmp"));
    EXPECT_THROW(pic.Write(bmp), Exception);
    EXPECT_FALSE(QFile::exists(bmp));
}

// Pages cut between cells: each span ends at the last cell edge within its reach, a cell longer
// than a page is cut where the page ends, and the spans cover the length without gap.
TEST(PictureExportTest, PdfPagesCutBetweenCells) {
    using TSpans = std::vector<std::pair<int, int>>;
    const struct {
        int Length, Body;
        std::vector<int> Edges;
        TSpans Want;
    } cases[] = {
        {100, 45, {20, 40, 60, 80, 100}, {{0, 40}, {40, 80}, {80, 100}}},
        {100, 40, {20, 40, 60, 80, 100}, {{0, 40}, {40, 80}, {80, 100}}},
        {100, 30, {10, 70, 100}, {{0, 10}, {10, 40}, {40, 70}, {70, 100}}}, // 10-70 is longer than a page
        {90, 50, {}, {{0, 50}, {50, 90}}},                                  // no edges known: by the page
        {30, 50, {10, 20, 30}, {{0, 30}}},                                  // one page holds it all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Body);
        EXPECT_EQ(PageSpans(c.Length, c.Body, c.Edges), c.Want);
    }
}

} // namespace
