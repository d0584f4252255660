// SPDX-License-Identifier: GPL-3.0-or-later
#include "Matrix.h"

#include "MatrixAccessible.h"
#include "headers/HeaderChnLabel.h"
#include "headers/Headers.h"
#include "routing/Router.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Above this many changed cells in one row range, one bounding area is repainted instead.
constexpr size_t MaxCellInvalidations = 256;

int32_t Sign(int32_t v) {
    return (v > 0) - (v < 0);
}

bool IsEscape(int Key) {
    return Key == 27 || Key == Qt::Key_Escape;
}

} // namespace

// The part of a marker stripe that reaches over a header, outside the matrix: a sibling of the
// matrix above everything else, filled with the stripe's colour, blind to the mouse.
class TMatrix::TMarkerPart : public QWidget {
public:
    explicit TMarkerPart(QWidget* Parent) : QWidget(Parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(MarkerOpacity);
        p.fillRect(rect(), ViewColors(palette()).Stripe);
    }
};

// ---------------------------------------------------------------------------------------------
// Node infos

int32_t TMatrix::THdrNodeInfo::MyScreenRange(float P) const {
    const float d = P - Pos;
    if (d >= 0 && d < Size) return 0;
    return d < 0 ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Life

TMatrix::TMatrix(QWidget* Parent) : QWidget(Parent) {
    fNodes[dimH] = std::make_unique<TNodesInfo>();
    fNodes[dimV] = std::make_unique<TNodesInfo>();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    TMatrixAccess::Install();
}

TMatrix::TA11yScope::~TA11yScope() {
    if (--fM.fA11yDepth > 0) return;
    const bool force = fM.fA11yForce;
    fM.fA11yForce = false;
    // Telling a reader must not end the operation it reports on.
    try {
        TMatrixAccess::Sync(fM, force);
    } catch (...) {
    }
}

TMatrix::~TMatrix() {
    delete fPartV.data();
    delete fPartH.data();
}

void TMatrix::Init(TBaseHeader* HdrH, TBaseHeader* HdrV, TRouter* Router) {
    const TA11yScope a11y(*this);
    H = HdrH;
    V = HdrV;
    R = Router;
    fDots.SetRouter(R);
    const THdrNode* dest = R && R->DestNodes() ? R->DestNodes()->Root() : nullptr;
    if (dest && H && dest == H->Node()->Root()) {
        dimRD = dimH;
        dimRS = dimV;
    } else if (dest && V && dest == V->Node()->Root()) {
        dimRD = dimV;
        dimRS = dimH;
    } else {
        throw EMatrix(QStringLiteral("No Routing Destination List."));
    }
    fRoutingListener = R->ListenRoutingChanged([this] {
        if (!fOwnEdit) Refresh();
    });
    // Headers built anew may reuse a former node's address: the nodes count as new.
    ++fNodesGen;
    WatchHeaders();
    InitNodes();
}

void TMatrix::FollowHeaders() {
    fFollow = true;
    WatchHeaders();
    // Cells just placed where the headers stand stay as they are: a re-placing would also hand
    // the current cell to a pointer that merely rests over the grid.
    const TGeometryKey now = CurrentGeometry();
    if (now.Ofs == QPointF(fNodes[dimH]->PosOfs, fNodes[dimV]->PosOfs)) fPlaced = now;
    QueueSync();
}

// Every widget between a header and the window can move it: the header in its scroll box, the
// box in the window.
void TMatrix::WatchHeaders() {
    if (!fFollow) return;
    for (QWidget* hdr : {static_cast<QWidget*>(H), static_cast<QWidget*>(V)})
        for (QWidget* w = hdr; w && !w->isWindow(); w = w->parentWidget())
            w->installEventFilter(this);
}

bool TMatrix::eventFilter(QObject* Watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        QueueSync();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, e);
}

void TMatrix::QueueSync() {
    if (!fFollow || fSyncQueued) return;
    fSyncQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fSyncQueued = false;
            SyncGeometry();
        },
        Qt::QueuedConnection);
}

TMatrix::TGeometryKey TMatrix::CurrentGeometry() const {
    TGeometryKey k;
    k.Gen = THdrControl::GeometryGeneration();
    if (!H || !V) return k;
    // Both headers and the grid hang in one window; a header not (or no longer) shown in it
    // keeps the offsets last given.
    const QWidget* win = window();
    const auto ofs = [&](const QWidget* Hdr, const QPointF& Given) {
        if (Hdr->window() != win || Hdr == win) return Given;
        return QPointF(Hdr->mapTo(win, QPoint(0, 0)) - mapTo(win, QPoint(0, 0)));
    };
    const QPointF given(fNodes[dimH]->PosOfs, fNodes[dimV]->PosOfs);
    k.Ofs = QPointF(ofs(H, given).x(), ofs(V, given).y());
    return k;
}

