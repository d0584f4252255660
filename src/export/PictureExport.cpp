// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureExport.h"

#include "PngWriter.h"
#include "config/SafeFile.h"
#include "config/SysUtils.h"
#include "headers/ShownPart.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Image rows rendered at a time: a picture of the largest layout is far too big to hold whole.
constexpr qsizetype StripBytes = qsizetype{32} * 1024 * 1024;

// The page the PDF tiles: A4 at screen resolution, so a logical unit keeps its size on paper.
constexpr int PdfDpi = 96;

QPageLayout PdfPage(const QSize& Picture) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       Picture.width() > Picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// Rows of a strip of Width pixels held at a time.
int StripRows(int Width, int Most) {
    return static_cast<int>(std::clamp<qsizetype>(StripBytes / (qsizetype(Width) * 4), 1, Most));
}

// A pixel as the PNG's 3-byte RGB, and back.
void PutRgb(QRgb C, uchar* Out) {
    Out[0] = static_cast<uchar>(qRed(C));
    Out[1] = static_cast<uchar>(qGreen(C));
    Out[2] = static_cast<uchar>(qBlue(C));
}
QRgb GetRgb(const uchar* In) {
    return qRgb(In[0], In[1], In[2]);
}

// One row of RGB32 pixels as 3-byte RGB.
void ToRgb(const uchar* Line, int N, uchar* Out) {
    const auto* px = reinterpret_cast<const QRgb*>(Line);
    for (int x = 0; x < N; ++x, Out += 3)
        PutRgb(px[x], Out);
}

// Sets up a painter as the picture's painting does for the grid, with Offset (pixels) at the
// device's origin: the same steps in the same order give the same rounding.
struct TGridPlace {
    QPointF GridAt; // the grid's top left in the picture (logical)
    double Scale;
    void Apply(QPainter& P, QPoint Offset) const {
        P.translate(-Offset);
        P.scale(Scale, Scale);
        P.translate(GridAt);
    }
};

// Which device pixels along one axis a set of lines covers, each line given by its logical
// extent [first, second) along that axis (grid coordinates), filled as the outlines are: without
// antialiasing, where a rectangle's pixels along one axis do not depend on the other.
std::vector<uint8_t> Coverage(const std::vector<std::pair<int, int>>& Extents, const TGridPlace& Place,
                              QPoint Offset, int Length, bool Rows) {
    constexpr int Far = 1 << 20; // across: reaches over every pixel of the one-pixel image
    QImage img(Rows ? 1 : Length, Rows ? Length : 1, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        Place.Apply(p, Offset);
        for (const auto& [from, to] : Extents)
            p.fillRect(Rows ? QRect(-Far, from, 2 * Far, to - from) : QRect(from, -Far, to - from, 2 * Far),
                       Qt::white);
    }
    std::vector<uint8_t> cover(static_cast<size_t>(Length));
    for (int i = 0; i < Length; ++i)
        cover[static_cast<size_t>(i)] = img.pixel(Rows ? 0 : i, Rows ? i : 0) == qRgb(255, 255, 255) ? 1 : 0;
    return cover;
}

