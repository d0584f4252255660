// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "Dialogs.h"
#include "ExportFilters.h"
#include "config/SafeFile.h"
#include "export/PaperPalette.h"
#include "export/PictureExport.h"
#include "headers/Headers.h"
#include "headers/ViewColors.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"
#include "routing/RoutingTable.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

// Both exports share one folder, kept in the view file: a studio's sheet and its table usually
// go to the same place.

namespace {

// The places, counted from 1, of the nodes whose middles lie in [From, To): "Edge 3-7".
QString SpanName(const TMatrix::TNodesInfo& Nodes, const QString& Edge, int From, int To) {
    int first = 0, last = 0;
    for (int i = 0; i < Nodes.Count(); ++i) {
        const auto& n = *Nodes.L[static_cast<size_t>(i)];
        const float mid = n.Pos + n.Size / 2;
        if (mid < static_cast<float>(From) || mid >= static_cast<float>(To)) continue;
        if (first == 0) first = i + 1;
        last = i + 1;
    }
    if (first == 0) return Edge;
    return first == last ? QStringLiteral("%1 %2").arg(Edge).arg(first)
                         : QStringLiteral("%1 %2-%3").arg(Edge).arg(first).arg(last);
}

std::vector<int> CellEdges(const TMatrix::TNodesInfo& Nodes) {
    std::vector<int> edges;
    for (const auto& n : Nodes.L)
        edges.push_back(static_cast<int>(std::lround(n->Pos + n->Size)));
    std::sort(edges.begin(), edges.end());
    return edges;
}

// The picture has room the window's buttons keep to themselves: collapsed captions run on.
struct TRunOn {
    TBaseHeader* H;
    explicit TRunOn(TBaseHeader* Hdr) : H(Hdr) { H->RunOnCaptions(true); }
    ~TRunOn() { H->RunOnCaptions(false); }
    TRunOn(const TRunOn&) = delete;
    TRunOn& operator=(const TRunOn&) = delete;
};

} // namespace

// Both exports ask in one folder, which follows the last answer.
QString TfrmMain::AskExportFile(const QString& Title, const QString& Suffix, const QString& Filter) {
    if (fExportDir.isEmpty()) fExportDir = UserPath;
    QString file = Dialogs().SaveFile(this, {Title, Suffix, Filter, fExportDir, fdSaveFlags});
    if (!file.isEmpty()) fExportDir = QFileInfo(file).absolutePath();
    return file;
}

void TfrmMain::actExportPictureExecute() {
    const QString file =
        AskExportFile(QStringLiteral("Export Picture"), QStringLiteral("png"), ExportFilters::Picture);
    if (file.isEmpty()) return;
    if (!View.HdrH || !View.HdrV || !View.R) return;
    // A line still being drawn is no part of the routing.
    if (View.M && View.M->RouteMode() != rmNone) View.M->SetRouteMode(rmCancel);
    // The grid apart from the window's: unscrolled and without the current cell's stripes.
    TMatrix grid;
    grid.Init(View.HdrH, View.HdrV, View.R.get());
    TPictureExport picture(pnLeftTop, View.HdrH, View.HdrV, grid);
    // A page names its rows and columns by their places along each edge, counted from 1.
    picture.SetSpanNames([&](Qt::Orientation Along, int From, int To) {
        return SpanName(grid.Nodes(Along == Qt::Horizontal ? dimH : dimV),
                        Along == Qt::Horizontal ? secHorizontal : secVertical, From, To);
    });
    picture.SetCellEdges(CellEdges(grid.Nodes(dimH)), CellEdges(grid.Nodes(dimV)));
    const TPaperPalette paper({pnLeftTop, View.HdrH, View.HdrV, &grid}, BackdropBrush);
    const TRunOn runOnV(View.HdrV);
    picture.Write(file, devicePixelRatioF());
    ShowStatus(stInfo, QStringLiteral("Picture exported successfully."), nullptr);
}

void TfrmMain::actExportTableExecute() {
    const QString file =
        AskExportFile(QStringLiteral("Export Routing Table"), QStringLiteral("csv"), ExportFilters::Table);
    if (file.isEmpty()) return;
    if (!View.R) return;
    const TBaseHeader* dest = secHorizontal == SecDestinations ? View.HdrH : View.HdrV;
    const TBaseHeader* src = secHorizontal == SecDestinations ? View.HdrV : View.HdrH;
    WriteFileAtomic(file, RoutingTableCsv(dest->Node(), src->Node(), *View.R));
    ShowStatus(stInfo, QStringLiteral("Routing table exported successfully."), nullptr);
}