bool TMatrix::SyncGeometry() {
    if (!fFollow || !H || !V || CurrentGeometry() == fPlaced) return false;
    // Labels that move hand the current cell to no one: it stays on its nodes, and a pointer
    // resting over the grid takes it only once it moves.
    const std::array<THdrNodeInfo*, 2> cell = CurrentCell();
    if (!fKeys.bOwns && cell[dimH] && cell[dimV]) {
        fKeys.bOwns = true;
        fKeys.bLine = false;
        for (const TDimension d : {dimH, dimV})
            fKeys.Cell[d] = cell[d]->Node;
    }
    const QScopedValueRollback quiet(fQuietPlace, true);
    ReInit(fNodes[dimH]->PosOfs, fNodes[dimV]->PosOfs);
    return true;
}

void TMatrix::ReInit(float DrawOfsH, float DrawOfsV) {
    const TA11yScope a11y(*this);
    // The preview a rebuild cancels (and the keys start again) is nothing the user asked for.
    const bool force = fA11yForce;
    fNodes[dimH]->PosOfs = DrawOfsH;
    fNodes[dimV]->PosOfs = DrawOfsV;
    // The keys' cell and line survive the rebuild (the preview itself is cancelled by it).
    TKeyState keys = fKeys;
    keys.bLine = KeyLineRuns();
    InitNodes();
    if (keys.bOwns) {
        RestoreKeys(keys);
    } else if (!fNtfyEvMouseMove && !fQuietPlace) {
        const QPointF p = mapFromGlobal(QPointF(QCursor::pos()));
        TrackMouse(Qt::NoModifier, static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    fA11yForce = force;
    update();
}

void TMatrix::Refresh() {
    const TA11yScope a11y(*this);
    UpdateAllDots();
}

TMatrix::TRouteNodeGeneric<PChnInfo> TMatrix::RouteNode() const {
    const auto n = RouteNodeEx();
    if (!n.Valid()) return {};
    return {&n.Dest->Node->Data.Chn, &n.Source->Node->Data.Chn};
}

TMatrix::TRouteNodeGeneric<TMatrix::THdrNodeInfo*> TMatrix::RouteNodeEx() const {
    THdrNodeInfo* d = fNodes[dimRD]->Ncurr();
    THdrNodeInfo* s = fNodes[dimRS]->Ncurr();
    if (!d || !s) return {};
    return {d, s};
}

// ---------------------------------------------------------------------------------------------
// Node lists

void TMatrix::InitNodes() {
    if (fRouteMode != rmNone) SetRouteMode(rmCancel);
    if (fFollow) {
        fPlaced = CurrentGeometry();
        fNodes[dimH]->PosOfs = static_cast<float>(fPlaced.Ofs.x());
        fNodes[dimV]->PosOfs = static_cast<float>(fPlaced.Ofs.y());
    }
    const bool changedH = BuildNodeList(H, *fNodes[dimH], dimH);
    const bool changedV = BuildNodeList(V, *fNodes[dimV], dimV);
    if (changedH || changedV) ++fNodesGen;
    Ncurr_ok = false;
    auto nodes = [](const TNodesInfo& N) {
        std::vector<const THdrNode*> v;
        v.reserve(N.L.size());
        for (const auto& I : N.L)
            v.push_back(I->Node);
        return v;
    };
    fDots.SetNodes(nodes(*fNodes[dimRD]), nodes(*fNodes[dimRS]));
    UpdateAllDots();
}

bool TMatrix::BuildNodeList(TBaseHeader* Hdr, TNodesInfo& N, TDimension Dim) {
    // Infos are reused from one build to the next: the roles below are all cleared, so no
    // reference to a former entry survives.
    size_t n = 0;
    bool changed = false;
    if (Hdr) {
        const THdrNode* root = Hdr->Node();
        for (THdrNode* x = root->FirstVisible(); x; x = x->NextVisible()) {
            if (n == N.L.size()) N.L.push_back(std::make_unique<THdrNodeInfo>());
            THdrNodeInfo& I = *N.L[n];
            changed = changed || I.Node != x;
            I.Node = x;
            I.Dim = Dim;
            I.Idx = static_cast<int32_t>(n);
            I.Pos = Hdr->GetNodePos(x, axGroups) + N.PosOfs;
            I.Size = Hdr->GetNodeSize(x, axGroups);
            ++n;
        }
    }
    changed = changed || n != N.L.size();
    N.L.resize(n);
    N.SetNcurr(nullptr);
    N.Nnext = nullptr;
    N.Nlast = &NoHit;
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Dots

void TMatrix::UpdateAllDots() {
    // A full recomputation repaints the control once instead of cell by cell.
    fBulk = true;
    try {
        UpdateDots(0, fDots.Rows() - 1);
    } catch (...) {
        fBulk = false;
        update();
        throw;
    }
    fBulk = false;
    update();
}

void TMatrix::UpdateDots(int32_t First, int32_t Last) {
    const TA11yScope a11y(*this);
    std::vector<QRectF> dirty;
    QRectF dirtyBounds;
    TDotModel::TCellChanged changed;
    if (!fBulk) {
        changed = [&](int32_t a, int32_t i) {
            const QRectF r = CellRect(fNodes[dimRD]->L[a].get(), fNodes[dimRS]->L[i].get());
            if (dirty.size() < MaxCellInvalidations) dirty.push_back(r);
            dirtyBounds = dirtyBounds.isNull() ? r : dirtyBounds.united(r);
        };
    }
    fDots.Update(First, Last, fRouteMode > rmPREVIEW, changed);
    if (dirty.size() < MaxCellInvalidations) {
        for (const QRectF& r : dirty)
            InvalidateF(r);
    } else {
        InvalidateF(dirtyBounds);
    }
}

void TMatrix::SetDot(int32_t DestIdx, int32_t SrcIdx, TDotKind Kind) {
    if (fDots.Set(DestIdx, SrcIdx, Kind) && !fBulk)
        InvalidateF(CellRect(fNodes[dimRD]->L[DestIdx].get(), fNodes[dimRS]->L[SrcIdx].get()));
}

void TMatrix::SaveDots() {
    fDots.Save();
}

QRectF TMatrix::CellRect(const THdrNodeInfo* A, const THdrNodeInfo* B) const {
    const THdrNodeInfo* h = A->Dim == dimH ? A : B;
    const THdrNodeInfo* v = A->Dim == dimH ? B : A;
    return QRectF(h->Pos, v->Pos, h->Size, v->Size);
}

void TMatrix::InvalidateF(const QRectF& R) {
    // Only the part on the control counts, and it converts to whole pixels safely.
    const QRectF r = R.intersected(QRectF(rect()));
    if (r.isEmpty()) return;
    update(r.toAlignedRect());
}

// ---------------------------------------------------------------------------------------------
// Hit test and pointer processing

void TMatrix::FindNodes(float X, float Y) {
    SyncGeometry();
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    NH.Nnext = nullptr;
    NV.Nnext = nullptr;
    if (X >= 0 && Y >= 0) {
        const std::array<std::pair<TNodesInfo*, float>, 2> dims{{{&NH, X}, {&NV, Y}}};
        for (const auto& [N, P] : dims) {
            int32_t k = N->Ncurr() ? N->Ncurr()->Idx : 0;
            if (!N->Valid(k)) continue;
            const int32_t c = N->L[k]->MyScreenRange(P);
            if (c == 0) N->Nnext = N->L[k].get();
            k += c;
            // Walk towards P; in a gap the walk turns back and takes the node it came from.
            while (!N->Nnext && N->Valid(k)) {
                const int32_t e = N->L[k]->MyScreenRange(P);
                k += e;
                if (c != 0 && e == c) continue;
                N->Nnext = N->L[k].get();
            }
        }
    }
    Nnext_ok = NH.Nnext && NV.Nnext;
}

int32_t TMatrix::ModKeyOf(Qt::KeyboardModifiers Shift) const {
    if (Shift & Qt::ControlModifier) return 3;
    if (Shift & Qt::ShiftModifier) return 2;
    if (Shift & Qt::AltModifier) return 1;
    return 0;
}

int32_t TMatrix::LockCode() const {
    if (fRouteMode != rmSetPreview) return 0;
    return dimRS == dimH ? 1 : 2;
}

void TMatrix::TrackMouse(Qt::KeyboardModifiers Shift, float X, float Y) {
    const TA11yScope a11y(*this);
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    FindNodes(X, Y);
    if (NH.Nnext == NH.Nlast && NV.Nnext == NV.Nlast) return;
    NH.Nlast = NH.Nnext;
    NV.Nlast = NV.Nnext;
    fKeys.bOwns = false;
    TrackNext(Shift);
}

void TMatrix::TrackNext(Qt::KeyboardModifiers Shift) {
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    bool Changed = true;
    if (Nnext_ok && fRouteMode > rmPREVIEW) Changed = UpdateRouteVector(ModKeyOf(Shift), LockCode());
    if (!Changed) return;
    if (Ncurr_ok) {
        CalcMarkerV(fMarkerVold);
        CalcMarkerH(fMarkerHold);
    }
    if (Nnext_ok) {
        NH.SetNcurr(NH.Nnext);
        NV.SetNcurr(NV.Nnext);
        CalcMarkerV(fMarkerV);
        CalcMarkerH(fMarkerH);
    } else {
        if (!RouteModeRuns()) {
            NH.SetNcurr(nullptr);
            NV.SetNcurr(nullptr);
        }
        SetMarker(fMarkerV, QRectF());
        SetMarker(fMarkerH, QRectF());
    }
    SyncMarkerParts();
    if (fOnRouteNodeChanged && (Nnext_ok || Ncurr_ok)) {
        const TNotifyEvent h = fOnRouteNodeChanged;
        h(this);
    }
    Ncurr_ok = Nnext_ok || RouteModeRuns();
}

bool TMatrix::UpdateRouteVector(int32_t ModKey, int32_t Lock) {
    TNodesInfo& NH = *fNodes[dimH];
    TNodesInfo& NV = *fNodes[dimV];
    TNodesInfo& ND = *fNodes[dimRD];
    const int32_t dH = NH.Nnext->Idx - NH.Nstart->Idx;
    const int32_t dV = NV.Nnext->Idx - NV.Nstart->Idx;
    const int32_t aH = std::abs(dH), aV = std::abs(dV);

    enum { Horz, Vert, Diag } dir = Diag;
    if (ModKey == 1)
        dir = Horz;
    else if (ModKey == 2)
        dir = Vert;
    else if (ModKey == 3)
        dir = Diag;
    else if (aH + aV > 0) {
        const double sum = aH + aV;
        if (aH / sum >= 0.7)
            dir = Horz;
        else if (aV / sum >= 0.7)
            dir = Vert;
    }

    // A locked direction does not fall back to another one: the line shrinks to its start.
    TRouteVector N;
    switch (dir) {
    case Horz:
        if (Lock != 1) {
            N.V[dimH] = Sign(dH);
            N.Dist = aH;
        }
        break;
    case Vert:
        if (Lock != 2) {
            N.V[dimV] = Sign(dV);
            N.Dist = aV;
        }
        break;
    case Diag:
        if (Sign(dH) != 0 && Sign(dV) != 0) {
            N.V[dimH] = Sign(dH);
            N.V[dimV] = Sign(dV);
            N.Dist = std::max(aH, aV);
        }
        break;
    }

    const int32_t eH = NH.Nstart->Idx + N.Dist * N.V[dimH];
    const int32_t eV = NV.Nstart->Idx + N.Dist * N.V[dimV];
    if (!NH.Valid(eH) || !NV.Valid(eV)) {
        Nnext_ok = false;
        NH.Nnext = nullptr;
        NV.Nnext = nullptr;
        return false;
    }
    NH.Nnext = NH.L[eH].get();
    NV.Nnext = NV.L[eV].get();
    Nnext_ok = true;
    if (NH.Nnext == NH.Ncurr() && NV.Nnext == NV.Ncurr()) return false;

    const THdrNodeInfo* end = ND.Ncurr() ? ND.Ncurr() : ND.Nstart;
    if (N.V != RtgVec.V)
        RestoreRows(ND.Nstart->Idx, end->Idx);
    else
        RestoreRows(end->Idx, ND.Nnext->Idx);
    RtgVec = N;
    ApplyRouteVector();
    return true;
}

void TMatrix::RestoreRows(int32_t A, int32_t B) {
    const TNodesInfo& ND = *fNodes[dimRD];
    for (int32_t a = std::min(A, B); a <= std::max(A, B); ++a)
        if (ND.Valid(a)) R->RestoreRoute(ND.L[a]->Node->Data.Chn);
    UpdateDots(A, B);
}

void TMatrix::ApplyRouteVector() {
    const TNodesInfo& ND = *fNodes[dimRD];
    const TNodesInfo& NS = *fNodes[dimRS];
    const THdrNodeInfo* p = ND.Nstart;
    const THdrNodeInfo* q = NS.Nstart;
    if (!p || !q) return;
    {
        const QScopedValueRollback<bool> own(fOwnEdit, true);
        for (int32_t t = 0; t <= RtgVec.Dist; ++t) {
            R->SetRoute(p->Node, q->Node);
            if (t == RtgVec.Dist) break;
            const int32_t pi = p->Idx + RtgVec.V[dimRD], qi = q->Idx + RtgVec.V[dimRS];
            if (!ND.Valid(pi) || !NS.Valid(qi)) break;
            p = ND.L[pi].get();
            q = NS.L[qi].get();
        }
    }
    UpdateLineDots();
}

void TMatrix::UpdateLineDots() {
    const THdrNodeInfo* s = fNodes[dimRD]->Nstart;
    if (!s) return;
    UpdateDots(s->Idx, s->Idx + RtgVec.V[dimRD] * RtgVec.Dist);
}

void TMatrix::ResetRouteVector() {
    fNodes[dimH]->Nstart = nullptr;
    fNodes[dimV]->Nstart = nullptr;
    RtgVec = TRouteVector();
}

// ---------------------------------------------------------------------------------------------
// Route modes

void TMatrix::SetRouteMode(TRouteMode Value) {
    const TA11yScope a11y(*this);
    ChangeRouteMode(Value);
}

void TMatrix::ChangeRouteMode(TRouteMode Value) {
    if (RouteModeRuns() && Value != rmNone && Value != fRouteMode) Value = rmCancel;
    if (!RouteModeRuns()) {
        switch (Value) {
        case rmNone:
            return;
        case rmSet:
        case rmRemove: {
            TNodesInfo& NH = *fNodes[dimH];
            TNodesInfo& NV = *fNodes[dimV];
            if (R && NH.Ncurr() && NV.Ncurr()) {
                NH.Nstart = NH.Ncurr();
                NV.Nstart = NV.Ncurr();
                RtgVec = TRouteVector();
                SaveDots();
                fRouteMode = static_cast<TRouteMode>(Value + 3);
                R->SetRouteMode(fRouteMode);
                ApplyRouteVector();
            } else {
                ResetRouteVector();
                fRouteMode = rmNone;
            }
            return;
        }
        case rmCancel:
            ResetRouteVector();
            fRouteMode = rmNone;
            return;
        default:
            throw EMatrix(QStringLiteral("TMatrix.SetRouteMode: ERROR. Invalid RouteMode %1. P %2.")
                              .arg(static_cast<int>(Value))
                              .arg(1));
        }
    }
    switch (Value) {
    case rmNone:
        // Commit: the whole line goes to the device as one undo block.
        fRouteMode = static_cast<TRouteMode>(fRouteMode - 3);
        R->SetRouteMode(fRouteMode);
        R->NewRouteAction();
        ApplyRouteVector();
        ResetRouteVector();
        fRouteMode = rmNone;
        fA11yForce = true;
        return;
    case rmCancel:
        R->SetRouteMode(rmNone);
        UpdateLineDots();
        ResetRouteVector();
        fRouteMode = rmNone;
        fA11yForce = true;
        return;
    default:
        throw EMatrix(QStringLiteral("TMatrix.SetRouteMode: ERROR. Invalid RouteMode %1. P %2.")
                          .arg(static_cast<int>(Value))
                          .arg(2));
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and keyboard

void TMatrix::EvMouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float) {
    // The pointer stays with the matrix while a button is held (Qt's implicit grab).
    if (Button == Qt::LeftButton)
        SetRouteMode(rmSet);
    else if (Button == Qt::RightButton)
        SetRouteMode(rmRemove);
    else
        SetRouteMode(rmNone);
}

void TMatrix::EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                        float Y) {
    if (fNtfyEvMouseUp) {
        // The handler may clear itself.
        const TMouseEvent h = fNtfyEvMouseUp;
        h(Sender, Button, Shift, X, Y);
    } else {
        SetRouteMode(rmNone);
    }
}

void TMatrix::EvMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, float X, float Y) {
    if (fNtfyEvMouseMove) {
        const TMouseMoveEvent h = fNtfyEvMouseMove;
        h(Sender, Shift, X, Y);
    } else {
        TrackMouse(Shift, X, Y);
    }
}

void TMatrix::EvMouseLeave(QObject* Sender) {
    EvMouseMove(Sender, Qt::NoModifier, -100, -100);
}

void TMatrix::EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled) {
    if (fNtfyEvMouseWheel && fRouteMode == rmNone) {
        const TMouseWheelEvent h = fNtfyEvMouseWheel;
        h(Sender, Shift, WheelDelta, Handled);
    }
    Handled = true;
}

void TMatrix::EvKeyDown(QObject*, int& Key, QChar&, Qt::KeyboardModifiers) {
    if (IsEscape(Key) && fRouteMode != rmNone) SetRouteMode(rmCancel);
}

void TMatrix::SetNtfyEvMouseMove(TMouseMoveEvent h) {
    fNtfyEvMouseMove = std::move(h);
    if (fNtfyEvMouseMove && Ncurr_ok) {
        CalcMarkerV(fMarkerVold);
        CalcMarkerH(fMarkerHold);
        Ncurr_ok = false;
    }
}

void TMatrix::mousePressEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    EvMouseDown(this, e->button(), e->modifiers(), static_cast<float>(p.x()), static_cast<float>(p.y()));
    e->accept();
}