// The grid's pixel rows made without painting every one: white with the outlines is one of four
// rows (vertical lines or not, a horizontal line or not), and the cells that show a dot are
// painted apart and pasted over it. Pixel for pixel what painting gives, in Pixels (picture
// pixels): a part of the grid that only the grid paints.
class TGridRaster {
public:
    TGridRaster(IGridPainting& Grid, const QRectF& Logical, double Scale, const QRect& Pixels)
        : fGrid(Grid), fArea(QPointF(), Logical.size()), fPlace{Logical.topLeft(), Scale},
          fOrigin(Pixels.topLeft()), fSize(Pixels.size()) {
        const IGridPainting::TOutlineAxis v = Grid.Outlines(fArea, true), h = Grid.Outlines(fArea, false);
        auto spans = [](const IGridPainting::TOutlineAxis& A) {
            std::vector<std::pair<int, int>> e;
            for (const auto& [from, to] : A.Runs)
                e.emplace_back(from, to + 1);
            return e;
        };
        auto lines = [](const IGridPainting::TOutlineAxis& A) {
            std::vector<std::pair<int, int>> e;
            for (const int at : A.Edges)
                e.emplace_back(at, at + 1);
            return e;
        };
        const std::vector<uint8_t> colV = Coverage(lines(v), fPlace, fOrigin, fSize.width(), false);
        const std::vector<uint8_t> colH = Coverage(spans(h), fPlace, fOrigin, fSize.width(), false);
        const std::vector<uint8_t> rowV = Coverage(spans(v), fPlace, fOrigin, fSize.height(), true);
        const std::vector<uint8_t> rowH = Coverage(lines(h), fPlace, fOrigin, fSize.height(), true);
        const QRgb outline = IGridPainting::OutlineColor;
        for (size_t k = 0; k < fTemplates.size(); ++k) {
            std::vector<uchar>& t = fTemplates[k];
            t.resize(3 * static_cast<size_t>(fSize.width()));
            for (size_t x = 0; x < colV.size(); ++x) {
                const bool line = ((k & 1) != 0 && colV[x] != 0) || ((k & 2) != 0 && colH[x] != 0);
                PutRgb(line ? outline : qRgb(255, 255, 255), t.data() + 3 * x);
            }
        }
        fKey.resize(rowV.size());
        for (size_t y = 0; y < rowV.size(); ++y)
            fKey[y] = static_cast<uint8_t>(rowV[y] | rowH[y] << 1);
        QTransform toPixels;
        toPixels.translate(-fOrigin.x(), -fOrigin.y());
        toPixels.scale(Scale, Scale);
        toPixels.translate(Logical.left(), Logical.top());
        for (const QRectF& c : Grid.MarkedCells(fArea))
            if (const QRect px = toPixels.mapRect(c).toAlignedRect().intersected(QRect(QPoint(), fSize));
                !px.isEmpty())
                fCells.push_back({c, px});
        std::stable_sort(fCells.begin(), fCells.end(),
                         [](const TCell& a, const TCell& b) { return a.Px.top() < b.Px.top(); });
    }

    // Grid row Y (each once, from the top): writes into Row (the grid's first pixel) what differs
    // from row Y - 1 and adds those spans, shifted by X0, to Spans.
    void Next(int Y, uchar* Row, std::vector<TPngWriter::TSpan>& Spans, int X0) {
        const uint8_t key = fKey[static_cast<size_t>(Y)];
        const std::vector<uchar>& t = fTemplates[key];
        while (fNextCell < fCells.size() && fCells[fNextCell].Px.top() <= Y)
            fActive.push_back(Paste(fCells[fNextCell++]));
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
            std::memcpy(Row + 3 * static_cast<size_t>(p.Rect.left()),
                        p.Px.data() + n * static_cast<size_t>(Y - p.Rect.top()), n);
            if (!whole) Spans.emplace_back(X0 + p.Rect.left(), X0 + p.Rect.right() + 1);
        }
    }

private:
    struct TCell {
        QRectF Logical; // grid coordinates
        QRect Px;       // its pixels in the part
    };
    struct TPaste {
        QRect Rect;
        std::vector<uchar> Px;
    };

    // A marked cell painted as the whole grid paints it, over the outline rows it lies on.
    TPaste Paste(const TCell& Cell) {
        TPaste p{Cell.Px, {}};
        QImage img(p.Rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            const std::vector<uchar>& t =
                fTemplates[fKey[static_cast<size_t>(p.Rect.top()) + static_cast<size_t>(y)]];
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                line[x] = GetRgb(t.data() + 3 * static_cast<size_t>(p.Rect.left() + x));
        }
        {
            QPainter painter(&img);
            fPlace.Apply(painter, fOrigin + p.Rect.topLeft());
            fGrid.EvPainting(painter, fArea, Cell.Logical);
        }
        const size_t n = 3 * static_cast<size_t>(img.width());
        p.Px.resize(n * static_cast<size_t>(img.height()));
        for (int y = 0; y < img.height(); ++y)
            ToRgb(img.constScanLine(y), img.width(), p.Px.data() + n * static_cast<size_t>(y));
        return p;
    }

    IGridPainting& fGrid;
    QRectF fArea;
    TGridPlace fPlace;
    QPoint fOrigin;
    QSize fSize;
    std::array<std::vector<uchar>, 4> fTemplates;
    std::vector<uint8_t> fKey;
    std::vector<TCell> fCells;
    size_t fNextCell = 0;
    std::vector<TPaste> fActive;
    bool fStarted = false;
};

