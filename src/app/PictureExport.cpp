// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureExport.h"

#include "Headers.h"
#include "Matrix.h"
#include "IniDoc.h"
#include "PngWriter.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Image rows rendered at a time: a picture of the largest layout is far too big to hold whole.
constexpr qsizetype StripBytes = qsizetype{32} * 1024 * 1024;

// The page the PDF tiles: A4 at screen resolution, so a logical unit keeps its size on paper.
constexpr int PdfDpi = 96;

[[noreturn]] void FailWrite(const QString& File, const QString& Why) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(File), Why));
}

// A write error on the way leaves the earlier file as it was.
void Commit(QSaveFile& Out, const QString& File) {
    if (Out.error() != QFileDevice::NoError) {
        const QString why = Out.errorString();
        Out.cancelWriting();
        FailWrite(File, why);
    }
    if (!Out.commit()) FailWrite(File, Out.errorString());
}

QPageLayout PdfPage(const QSize& Picture) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       Picture.width() > Picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// One row of RGB32 pixels as the PNG's 3-byte RGB.
void ToRgb(const uchar* Line, int N, uchar* Out) {
    const auto* px = reinterpret_cast<const QRgb*>(Line);
    for (int x = 0; x < N; ++x, Out += 3) {
        Out[0] = static_cast<uchar>(qRed(px[x]));
        Out[1] = static_cast<uchar>(qGreen(px[x]));
        Out[2] = static_cast<uchar>(qBlue(px[x]));
    }
}

// Which device pixels along one axis a set of lines covers, each line given by its logical
// extent [first, second) along that axis, filled as the outlines are: without antialiasing,
// where a rectangle's pixels along one axis do not depend on the other.
std::vector<uint8_t> Coverage(const std::vector<std::pair<int, int>>& Extents, int Length, double Scale, bool Rows) {
    QImage img(Rows ? 1 : Length, Rows ? Length : 1, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.scale(Scale, Scale);
        for (const auto& [from, to] : Extents)
            p.fillRect(Rows ? QRect(-1, from, 3, to - from) : QRect(from, -1, to - from, 3), Qt::white);
    }
    std::vector<uint8_t> cover(static_cast<size_t>(Length));
    for (int i = 0; i < Length; ++i)
        cover[static_cast<size_t>(i)] = img.pixel(Rows ? 0 : i, Rows ? i : 0) == qRgb(255, 255, 255) ? 1 : 0;
    return cover;
}