void TMatrix::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    EvMouseUp(this, e->button(), e->modifiers(), static_cast<float>(p.x()), static_cast<float>(p.y()));
    e->accept();
}

void TMatrix::mouseMoveEvent(QMouseEvent* e) {
    // While the keys hold the current cell, only a pointer that really moves takes it over (the
    // platform repeats the last position when the content moves under a resting pointer).
    if (fKeys.bOwns && e->globalPosition() == fLastMouseGlobal) return e->accept();
    fLastMouseGlobal = e->globalPosition();
    const QPointF p = e->position();
    EvMouseMove(this, e->modifiers(), static_cast<float>(p.x()), static_cast<float>(p.y()));
    e->accept();
}

void TMatrix::leaveEvent(QEvent* e) {
    EvMouseLeave(this);
    QWidget::leaveEvent(e);
}

void TMatrix::wheelEvent(QWheelEvent* e) {
    const QPoint d = e->angleDelta();
    bool Handled = false;
    EvMouseWheel(this, e->modifiers(), d.y() != 0 ? d.y() : d.x(), Handled);
    e->setAccepted(Handled);
}

void TMatrix::keyPressEvent(QKeyEvent* e) {
    const TA11yScope a11y(*this);
    if (EvKeyNav(e->key(), e->modifiers())) return e->accept();
    int key = e->key();
    QChar ch = e->text().isEmpty() ? QChar() : e->text().front();
    const bool cancels = IsEscape(key) && fRouteMode != rmNone;
    EvKeyDown(this, key, ch, e->modifiers());
    if (cancels)
        e->accept();
    else
        e->ignore();
}

