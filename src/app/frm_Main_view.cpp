#include "frm_Main.h"

#include "CellHighlight.h"
#include "EventHook.h"
#include "Matrix.h"

#include <QHelpEvent>
#include <QToolTip>

namespace {

// The node whose extent holds P, or null (the lists are in screen order).
const TMatrix::THdrNodeInfo* NodeAt(const TMatrix::TNodesInfo& N, float P) {
    const auto it = std::partition_point(N.L.begin(), N.L.end(),
                                         [P](const auto& I) { return I->MyScreenRange(P) > 0; });
    return it != N.L.end() && (*it)->MyScreenRange(P) == 0 ? it->get() : nullptr;
}

QString KindWords(TMatrix::TDotKind K) {
    switch (K & 3) {
    case TMatrix::dkDOT:
    case TMatrix::dkLINE: return QStringLiteral("routed");
    case TMatrix::dkCIRCLE: return QStringLiteral("partly routed");
    default: return QStringLiteral("not routed");
    }
}

} // namespace

QString TfrmMain::CellToolTip(QPointF P) const {
    if (!M) return QString();
    const auto* h = NodeAt(M->Nodes(dimH), static_cast<float>(P.x()));
    const auto* v = NodeAt(M->Nodes(dimV), static_cast<float>(P.y()));
    if (!h || !v) return QString();
    const auto* dest = M->DimRD() == dimH ? h : v;
    const auto* src = M->DimRD() == dimH ? v : h;
    const QString text = RouteText(dest->Node, src->Node);
    if (text.isEmpty()) return text;
    return text + QLatin1Char('\n') + KindWords(M->GetDot(dest->Idx, src->Idx));
}

void TfrmMain::CurrentCellChanged() {
    if (Highlight) Highlight->Sync();
}

void TfrmMain::DetachViewAids() { Highlight.reset(); }

void TfrmMain::AttachViewAids() {
    Highlight = std::make_unique<TCellHighlight>(*M);
    // The hook goes with the matrix.
    TEventHook::Install(M, {M}, [this](QObject*, QEvent* E) {
        // A release may commit a route: the feeding sources follow once the matrix has it.
        if (E->type() == QEvent::MouseButtonRelease)
            QMetaObject::invokeMethod(
                this, [this] { RunGuarded(this, [this] { CurrentCellChanged(); }); }, Qt::QueuedConnection);
        if (E->type() != QEvent::ToolTip || !M) return false;
        auto* he = static_cast<QHelpEvent*>(E);
        const QString tip = M->RouteMode() == rmNone ? CellToolTip(he->pos()) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // Bound to the cell, so the tip goes when the pointer moves on to the next one.
        const auto* h = NodeAt(M->Nodes(dimH), static_cast<float>(he->pos().x()));
        const auto* v = NodeAt(M->Nodes(dimV), static_cast<float>(he->pos().y()));
        QToolTip::showText(he->globalPos(), tip, M, M->CellRect(h, v).toAlignedRect());
        return true;
    });
}