// The grid's pixel rows made without painting every one: white with the outlines is one of four
// rows (vertical lines or not, a horizontal line or not), and the cells that show a dot are
// painted apart and pasted over it. Only for a grid that starts and ends on whole pixels, where
// the result is the painted one pixel for pixel.
class TGridRaster {
public:
    TGridRaster(TMatrix& Grid, const QSizeF& Logical, double Scale, QSize Device)
        : fGrid(Grid), fArea(QPointF(), Logical), fScale(Scale), fSize(Device) {
        const TMatrix::TOutlineAxis v = Grid.Outlines(fArea, true), h = Grid.Outlines(fArea, false);
        auto spans = [](const TMatrix::TOutlineAxis& A) {
            std::vector<std::pair<int, int>> e;
            for (const auto& [from, to] : A.Runs)
                e.emplace_back(from, to + 1);
            return e;
        };
        auto lines = [](const TMatrix::TOutlineAxis& A) {
            std::vector<std::pair<int, int>> e;
            for (const int at : A.Edges)
                e.emplace_back(at, at + 1);
            return e;
        };
        const std::vector<uint8_t> colV = Coverage(lines(v), fSize.width(), Scale, false);
        const std::vector<uint8_t> colH = Coverage(spans(h), fSize.width(), Scale, false);
        const std::vector<uint8_t> rowV = Coverage(spans(v), fSize.height(), Scale, true);
        const std::vector<uint8_t> rowH = Coverage(lines(h), fSize.height(), Scale, true);
        const QRgb outline = TMatrix::OutlineColor;
        for (size_t k = 0; k < fTemplates.size(); ++k) {
            std::vector<uchar>& t = fTemplates[k];
            t.resize(3 * static_cast<size_t>(fSize.width()));
            for (size_t x = 0; x < colV.size(); ++x) {
                const bool line = ((k & 1) != 0 && colV[x] != 0) || ((k & 2) != 0 && colH[x] != 0);
                const QRgb c = line ? outline : qRgb(255, 255, 255);
                t[3 * x] = static_cast<uchar>(qRed(c));
                t[3 * x + 1] = static_cast<uchar>(qGreen(c));
                t[3 * x + 2] = static_cast<uchar>(qBlue(c));
            }
        }
        fKey.resize(rowV.size());
        for (size_t y = 0; y < rowV.size(); ++y)
            fKey[y] = static_cast<uint8_t>(rowV[y] | rowH[y] << 1);
        fCells = Grid.MarkedCells(fArea);
        for (QRectF& c : fCells)
            c = ToDevice(c);
        std::stable_sort(fCells.begin(), fCells.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    }

    // Grid row Y (each once, from the top): writes into Row (the grid's first pixel) what differs
    // from row Y - 1 and adds those spans, shifted by X0, to Spans.
    void Next(int Y, uchar* Row, std::vector<TPngWriter::TSpan>& Spans, int X0) {
        const uint8_t key = fKey[static_cast<size_t>(Y)];
        const std::vector<uchar>& t = fTemplates[key];
        while (fNextCell < fCells.size() && std::floor(fCells[fNextCell].top()) <= Y)
            if (TPaste p = Paste(fCells[fNextCell++]); !p.Rect.isEmpty()) fActive.push_back(std::move(p));
        const bool whole = !fStarted || key != fKey[static_cast<size_t>(Y - 1)];
        fStarted = true;
        if (whole) {
            std::memcpy(Row, t.data(), t.size());
            Spans.emplace_back(X0, X0 + fSize.width());
        }
        // Cells left behind give their pixels back first: a cell below may share the edge.
        for (const TPaste& p : fActive)
            if (Y >= p.Rect.bottom() + 1 && !whole) {
                const size_t at = 3 * static_cast<size_t>(p.Rect.left());
                std::memcpy(Row + at, t.data() + at, 3 * static_cast<size_t>(p.Rect.width()));
                Spans.emplace_back(X0 + p.Rect.left(), X0 + p.Rect.right() + 1);
            }
        std::erase_if(fActive, [Y](const TPaste& p) { return Y >= p.Rect.bottom() + 1; });
        for (const TPaste& p : fActive) {
            const size_t n = 3 * static_cast<size_t>(p.Rect.width());
            std::memcpy(Row + 3 * static_cast<size_t>(p.Rect.left()), p.Px.data() + n * static_cast<size_t>(Y - p.Rect.top()), n);
            if (!whole) Spans.emplace_back(X0 + p.Rect.left(), X0 + p.Rect.right() + 1);
        }
    }

private:
    struct TPaste {
        QRect Rect;
        std::vector<uchar> Px;
    };

    QRectF ToDevice(const QRectF& R) const { return QRectF(R.topLeft() * fScale, R.size() * fScale); }

    // A marked cell painted as the whole grid paints it, over the outline rows it lies on.
    TPaste Paste(const QRectF& Cell) {
        TPaste p;
        p.Rect = Cell.toAlignedRect().intersected(QRect(QPoint(), fSize));
        if (p.Rect.isEmpty()) return p;
        QImage img(p.Rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            const std::vector<uchar>& t = fTemplates[fKey[static_cast<size_t>(p.Rect.top()) + static_cast<size_t>(y)]];
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const uchar* s = t.data() + 3 * static_cast<size_t>(p.Rect.left() + x);
                line[x] = qRgb(s[0], s[1], s[2]);
            }
        }
        {
            QPainter painter(&img);
            painter.translate(-p.Rect.topLeft());
            painter.scale(fScale, fScale);
            fGrid.EvPainting(painter, fArea, QRectF(Cell.topLeft() / fScale, Cell.size() / fScale));
        }
        const size_t n = 3 * static_cast<size_t>(img.width());
        p.Px.resize(n * static_cast<size_t>(img.height()));
        for (int y = 0; y < img.height(); ++y)
            ToRgb(img.constScanLine(y), img.width(), p.Px.data() + n * static_cast<size_t>(y));
        return p;
    }

    TMatrix& fGrid;
    QRectF fArea;
    double fScale;
    QSize fSize;
    std::array<std::vector<uchar>, 4> fTemplates;
    std::vector<uint8_t> fKey;
    std::vector<QRectF> fCells;
    size_t fNextCell = 0;
    std::vector<TPaste> fActive;
    bool fStarted = false;
};