bool TMatrix::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::ParentAboutToChange:
        delete fPartV.data();
        delete fPartH.data();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ParentChange:
        SyncMarkerParts();
        QueueSync();
        break;
    case QEvent::Hide:
        if (fPartV) fPartV->hide();
        if (fPartH) fPartH->hide();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------
// Markers

QRectF TMatrix::ControlRectInMatrix(const THdrNode* N) const {
    if (!N) return {};
    const QPoint me = mapToGlobal(QPoint(0, 0));
    if (auto* w = qobject_cast<QWidget*>(N->Data.C))
        return QRectF(QPointF(w->mapToGlobal(QPoint(0, 0)) - me), QSizeF(w->size()));
    if (auto* lb = qobject_cast<TChnLabel*>(N->Data.C)) {
        if (auto* owner = qobject_cast<QWidget*>(lb->parent()))
            return lb->ScreenGeometry().translated(QPointF(owner->mapToGlobal(QPoint(0, 0)) - me));
    }
    return {};
}

void TMatrix::CalcMarkerV(QRectF& R) {
    const THdrNodeInfo* C = fNodes[dimH]->Ncurr();
    const THdrNodeInfo* W = fNodes[dimV]->Ncurr();
    if (!C || !W) {
        SetMarker(R, QRectF());
        return;
    }
    // From the bottom edge of the column's header control to the far edge of the current cell.
    const QRectF ctl = ControlRectInMatrix(C->Node);
    const qreal top = ctl.isNull() ? 0 : ctl.bottom();
    SetMarker(R, QRectF(QPointF(C->Pos, top), QPointF(C->Pos + C->Size, W->Pos + W->Size)));
}

