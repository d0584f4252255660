// SPDX-License-Identifier: GPL-3.0-or-later
// Routing with the keyboard: the keys move the current cell and route through the same route
// modes as the pointer, so every action is one undo step under the same rules.

#include "Matrix.h"
#include "MatrixAccessible.h"
#include "headers/Headers.h"

#include <QFocusEvent>
#include <algorithm>

std::array<TMatrix::THdrNodeInfo*, 2> TMatrix::CurrentCell() const {
    return {fNodes[dimH]->Ncurr(), fNodes[dimV]->Ncurr()};
}

bool TMatrix::SetCurrentCell(int32_t IdxH, int32_t IdxV) {
    const TA11yScope a11y(*this);
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    if (NH.Count() == 0 || NV.Count() == 0) return false;
    NH.Nnext = NH.L[static_cast<size_t>(std::clamp(IdxH, 0, NH.Count() - 1))].get();
    NV.Nnext = NV.L[static_cast<size_t>(std::clamp(IdxV, 0, NV.Count() - 1))].get();
    Nnext_ok = true;
    // The pointer's next move counts as a change of cell, wherever it is.
    NH.Nlast = &NoHit;
    NV.Nlast = &NoHit;
    TrackNext(Qt::NoModifier);
    RememberKeyCell();
    return true;
}

void TMatrix::RememberKeyCell() {
    fKeys.bOwns = true;
    for (TDimension d : {dimH, dimV}) {
        const THdrNodeInfo* c = fNodes[d]->Ncurr();
        fKeys.Cell[d] = c ? c->Node : nullptr;
    }
}

// Index of N in the node list, or of what shows it now: its first visible channel once its
// group opened, its group once that closed. -1 when nothing does.
int32_t TMatrix::VisibleIdx(TDimension Dim, const THdrNode* N) const {
    if (!N) return -1;
    const TNodesInfo& L = *fNodes[Dim];
    const auto find = [&L](const THdrNode* X) {
        for (const auto& I : L.L)
            if (I->Node == X) return I->Idx;
        return int32_t(-1);
    };
    int32_t k = find(N);
    if (k < 0 && N->HasSubs()) k = find(N->FirstVisible());
    for (const THdrNode* p = N->Parent(); k < 0 && p; p = p->Parent())
        k = find(p);
    return k;
}

void TMatrix::ShowCurrentCell() {
    const auto c = CurrentCell();
    if (!fNtfyShowCell || !c[dimH] || !c[dimV]) return;
    // The window scrolls, which rebuilds the node lists: c is not used afterwards.
    const TShowCellEvent h = fNtfyShowCell;
    h(CellRect(c[dimH], c[dimV]));
}

void TMatrix::KeyMove(int32_t dH, int32_t dV, bool bAbsH, bool bAbsV) {
    const auto c = CurrentCell();
    int32_t h = 0, v = 0;
    if (c[dimH] && c[dimV]) {
        h = bAbsH ? dH : c[dimH]->Idx + dH;
        v = bAbsV ? dV : c[dimV]->Idx + dV;
    } else {
        // No cell shown (the pointer left): the keys' last one comes back, or the first.
        h = std::max(VisibleIdx(dimH, fKeys.Cell[dimH]), 0);
        v = std::max(VisibleIdx(dimV, fKeys.Cell[dimV]), 0);
    }
    if (SetCurrentCell(h, v)) ShowCurrentCell();
}

// Rows that make a screen from the current one, in direction Dir (at least one).
int32_t TMatrix::PageRows(int32_t Dir) const {
    const TNodesInfo& NV = *fNodes[dimV];
    const THdrNodeInfo* c = NV.Ncurr();
    if (!c) return Dir;
    const auto h = static_cast<float>(height());
    int32_t k = c->Idx;
    if (Dir > 0) {
        while (NV.Valid(k + 1) && NV.L[k + 1]->Pos + NV.L[k + 1]->Size - c->Pos <= h)
            ++k;
    } else {
        while (NV.Valid(k - 1) && c->Pos + c->Size - NV.L[k - 1]->Pos <= h)
            --k;
    }
    return k == c->Idx ? Dir : k - c->Idx;
}