// Sorted, and touching or overlapping spans joined.
void Normalize(std::vector<TPngWriter::TSpan>& Spans) {
    std::sort(Spans.begin(), Spans.end());
    size_t out = 0;
    for (const TPngWriter::TSpan& s : Spans) {
        if (out > 0 && s.first <= Spans[out - 1].second)
            Spans[out - 1].second = std::max(Spans[out - 1].second, s.second);
        else
            Spans[out++] = s;
    }
    Spans.resize(out);
}

} // namespace

TPictureExport::TPictureExport(QWidget* Corner, TBaseHeader* HdrH, TBaseHeader* HdrV, TRouter* R)
    : fCorner(Corner), fHdrH(HdrH), fHdrV(HdrV), fR(R) {}

QSize TPictureExport::Size() const {
    return QSize(2 * Margin + fHdrV->width() + fHdrH->width(), 2 * Margin + fHdrH->height() + fHdrV->height());
}

void TPictureExport::Write(const QString& FileName, double Scale) const {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("png"))
        WritePng(FileName, Scale);
    else if (ext == QLatin1String("pdf"))
        WritePdf(FileName);
    else
        throw Exception(QStringLiteral("Export Picture: \"%1\" is neither a PNG nor a PDF file name.")
                            .arg(QDir::toNativeSeparators(FileName)));
}

void TPictureExport::PaintArea(QPainter& P, const QRect& Area, TMatrix& Grid) const {
    const int left = Margin + fHdrV->width(), top = Margin + fHdrH->height();
    const std::pair<QWidget*, QPoint> parts[] = {
        {fCorner, QPoint(Margin, Margin)}, {fHdrH, QPoint(left, Margin)}, {fHdrV, QPoint(Margin, top)}};
    for (const auto& [w, at] : parts) {
        // The corner may be larger than the header below it (the window's minimum sizes).
        const QRect own = w == fCorner ? QRect(QPoint(), QSize(fHdrV->width(), fHdrH->height())) : w->rect();
        const QRect src = Area.translated(-at).intersected(own);
        if (!src.isEmpty()) w->render(&P, at + src.topLeft(), QRegion(src), QWidget::DrawChildren);
    }
    const QRect grid(left, top, fHdrH->width(), fHdrV->height());
    const QRect dirty = Area.intersected(grid);
    if (dirty.isEmpty()) return;
    P.save();
    P.translate(left, top);
    Grid.EvPainting(P, QRectF(0, 0, grid.width(), grid.height()), QRectF(dirty.translated(-left, -top)));
    P.restore();
}

QImage TPictureExport::Render(double Scale) const {
    const QSize logical = Size();
    QImage img(std::max(1, static_cast<int>(std::ceil(logical.width() * Scale))),
               std::max(1, static_cast<int>(std::ceil(logical.height() * Scale))), QImage::Format_RGB32);
    TMatrix grid;
    grid.Init(fHdrH, fHdrV, fR);
    RenderRows(img, 0, Scale, grid);
    return img;
}

void TPictureExport::RenderRows(QImage& Img, int Y0, double Scale, TMatrix& Grid) const {
    Img.fill(Qt::white);
    QPainter p(&Img);
    p.translate(0, -Y0);
    p.scale(Scale, Scale);
    const QRectF area = QRectF(0, Y0, Img.width(), Img.height()).adjusted(-1, -1, 1, 1);
    PaintArea(p, QRectF(area.topLeft() / Scale, area.size() / Scale).toAlignedRect(), Grid);
}