void TMatrix::CalcMarkerH(QRectF& R) {
    const THdrNodeInfo* C = fNodes[dimH]->Ncurr();
    const THdrNodeInfo* W = fNodes[dimV]->Ncurr();
    if (!C || !W) {
        SetMarker(R, QRectF());
        return;
    }
    const QRectF ctl = ControlRectInMatrix(W->Node);
    const qreal left = ctl.isNull() ? 0 : (W->Node->HasSubs() ? ctl.right() : ctl.left());
    SetMarker(R, QRectF(QPointF(left, W->Pos), QPointF(C->Pos + C->Size, W->Pos + W->Size)));
}

void TMatrix::SetMarker(QRectF& Field, const QRectF& Value) {
    // The area a stripe leaves is repainted too, so no stale stripe survives a pause of the
    // pointer processing (a drag scroll).
    if ((&Field == &fMarkerV || &Field == &fMarkerH) && Field != Value) InvalidateF(Field);
    Field = Value;
    InvalidateF(Value);
}

namespace {

// The clamping the painting applies to the stripes.
QRectF ClampedV(QRectF M, const QRectF& A) {
    if (M.isEmpty()) return M;
    if (M.left() < 0) M.setLeft(0);
    if (M.bottom() > A.bottom()) M.setBottom(A.bottom());
    return M;
}

QRectF ClampedH(QRectF M, const QRectF& A) {
    if (M.isEmpty()) return M;
    if (M.top() < 0) M.setTop(0);
    if (M.bottom() > A.bottom()) M.setBottom(A.bottom());
    if (M.top() > A.bottom()) M.setTop(A.bottom());
    return M;
}

} // namespace

