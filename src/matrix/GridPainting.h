// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a picture of the grid needs of it, and no more: the outlines as painted, the cells that
// show a mark, and painting a part of it into any painter. The exports depend on this alone,
// not on the matrix widget.

#include <QRectF>
#include <QRgb>
#include <utility>
#include <vector>

class QPainter;

class IGridPainting {
public:
    // The colour of the outlines.
    static constexpr QRgb OutlineColor = 0xFF808080;

    // The outlines of one direction as painted: the pixel spans of the runs of touching rows
    // (Vertical) or columns, and the column (row) edges across them, each edge once. A line runs
    // along each run at each edge.
    struct TOutlineAxis {
        std::vector<std::pair<int, int>> Runs;
        std::vector<int> Edges;
    };
    virtual TOutlineAxis Outlines(const QRectF& ARect, bool Vertical) const = 0;
    // The cells in ARect that show a dot, a ring or a square, in painting order.
    virtual std::vector<QRectF> MarkedCells(const QRectF& ARect) const = 0;
    // Paints the grid laid out over ARect, the cells touching Dirty only.
    virtual void EvPainting(QPainter& Canvas, const QRectF& ARect, const QRectF& Dirty) = 0;

protected:
    IGridPainting() = default;
    IGridPainting(const IGridPainting&) = default;
    IGridPainting& operator=(const IGridPainting&) = default;
    ~IGridPainting() = default;
};