bool TMatrix::KeyRouteAt(int32_t IdxH, int32_t IdxV, TRouteMode Mode) {
    const TA11yScope a11y(*this);
    if (RouteModeRuns() || (Mode != rmSet && Mode != rmRemove) || !SetCurrentCell(IdxH, IdxV)) return false;
    ShowCurrentCell();
    KeyRoute(Mode);
    return true;
}

void TMatrix::KeyRoute(TRouteMode Mode) {
    const auto c = CurrentCell();
    if (!c[dimH] || !c[dimV]) return KeyMove(0, 0, false, false);
    RememberKeyCell();
    // A press and release on the cell: one undo block.
    SetRouteMode(Mode);
    if (RouteModeRuns()) SetRouteMode(rmNone);
}

// The line's far end follows the arrows as the pointer would; it ends at the target or short
// of it, by the rules of a drag.
void TMatrix::KeyLineTo(int32_t IdxH, int32_t IdxV) {
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    NH.Nnext = NH.L[static_cast<size_t>(std::clamp(IdxH, 0, NH.Count() - 1))].get();
    NV.Nnext = NV.L[static_cast<size_t>(std::clamp(IdxV, 0, NV.Count() - 1))].get();
    Nnext_ok = true;
    NH.Nlast = &NoHit;
    NV.Nlast = &NoHit;
    fKeys.Target[dimH] = NH.Nnext->Node;
    fKeys.Target[dimV] = NV.Nnext->Node;
    TrackNext(Qt::NoModifier);
    RememberKeyCell();
}

void TMatrix::KeyExtendLine(int32_t dH, int32_t dV) {
    if (!RouteModeRuns()) {
        const auto c = CurrentCell();
        if (!c[dimH] || !c[dimV]) return KeyMove(0, 0, false, false);
        RememberKeyCell();
        SetRouteMode(rmSet);
        if (fRouteMode != rmSetPreview) return;
        fKeys.bLine = true;
        for (TDimension d : {dimH, dimV})
            fKeys.Start[d] = fKeys.Target[d] = c[d]->Node;
    }
    KeyLineTo(VisibleIdx(dimH, fKeys.Target[dimH]) + dH, VisibleIdx(dimV, fKeys.Target[dimV]) + dV);
    ShowCurrentCell();
}

void TMatrix::MapKeyNodes(const std::function<const THdrNode*(const THdrNode*)>& Map) {
    for (const THdrNode** n : {&fKeys.Cell[0], &fKeys.Cell[1], &fKeys.Start[0], &fKeys.Start[1],
                               &fKeys.Target[0], &fKeys.Target[1]})
        *n = *n ? Map(*n) : nullptr;
    if (!fKeys.Cell[dimH] || !fKeys.Cell[dimV]) fKeys.bOwns = false;
    if (!fKeys.Start[dimH] || !fKeys.Start[dimV] || !fKeys.Target[dimH] || !fKeys.Target[dimV])
        fKeys.bLine = false;
}

void TMatrix::RestoreKeys(const TKeyState& Keys) {
    fKeys = Keys;
    fKeys.bLine = false;
    const int32_t h = VisibleIdx(dimH, Keys.bLine ? Keys.Start[dimH] : Keys.Cell[dimH]);
    const int32_t v = VisibleIdx(dimV, Keys.bLine ? Keys.Start[dimV] : Keys.Cell[dimV]);
    if (h < 0 || v < 0 || !SetCurrentCell(h, v)) return;
    if (!Keys.bLine) return;
    // The rebuild cancelled the line's preview: it starts again from the same cell.
    SetRouteMode(rmSet);
    if (fRouteMode != rmSetPreview) return;
    fKeys.bLine = true;
    for (TDimension d : {dimH, dimV})
        fKeys.Start[d] = fNodes[d]->Ncurr()->Node;
    KeyLineTo(VisibleIdx(dimH, Keys.Target[dimH]), VisibleIdx(dimV, Keys.Target[dimV]));
}

// Collapsing closes the group holding the current column (row); expanding opens the current
// column (row) when it is a closed group. Both as a click on the group's title button.
void TMatrix::KeyToggleGroup(TDimension Dim, bool bExpand) {
    const THdrNodeInfo* c = fNodes[Dim]->Ncurr();
    if (!c) return KeyMove(0, 0, false, false);
    const THdrNode* n = c->Node;
    const THdrNode* g = bExpand ? (n->HasSubs() ? n : nullptr) : n->Parent();
    if (!g || !g->Parent()) return; // the header's own node is no group
    auto* sub = qobject_cast<TSubHeader*>(g->Data.C);
    if (!sub || !sub->btnExp || !sub->btnExp->OnClick || sub->Expanded() == bExpand) return;
    RememberKeyCell();
    const auto click = sub->btnExp->OnClick;
    click(sub->btnExp);
    ShowCurrentCell();
}