void TMatrix::SyncMarkerParts() {
    QWidget* p = parentWidget();
    if (!p || !isVisible()) {
        if (fPartV) fPartV->hide();
        if (fPartH) fPartH->hide();
        return;
    }
    if (!fPartV || fPartV->parentWidget() != p) {
        delete fPartV.data();
        fPartV = new TMarkerPart(p);
    }
    if (!fPartH || fPartH->parentWidget() != p) {
        delete fPartH.data();
        fPartH = new TMarkerPart(p);
    }
    // Both parts stay above the headers.
    const QObjectList& kids = p->children();
    const int n = static_cast<int>(kids.size());
    if (n >= 2 && !(kids[n - 1] == fPartH.data() && kids[n - 2] == fPartV.data())) {
        fPartV->raise();
        fPartH->raise();
    }
    const QRectF A(rect());
    const QRectF mv = ClampedV(fMarkerV, A), mh = ClampedH(fMarkerH, A);
    // Only what lies above (column stripe) or left of (row stripe) the matrix.
    QRectF outV, outH;
    if (!mv.isEmpty() && mv.top() < 0)
        outV = QRectF(QPointF(mv.left(), mv.top()), QPointF(mv.right(), std::min<qreal>(mv.bottom(), 0)));
    if (!mh.isEmpty() && mh.left() < 0)
        outH = QRectF(QPointF(mh.left(), mh.top()), QPointF(std::min<qreal>(mh.right(), 0), mh.bottom()));
    auto place = [&](TMarkerPart* part, const QRectF& r) {
        // What lies beyond the parent cannot show; cutting it keeps the pixel geometry defined.
        const QRectF onParent = r.isEmpty() ? r : r.translated(QPointF(pos())).intersected(QRectF(p->rect()));
        if (onParent.isEmpty()) {
            part->hide();
            return;
        }
        const QRect g = onParent.toAlignedRect();
        if (part->geometry() != g) part->setGeometry(g);
        if (!part->isVisible()) part->show();
    };
    place(fPartV, outV);
    place(fPartH, outH);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TMatrix::paintEvent(QPaintEvent* e) {
    // Nothing is drawn off its labels, even between a header's change and the re-placing due.
    const bool moved = SyncGeometry();
    QPainter p(this);
    EvPainting(p, QRectF(rect()), moved ? QRectF(rect()) : QRectF(e->rect()));
}

void TMatrix::EvPainting(QPainter& Canvas, const QRectF& ARect) {
    EvPainting(Canvas, ARect, ARect);
}

void TMatrix::EvPainting(QPainter& Canvas, const QRectF& ARect, const QRectF& Dirty) {
    const TPaintCells cells = CollectCells(ARect, Dirty);
    const TViewColors colors = ViewColors(palette());
    Canvas.save();
    Canvas.setClipRect(ARect, Qt::IntersectClip);
    PaintOutlines(Canvas, cells, colors.Outline);
    PaintDots(Canvas, cells, colors);
    Canvas.restore();
    PaintStripes(Canvas, ARect, colors.Stripe);
}

TMatrix::TPaintCells TMatrix::CollectCells(const QRectF& ARect, const QRectF& Dirty) const {
    // Columns and rows wholly outside the area (or the part being repainted) are skipped.
    const qreal wMax = std::min(ARect.width(), Dirty.right() + 1);
    const qreal hMax = std::min(ARect.height(), Dirty.bottom() + 1);
    const qreal wMin = std::max<qreal>(0, Dirty.left() - 1);
    const qreal hMin = std::max<qreal>(0, Dirty.top() - 1);
    TPaintCells cells;
    for (const auto& c : fNodes[dimH]->L)
        if (c->Pos + c->Size >= wMin && wMax > c->Pos) cells.Cols.push_back(c.get());
    for (const auto& r : fNodes[dimV]->L)
        if (r->Pos + r->Size >= hMin && hMax > r->Pos) cells.Rows.push_back(r.get());
    return cells;
}

// The cell outlines as one-pixel lines: along every run of touching rows, one line per column
// edge, and the same across; a shared edge is drawn once. Filled as thin rectangles, the raster
// engine's quickest primitive. The dots never touch the outlines.
void TMatrix::PaintOutlines(QPainter& Canvas, const TPaintCells& Cells, const QColor& Outline) const {
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setOpacity(1.0);
    const QColor& outline = Outline;
    // A vector device (a PDF page) gets every edge once, cut to the runs by a clip: a page of
    // the fully open tree would otherwise carry thousands of short rectangles.
    const bool raster =
        Canvas.paintEngine() != nullptr && Canvas.paintEngine()->type() == QPaintEngine::Raster;
    for (const bool vertical : {true, false}) {
        const TOutlineAxis a =
            OutlineAxis(vertical ? Cells.Rows : Cells.Cols, vertical ? Cells.Cols : Cells.Rows);
        if (a.Runs.empty() || a.Edges.empty()) continue;
        auto line = [vertical](int At, int From, int To) {
            return vertical ? QRect(At, From, 1, To - From + 1) : QRect(From, At, To - From + 1, 1);
        };
        if (raster) {
            for (const auto& [from, to] : a.Runs)
                for (const int e : a.Edges)
                    Canvas.fillRect(line(e, from, to), outline);
            continue;
        }
        const auto [eMin, eMax] = std::minmax_element(a.Edges.begin(), a.Edges.end());
        int first = INT_MAX, last = INT_MIN;
        QRegion runs;
        for (const auto& [from, to] : a.Runs) {
            runs += line(*eMin, from, to).united(line(*eMax, from, to));
            first = std::min(first, from);
            last = std::max(last, to);
        }
        std::vector<QRect> lines;
        lines.reserve(a.Edges.size());
        for (const int e : a.Edges)
            lines.push_back(line(e, first, last));
        Canvas.save();
        Canvas.setClipRegion(runs, Qt::IntersectClip);
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(outline);
        Canvas.drawRects(lines.data(), static_cast<int>(lines.size()));
        Canvas.restore();
    }
}

TMatrix::TOutlineAxis TMatrix::OutlineAxis(const std::vector<const THdrNodeInfo*>& Along,
                                           const std::vector<const THdrNodeInfo*>& Across) {
    // Far-out edges are held to the widget size limit, so the conversion stays defined.
    auto px = [](qreal v) {
        return static_cast<int>(std::floor(std::clamp<qreal>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) + 0.5));
    };
    TOutlineAxis a;
    size_t i = 0;
    while (i < Along.size()) {
        size_t j = i + 1;
        while (j < Along.size() && std::abs(Along[j]->Pos - (Along[j - 1]->Pos + Along[j - 1]->Size)) < 0.01f)
            ++j;
        a.Runs.emplace_back(px(Along[i]->Pos), px(Along[j - 1]->Pos + Along[j - 1]->Size));
        i = j;
    }
    for (const THdrNodeInfo* n : Across)
        for (const float e : {n->Pos, n->Pos + n->Size})
            if (const int x = px(e); a.Edges.empty() || a.Edges.back() != x) a.Edges.push_back(x);
    return a;
}