void TPictureExport::WritePng(const QString& FileName, double Scale) const {
    const QSize logical = Size();
    const int w = std::max(1, static_cast<int>(std::ceil(logical.width() * Scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(logical.height() * Scale)));
    // The grid apart from the window's: unscrolled and without the current cell's stripes.
    TMatrix grid;
    grid.Init(fHdrH, fHdrV, fR);

    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) FailWrite(FileName, out.errorString());
    TPngWriter png(out, w, h);
    std::vector<uchar> row(3 * static_cast<size_t>(w), 0xff);
    const int stripRows = static_cast<int>(std::clamp<qsizetype>(StripBytes / (qsizetype(w) * 4), 1, h));
    // Rows painted whole, strip by strip.
    auto painted = [&](int From, int To) {
        QImage strip;
        for (int y0 = From; y0 < To && out.error() == QFileDevice::NoError; y0 += stripRows) {
            const int n = std::min(stripRows, To - y0);
            if (strip.height() != n) strip = QImage(w, n, QImage::Format_RGB32);
            RenderRows(strip, y0, Scale, grid);
            for (int y = 0; y < n; ++y) {
                ToRgb(strip.constScanLine(y), w, row.data());
                png.AddRow(row.data());
            }
        }
    };

    // Between the rows above and below it, the grid's rows are made rather than painted, when
    // it lies on whole pixels; left of it the vertical header is painted in narrow strips.
    const QRectF gridF(QPointF(Margin + fHdrV->width(), Margin + fHdrH->height()) * Scale,
                       QSizeF(fHdrH->width(), fHdrV->height()) * Scale);
    auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    const QRect g = gridF.toAlignedRect();
    if (!(whole(gridF.left()) && whole(gridF.top()) && whole(gridF.right()) && whole(gridF.bottom())) || g.isEmpty() ||
        g.right() >= w || g.bottom() >= h) {
        painted(0, h);
    } else {
        painted(0, g.top());
        WriteGridRows(png, out, g, Scale, grid);
        painted(g.bottom() + 1, h);
    }
    if (out.error() == QFileDevice::NoError) png.Finish();
    Commit(out, FileName);
}

// The rows of the grid: the grid's pixels made by the raster, the vertical header left of it
// painted in narrow strips, the margin right of it white.
void TPictureExport::WriteGridRows(TPngWriter& Png, const QFileDevice& Out, const QRect& Grid, double Scale,
                                   TMatrix& M) const {
    TGridRaster raster(M, QSizeF(fHdrH->width(), fHdrV->height()), Scale, Grid.size());
    const int w = Png.Width();
    std::vector<uchar> row(3 * static_cast<size_t>(w), 0xff);
    const int leftRows = static_cast<int>(std::clamp<qsizetype>(StripBytes / (qsizetype(Grid.left()) * 4), 1, Grid.height()));
    QImage left;
    std::vector<TPngWriter::TSpan> spans;
    for (int y = Grid.top(); y <= Grid.bottom() && Out.error() == QFileDevice::NoError; ++y) {
        const int k = (y - Grid.top()) % leftRows;
        if (k == 0) {
            const int n = std::min(leftRows, Grid.bottom() + 1 - y);
            if (left.height() != n) left = QImage(Grid.left(), n, QImage::Format_RGB32);
            RenderRows(left, y, Scale, M);
        }
        ToRgb(left.constScanLine(k), Grid.left(), row.data());
        spans.clear();
        spans.emplace_back(0, y == Grid.top() ? w : Grid.left());
        raster.Next(y - Grid.top(), row.data() + 3 * static_cast<size_t>(Grid.left()), spans, Grid.left());
        Normalize(spans);
        Png.AddRow(row.data(), spans);
    }
}

int TPictureExport::PdfPageCount() const {
    const QSize s = Size();
    const QRect page = PdfPage(s).paintRectPixels(PdfDpi);
    return ((s.width() + page.width() - 1) / page.width()) * ((s.height() + page.height() - 1) / page.height());
}

void TPictureExport::WritePdf(const QString& FileName) const {
    const QSize s = Size();
    const QPageLayout layout = PdfPage(s);
    const QRect page = layout.paintRectPixels(PdfDpi);
    TMatrix grid;
    grid.Init(fHdrH, fHdrV, fR);

    // Written beside the target first: a failed export leaves an existing file as it was.
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) FailWrite(FileName, out.errorString());
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(PdfDpi);
        pdf.setPageLayout(layout);
        pdf.setCreator(QStringLiteral("Tarvo Routing Matrix"));
        pdf.setTitle(QFileInfo(FileName).completeBaseName());
        QPainter p;
        if (!p.begin(&pdf)) FailWrite(FileName, QStringLiteral("The PDF cannot be started."));
        bool first = true;
        for (int y = 0; y < s.height(); y += page.height()) {
            for (int x = 0; x < s.width(); x += page.width()) {
                if (!first) pdf.newPage();
                first = false;
                const QRect tile(x, y, page.width(), page.height());
                p.save();
                p.setClipRect(QRect(QPoint(), page.size()));
                p.translate(-x, -y);
                PaintArea(p, tile, grid);
                p.restore();
            }
        }
        p.end();
    }
    Commit(out, FileName);
}