namespace {

struct TArrow {
    int Key;
    int32_t dH, dV;
};

const TArrow* ArrowOf(int Key) {
    static constexpr TArrow arrows[] = {
        {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
    for (const TArrow& a : arrows)
        if (a.Key == Key) return &a;
    return nullptr;
}

// The keys that move or route: while a key line runs they wait, and are not passed on either.
bool MovesOrRoutes(int Key) {
    return ArrowOf(Key) || Key == Qt::Key_Space || Key == Qt::Key_Delete || Key == Qt::Key_Home ||
           Key == Qt::Key_End || Key == Qt::Key_PageUp || Key == Qt::Key_PageDown;
}

} // namespace

bool TMatrix::EvKeyNav(int Key, Qt::KeyboardModifiers Shift) {
    if (!R || !H || !V || (Shift & (Qt::AltModifier | Qt::MetaModifier))) return false;
    if (KeyLineRuns()) return EvKeyInLine(Key, Shift);
    // A line drawn with the pointer: only Escape, as ever.
    if (RouteModeRuns()) return false;
    if (const TArrow* a = ArrowOf(Key)) return EvKeyArrow(a->dH, a->dV, Shift);
    if (Shift & Qt::ShiftModifier) return false;
    return EvKeyJumpOrRoute(Key, Shift & Qt::ControlModifier);
}

bool TMatrix::EvKeyInLine(int Key, Qt::KeyboardModifiers Shift) {
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && !ctrl && !shift) {
        fKeys.bLine = false;
        SetRouteMode(rmNone);
        return true;
    }
    if (Key == Qt::Key_Escape) {
        fKeys.bLine = false;
        SetRouteMode(rmCancel);
        return true;
    }
    const TArrow* a = ArrowOf(Key);
    if (a && shift && !ctrl) KeyExtendLine(a->dH, a->dV);
    // Other moves wait until the line is committed or cancelled.
    return MovesOrRoutes(Key);
}

bool TMatrix::EvKeyArrow(int32_t dH, int32_t dV, Qt::KeyboardModifiers Shift) {
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    if (ctrl && shift) return false;
    if (ctrl)
        KeyToggleGroup(dH != 0 ? dimH : dimV, dH > 0 || dV > 0);
    else if (shift)
        KeyExtendLine(dH, dV);
    else
        KeyMove(dH, dV, false, false);
    return true;
}

bool TMatrix::EvKeyJumpOrRoute(int Key, bool bCtrl) {
    const int32_t lastH = fNodes[dimH]->Count() - 1, lastV = fNodes[dimV]->Count() - 1;
    switch (Key) {
    case Qt::Key_Home:
        KeyMove(0, 0, true, bCtrl);
        return true;
    case Qt::Key_End:
        KeyMove(lastH, bCtrl ? lastV : 0, true, bCtrl);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (bCtrl) return false;
        KeyMove(0, PageRows(Key == Qt::Key_PageUp ? -1 : 1), false, false);
        return true;
    case Qt::Key_Space:
        if (bCtrl) return false;
        KeyRoute(rmSet);
        return true;
    case Qt::Key_Delete:
        if (bCtrl) return false;
        KeyRoute(rmRemove);
        return true;
    default:
        return false;
    }
}

void TMatrix::focusInEvent(QFocusEvent* e) {
    // Reached with Tab: the keys go on where they left off (or at the first cell).
    const bool tab = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    const auto c = CurrentCell();
    if (tab && R && (!c[dimH] || !c[dimV])) KeyMove(0, 0, false, false);
    QWidget::focusInEvent(e);
    TMatrixAccess::FocusIn(*this);
}

void TMatrix::focusOutEvent(QFocusEvent* e) {
    const TA11yScope a11y(*this);
    // A line drawn with the keys needs them: it ends when they go elsewhere.
    if (KeyLineRuns()) {
        fKeys.bLine = false;
        SetRouteMode(rmCancel);
    }
    QWidget::focusOutEvent(e);
}