TMatrix::TOutlineAxis TMatrix::Outlines(const QRectF& ARect, bool Vertical) const {
    const TPaintCells cells = CollectCells(ARect, ARect);
    return Vertical ? OutlineAxis(cells.Rows, cells.Cols) : OutlineAxis(cells.Cols, cells.Rows);
}

std::vector<QRectF> TMatrix::MarkedCells(const QRectF& ARect) const {
    const TPaintCells cells = CollectCells(ARect, ARect);
    std::vector<QRectF> marked;
    for (const THdrNodeInfo* c : cells.Cols)
        for (const THdrNodeInfo* r : cells.Rows)
            if ((KindAt(c, r) & 3) != 0) marked.emplace_back(c->Pos, r->Pos, c->Size, r->Size);
    return marked;
}

// Dot rectangles by group (routing, preview, removal) and shape (dot, circle, line).
TMatrix::TDotRects TMatrix::CollectDots(const TPaintCells& Cells) const {
    TDotRects dots;
    for (const THdrNodeInfo* c : Cells.Cols) {
        for (const THdrNodeInfo* r : Cells.Rows) {
            const TDotKind kind = KindAt(c, r);
            const int shape = kind & 3;
            if (shape == 0) continue;
            const QRectF cell(c->Pos, r->Pos, c->Size, r->Size);
            const qreal s = std::min(cell.width(), cell.height()) - DotMargin;
            if (s <= 0) continue;
            const int group = kind < dkPREVIEW ? 0 : (kind < dkDELETE ? 1 : 2);
            dots[static_cast<size_t>(group * 3 + shape - 1)].push_back(
                QRectF(cell.left() + (cell.width() - s) / 2, cell.top() + (cell.height() - s) / 2, s, s));
        }
    }
    return dots;
}

