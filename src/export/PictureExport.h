// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole tree as a picture: the corner, both headers and the grid, the scrolled-away parts
// included, laid out as the window shows them unscrolled. PNG or PDF by the file name's
// extension. The headers are painted as the widgets they are, the grid through its painting
// interface.

#include <QPicture>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "matrix/GridPainting.h"

class TSafeFile;
class QImage;
class QPainter;
class QWidget;
class TPngWriter;

class TPictureExport {
public:
    // Corner: the panel left of the horizontal header (its labels name the two edges). Grid: the
    // grid between both headers, as long as they are, unscrolled.
    TPictureExport(QWidget* Corner, QWidget* HdrH, QWidget* HdrV, IGridPainting& Grid);

    // Size of the picture in logical units, and in pixels at Scale pixels per unit.
    QSize Size() const;
    QSize PixelSize(double Scale) const;
    // What the rows (Vertical) or columns of the grid between From and To (grid coordinates)
    // are called on a page's label, e.g. "Sources 1-120".
    using TSpanName = std::function<QString(Qt::Orientation Along, int From, int To)>;
    void SetSpanNames(TSpanName Names) { fSpanName = std::move(Names); }
    // Where the grid's columns and rows end (grid coordinates, ascending): PDF pages are cut there.
    void SetCellEdges(std::vector<int> Columns, std::vector<int> Rows) {
        fColumnEdges = std::move(Columns);
        fRowEdges = std::move(Rows);
    }

    // PNG: Scale pixels per logical unit. PDF: the picture at its screen size over A4 pages, row
    // by row: the grid in parts, each page with the headers of its part, the corner and a label
    // that names its rows and columns. Raises on an unknown extension or a failed write.
    void Write(const QString& FileName, double Scale = 1) const;
    // The whole picture painted into one image (Scale pixels per logical unit): for pictures
    // small enough to hold.
    QImage Render(double Scale = 1) const;
    // Pages the PDF of this picture has.
    int PdfPageCount() const;

    static constexpr int Margin = 8;
    // How far the grid's last outlines may reach past the headers' ends (less than Margin).
    static constexpr int GridOverhang = 2;

private:
    // Paints the part Area (picture coordinates) of the picture; the painter maps picture
    // coordinates already.
    void PaintArea(QPainter& P, const QRect& Area) const;
    // Paints the picture from (X0, Y0) (pixels) into Img, as far as it reaches.
    void RenderRows(QImage& Img, int X0, int Y0, double Scale) const;
    void WritePng(const QString& FileName, double Scale) const;
    void WriteGridRows(TPngWriter& Png, const TSafeFile& Out, const QRectF& GridAt, const QRect& Made,
                       double Scale) const;
    void WritePdf(const QString& FileName) const;
    // The parts of the grid (grid coordinates) the pages show, in page order, for a page of
    // Page pixels; Titled false: the headers leave too little room, and the pages tile the
    // whole picture (picture coordinates) instead.
    std::vector<QRect> PdfTiles(const QSize& Page, bool& Titled) const;
    // The headers' parts recorded for the pages so far, by their place along the header.
    struct TPdfParts {
        std::map<std::pair<int, int>, QPicture> H, V;
    };
    void PaintTitledPage(QPainter& P, const QRect& Tile, const QString& Label, TPdfParts& Parts) const;
    QString PageLabel(const QRect& Tile) const;

    QWidget* fCorner;
    QWidget* fHdrH;
    QWidget* fHdrV;
    IGridPainting& fGrid;
    TSpanName fSpanName;
    std::vector<int> fColumnEdges, fRowEdges;
};

// Spans [from, to) of at most Body that cover 0 to Length, each ending at the last of Edges
// (ascending) in its reach, so that a page cuts between cells; a cell longer than Body is cut.
std::vector<std::pair<int, int>> PageSpans(int Length, int Body, const std::vector<int>& Edges);