// The pixels only the grid paints: its pixel area, less two pixels at every edge that falls
// between pixels (the one it shares with its neighbour, and one for the rounding of the clip).
QRect GridOnlyPixels(const QRectF& Grid) {
    auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    auto from = [&](qreal v) { return whole(v) ? qRound(v) : static_cast<int>(std::floor(v)) + 2; };
    auto to = [&](qreal v) { return whole(v) ? qRound(v) : static_cast<int>(std::ceil(v)) - 2; };
    return QRect(QPoint(from(Grid.left()), from(Grid.top())),
                 QPoint(to(Grid.right()) - 1, to(Grid.bottom()) - 1));
}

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

TPictureExport::TPictureExport(QWidget* Corner, QWidget* HdrH, QWidget* HdrV, IGridPainting& Grid)
    : fCorner(Corner), fHdrH(HdrH), fHdrV(HdrV), fGrid(Grid) {}

QSize TPictureExport::Size() const {
    return QSize(2 * Margin + fHdrV->width() + fHdrH->width(),
                 2 * Margin + fHdrH->height() + fHdrV->height());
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

void TPictureExport::PaintArea(QPainter& P, const QRect& Area) const {
    const int left = Margin + fHdrV->width(), top = Margin + fHdrH->height();
    const std::pair<QWidget*, QPoint> parts[] = {
        {fCorner, QPoint(Margin, Margin)}, {fHdrH, QPoint(left, Margin)}, {fHdrV, QPoint(Margin, top)}};
    for (const auto& [w, at] : parts) {
        // The corner may be larger than the header below it (the window's minimum sizes).
        const QRect own = w == fCorner ? QRect(QPoint(), QSize(fHdrV->width(), fHdrH->height())) : w->rect();
        const QRect src = Area.translated(-at).intersected(own);
        if (!src.isEmpty()) w->render(&P, at + src.topLeft(), QRegion(src), QWidget::DrawChildren);
    }
    // The outlines of the last column and row lie just past the headers' ends, in the margin.
    const QRect grid(left, top, fHdrH->width() + GridOverhang, fHdrV->height() + GridOverhang);
    const QRect dirty = Area.intersected(grid);
    if (dirty.isEmpty()) return;
    P.save();
    P.translate(left, top);
    fGrid.EvPainting(P, QRectF(0, 0, grid.width(), grid.height()), QRectF(dirty.translated(-left, -top)));
    P.restore();
}

QSize TPictureExport::PixelSize(double Scale) const {
    const QSize logical = Size();
    return QSize(std::max(1, static_cast<int>(std::ceil(logical.width() * Scale))),
                 std::max(1, static_cast<int>(std::ceil(logical.height() * Scale))));
}

QImage TPictureExport::Render(double Scale) const {
    QImage img(PixelSize(Scale), QImage::Format_RGB32);
    RenderRows(img, 0, 0, Scale);
    return img;
}

void TPictureExport::RenderRows(QImage& Img, int X0, int Y0, double Scale) const {
    Img.fill(Qt::white);
    QPainter p(&Img);
    p.translate(-X0, -Y0);
    p.scale(Scale, Scale);
    const QRectF area = QRectF(X0, Y0, Img.width(), Img.height()).adjusted(-1, -1, 1, 1);
    PaintArea(p, QRectF(area.topLeft() / Scale, area.size() / Scale).toAlignedRect());
}

void TPictureExport::WritePng(const QString& FileName, double Scale) const {
    const QSize px = PixelSize(Scale);
    const int w = px.width(), h = px.height();

    TSafeFile out(FileName);
    TPngWriter png(out.Device(), w, h);
    std::vector<uchar> row(3 * static_cast<size_t>(w), 0xff);
    const int stripRows = StripRows(w, h);
    // Rows painted whole, strip by strip.
    auto painted = [&](int From, int To) {
        QImage strip;
        for (int y0 = From; y0 < To && !out.Failed(); y0 += stripRows) {
            const int n = std::min(stripRows, To - y0);
            if (strip.height() != n) strip = QImage(w, n, QImage::Format_RGB32);
            RenderRows(strip, 0, y0, Scale);
            for (int y = 0; y < n; ++y) {
                ToRgb(strip.constScanLine(y), w, row.data());
                png.AddRow(row.data());
            }
        }
    };

    // Between the rows above and below it, the pixels only the grid paints are made rather than
    // painted; beside them the picture is painted in narrow strips.
    const QRectF gridAt(Margin + fHdrV->width(), Margin + fHdrH->height(), fHdrH->width(), fHdrV->height());
    const QRect made = GridOnlyPixels(QRectF(gridAt.topLeft() * Scale, gridAt.size() * Scale));
    if (made.isEmpty() || made.left() < 1 || made.top() < 0 || made.right() >= w - 1 || made.bottom() >= h) {
        painted(0, h);
    } else {
        painted(0, made.top());
        WriteGridRows(png, out, gridAt, made, Scale);
        painted(made.bottom() + 1, h);
    }
    if (!out.Failed()) png.Finish();
    out.Commit();
}

// The rows through the made part: painted strips left and right of it, a few thousand rows at a
// time.
void TPictureExport::WriteGridRows(TPngWriter& Png, const TSafeFile& Out, const QRectF& GridAt,
                                   const QRect& Made, double Scale) const {
    TGridRaster raster(fGrid, GridAt, Scale, Made);
    const int w = Png.Width();
    struct TSide {
        int X0, Width, Y0 = 0;
        QImage Img;
    };
    TSide sides[] = {{0, Made.left(), 0, QImage()}, {Made.right() + 1, w - Made.right() - 1, 0, QImage()}};
    auto paintedRow = [&](TSide& S, int Y) {
        if (S.Img.isNull() || Y >= S.Y0 + S.Img.height()) {
            const int n = std::min(StripRows(S.Width, Made.height()), Made.bottom() + 1 - Y);
            if (S.Img.height() != n) S.Img = QImage(S.Width, n, QImage::Format_RGB32);
            S.Y0 = Y;
            RenderRows(S.Img, S.X0, Y, Scale);
        }
        return S.Img.constScanLine(Y - S.Y0);
    };
    std::vector<uchar> row(3 * static_cast<size_t>(w), 0xff);
    std::vector<TPngWriter::TSpan> spans;
    for (int y = Made.top(); y <= Made.bottom() && !Out.Failed(); ++y) {
        spans.clear();
        for (TSide& s : sides) {
            ToRgb(paintedRow(s, y), s.Width, row.data() + 3 * static_cast<size_t>(s.X0));
            spans.emplace_back(s.X0, s.X0 + s.Width);
        }
        raster.Next(y - Made.top(), row.data() + 3 * static_cast<size_t>(Made.left()), spans, Made.left());
        Normalize(spans);
        Png.AddRow(row.data(), spans);
    }
}

// The label line above the headers on every page.
constexpr int PdfLabelHeight = 18;

std::vector<QRect> TPictureExport::PdfTiles(const QSize& Page, bool& Titled) const {
    const int cw = fHdrV->width(), ch = fHdrH->height(), gw = fHdrH->width(), gh = fHdrV->height();
    const int bodyW = Page.width() - cw, bodyH = Page.height() - PdfLabelHeight - ch;
    // Headers so deep that a page would show little else are left to the first page.
    Titled = bodyW >= Page.width() / 4 && bodyH >= Page.height() / 4;
    std::vector<QRect> tiles;
    if (!Titled) {
        const QSize s = Size();
        for (int y = 0; y < s.height(); y += Page.height())
            for (int x = 0; x < s.width(); x += Page.width())
                tiles.emplace_back(x, y, Page.width(), Page.height());
        return tiles;
    }
    for (const auto& [y0, y1] : PageSpans(std::max(gh, 1), bodyH, fRowEdges))
        for (const auto& [x0, x1] : PageSpans(std::max(gw, 1), bodyW, fColumnEdges))
            tiles.emplace_back(x0, y0, x1 - x0, y1 - y0);
    return tiles;
}

std::vector<std::pair<int, int>> PageSpans(int Length, int Body, const std::vector<int>& Edges) {
    std::vector<std::pair<int, int>> spans;
    Body = std::max(Body, 1);
    for (int from = 0; from < Length;) {
        int to = std::min(Length, from + Body);
        const auto after = std::upper_bound(Edges.begin(), Edges.end(), to);
        if (to < Length && after != Edges.begin() && *std::prev(after) > from) to = *std::prev(after);
        spans.emplace_back(from, to);
        from = to;
    }
    return spans;
}

int TPictureExport::PdfPageCount() const {
    bool titled = false;
    return static_cast<int>(PdfTiles(PdfPage(Size()).paintRectPixels(PdfDpi).size(), titled).size());
}

QString TPictureExport::PageLabel(const QRect& Tile) const {
    if (!fSpanName) return QString();
    const QString cols = fSpanName(Qt::Horizontal, Tile.left(), Tile.right() + 1);
    const QString rows = fSpanName(Qt::Vertical, Tile.top(), Tile.bottom() + 1);
    if (cols.isEmpty() || rows.isEmpty()) return cols + rows;
    return cols + QStringLiteral(" \u00D7 ") + rows;
}

// Like a spreadsheet's print titles: the corner, the part of each header that belongs to the
// page's part of the grid, and the grid itself, below a label naming its rows and columns.
void TPictureExport::PaintTitledPage(QPainter& P, const QRect& Tile, const QString& Label,
                                     TPdfParts& Parts) const {
    const int cw = fHdrV->width(), ch = fHdrH->height(), top = PdfLabelHeight;
    P.save();
    QFont f = P.font();
    f.setPixelSize(11);
    P.setFont(f);
    P.setPen(Qt::black);
    P.drawText(QRect(0, 0, cw + Tile.width(), PdfLabelHeight), Qt::AlignLeft | Qt::AlignVCenter, Label);
    P.restore();
    fCorner->render(&P, QPoint(0, top), QRegion(0, 0, cw, ch), QWidget::DrawChildren);
    // The headers' captions keep to the page's part, as they keep to the view on screen. Pages in
    // one column share the top header's part, pages in one row the left one's: each part is
    // painted once, as rendering a header walks all of its widgets.
    const std::pair<QWidget*, QRect> parts[] = {{fHdrH, QRect(Tile.x(), 0, Tile.width(), ch)},
                                                {fHdrV, QRect(0, Tile.y(), cw, Tile.height())}};
    for (const auto& [hdr, part] : parts) {
        auto& cache = hdr == fHdrH ? Parts.H : Parts.V;
        const std::pair<int, int> key =
            hdr == fHdrH ? std::pair(part.x(), part.width()) : std::pair(part.y(), part.height());
        auto it = cache.find(key);
        if (it == cache.end()) {
            it = cache.emplace(key, QPicture()).first;
            QPainter rec(&it->second);
            hdr->setProperty(ShownPartProperty, part);
            hdr->render(&rec, QPoint(), QRegion(part), QWidget::DrawChildren);
            hdr->setProperty(ShownPartProperty, QVariant());
        }
        // A recorded picture keeps no clip of the part: a button reaching back beyond the part
        // would cover the corner.
        const QPoint at = hdr == fHdrH ? QPoint(cw, top) : QPoint(0, top + ch);
        P.save();
        P.setClipRect(QRect(at, part.size()));
        P.drawPicture(at, it->second);
        P.restore();
    }
    P.save();
    P.translate(cw - Tile.x(), top + ch - Tile.y());
    P.setClipRect(Tile);
    fGrid.EvPainting(P, QRectF(0, 0, fHdrH->width(), fHdrV->height()), QRectF(Tile));
    P.restore();
}

void TPictureExport::WritePdf(const QString& FileName) const {
    const QSize s = Size();
    const QPageLayout layout = PdfPage(s);
    const QRect page = layout.paintRectPixels(PdfDpi);
    bool titled = false;
    const std::vector<QRect> tiles = PdfTiles(page.size(), titled);

    // Written beside the target first: a failed export leaves an existing file as it was.
    TSafeFile out(FileName);
    {
        QPdfWriter pdf(&out.Device());
        pdf.setResolution(PdfDpi);
        pdf.setPageLayout(layout);
        pdf.setCreator(QStringLiteral("Tarvo Routing Matrix"));
        pdf.setTitle(QFileInfo(FileName).completeBaseName());
        QPainter p;
        if (!p.begin(&pdf))
            throw EFCreateError(CannotCreateText(FileName, QStringLiteral("The PDF cannot be started.")));
        TPdfParts parts;
        bool first = true;
        for (const QRect& tile : tiles) {
            if (!first) pdf.newPage();
            first = false;
            p.save();
            p.setClipRect(QRect(QPoint(), page.size()));
            if (titled) {
                PaintTitledPage(p, tile, PageLabel(tile), parts);
            } else {
                p.translate(-tile.x(), -tile.y());
                PaintArea(p, tile);
            }
            p.restore();
        }
        p.end();
    }
    out.Commit();
}