void TMatrix::PaintDots(QPainter& Canvas, const TPaintCells& Cells, const TViewColors& Colors) const {
    const TDotRects dots = CollectDots(Cells);
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    for (size_t group = 0; group < 3; ++group) {
        const QColor color = group == 2 ? Colors.Removal : Colors.Dot;
        Canvas.setOpacity(group == 0 ? DotOpacityRouting : DotOpacityPreview);
        const auto& discs = dots[group * 3];
        const auto& rings = dots[group * 3 + 1];
        const auto& squares = dots[group * 3 + 2];
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(color);
        for (const QRectF& d : discs)
            Canvas.drawEllipse(d);
        for (const QRectF& d : squares)
            Canvas.fillRect(d, color);
        Canvas.setPen(QPen(color, CircleLineWidth));
        Canvas.setBrush(Qt::NoBrush);
        for (const QRectF& d : rings) {
            const qreal inset = CircleLineWidth;
            Canvas.drawEllipse(d.adjusted(inset, inset, -inset, -inset));
        }
    }
}

// The stripes are filled without the clip: their parts towards the headers lie outside.
void TMatrix::SetFoundNode(const THdrNode* N) {
    if (N == fFound) return;
    InvalidateF(FoundStripe());
    fFound = N;
    InvalidateF(FoundStripe());
}

QRectF TMatrix::FoundStripe() const {
    if (!fFound) return {};
    for (const TDimension d : {dimH, dimV})
        for (const auto& I : fNodes[d]->L)
            if (I->Node == fFound || (!I->Node->HasSubs() && I->Node->Parent() == fFound))
                return d == dimH ? QRectF(I->Pos, 0, I->Size, height()) : QRectF(0, I->Pos, width(), I->Size);
    return {};
}

void TMatrix::PaintStripes(QPainter& Canvas, const QRectF& ARect, const QColor& Tint) {
    if (const QRectF found = FoundStripe().intersected(ARect); !found.isEmpty()) {
        Canvas.save();
        // Half the label's tint: the dots under it still read.
        Canvas.setOpacity(0.5);
        Canvas.fillRect(found, QColor::fromRgba(FoundMark));
        Canvas.restore();
    }
    fMarkerV = ClampedV(fMarkerV, ARect);
    fMarkerH = ClampedH(fMarkerH, ARect);
    const QColor& dot = Tint;
    Canvas.save();
    Canvas.setOpacity(MarkerOpacity);
    if (!fMarkerV.isEmpty()) Canvas.fillRect(fMarkerV, dot);
    if (!fMarkerH.isEmpty()) Canvas.fillRect(fMarkerH, dot);
    Canvas.restore();
}
