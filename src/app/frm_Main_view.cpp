// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "EventHook.h"
#include "SearchBox.h"
#include "WindowAccess.h"
#include "headers/HeaderSearch.h"
#include "headers/Headers.h"
#include "matrix/CellHighlight.h"
#include "matrix/Matrix.h"
#include "matrix/ScrollIndicator.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QToolButton>

#include <QHelpEvent>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Adds zooming, channel search, cell tool tips and scroll indicators to the form. AttachViewAids
// and DetachViewAids bracket the life of a matrix: between them the actions are enabled and an
// event hook passes the matrix's events to ViewAidEvent. Zoom requests from wheel, actions and
// SetZoom meet in ZoomAt, which rescales the headers and keeps fZoom as a whole percentage. A
// search fills fMatches with pointers into the header trees, and GoToMatch expands, scrolls to and
// marks one of them, so the list must be emptied before the headers go.
constexpr int ZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// The node whose extent holds P, or null (the lists are in screen order).
const TMatrix::THdrNodeInfo* NodeAt(const TMatrix::TNodesInfo& N, float P) {
    // Binary search: it relies on the nodes with a positive MyScreenRange(P) coming first in the
    // list. The first node without one is the only candidate, and it holds P only if its result is
    // exactly 0.
    const auto it =
        std::partition_point(N.L.begin(), N.L.end(), [P](const auto& I) { return I->MyScreenRange(P) > 0; });
    return it != N.L.end() && (*it)->MyScreenRange(P) == 0 ? it->get() : nullptr;
}

QString KindWords(TMatrix::TDotKind K) {
    // Only the low two bits decide the wording; without the mask a kind with higher bits set would
    // fall to the default and read as not routed.
    switch (K & 3) {
    case TMatrix::dkDOT:
    case TMatrix::dkLINE:
        return QStringLiteral("routed");
    case TMatrix::dkCIRCLE:
        return QStringLiteral("partly routed");
    default:
        return QStringLiteral("not routed");
    }
}

} // namespace

// P is in the matrix's coordinates. An empty result means no tip: there is no matrix, P misses the
// nodes on one axis, or RouteText has nothing to say.
QString TfrmMain::CellToolTip(QPointF P) const {
    if (!M) return QString();
    const auto* h = NodeAt(M->Nodes(dimH), static_cast<float>(P.x()));
    const auto* v = NodeAt(M->Nodes(dimV), static_cast<float>(P.y()));
    if (!h || !v) return QString();
    // Destinations can lie on either axis. DimRD tells which one, and RouteText and GetDot both
    // take the destination first.
    const auto* dest = M->DimRD() == dimH ? h : v;
    const auto* src = M->DimRD() == dimH ? v : h;
    QString text = RouteText(dest->Node, src->Node);
    if (text.isEmpty()) return text;
    return text + QLatin1Char('\n') + KindWords(M->GetDot(dest->Idx, src->Idx));
}

void TfrmMain::CurrentCellChanged() {
    if (Highlight) Highlight->Sync();
}

// Has to run while the old headers still exist, because taking the mark off reaches into one of
// their nodes.
void TfrmMain::DetachViewAids() {
    for (QAction* a : {actZoomIn, actZoomOut, actZoomReset, actZoomFit, actFind, actFindNext, actFindPrev})
        if (a) a->setEnabled(false);
    // The matches point into the headers that are about to go.
    SetFound(nullptr);
    fMatches.clear();
    fMatchIdx = -1;
    if (SearchBox) SearchBox->hide();
    Highlight.reset();
    IndicatorH = IndicatorV = nullptr;
}

// The draw offsets are negated scroll positions: with the bar at 120, DrawOfsH is -120 and the
// range starts at 120.
void TfrmMain::ShowScrollPosition() {
    if (!M || !IndicatorH || !IndicatorV) return;
    if (HdrH) IndicatorH->SetRange(-DrawOfsH, M->width(), HdrH->width());
    if (HdrV) IndicatorV->SetRange(-DrawOfsV, M->height(), HdrV->height());
}

// M must be set and CreateViewCommands must have run, since the matrix and the actions are
// dereferenced directly.
void TfrmMain::AttachViewAids() {
    Highlight = std::make_unique<TCellHighlight>(*M);
    for (QAction* a : {actZoomIn, actZoomOut, actZoomReset, actZoomFit, actFind, actFindNext, actFindPrev})
        a->setEnabled(true);
    IndicatorH = new TScrollIndicator(M, Qt::Horizontal);
    IndicatorV = new TScrollIndicator(M, Qt::Vertical);
    // The hook goes with the matrix.
    TEventHook::Install(M, {M}, [this](QObject*, QEvent* E) { return ViewAidEvent(E); });
}

bool TfrmMain::ViewAidEvent(QEvent* E) {
    switch (E->type()) {
    case QEvent::Resize:
        if (IndicatorH) IndicatorH->Place();
        if (IndicatorV) IndicatorV->Place();
        return false;
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(E);
        if (!(we->modifiers() & Qt::ControlModifier)) return false;
        // Falls back to the sideways angle when the vertical one is 0. Only the sign counts, so
        // one event moves one zoom step however large its delta is.
        const int d = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
        if (d != 0) ZoomAt(ZoomStep(d > 0 ? 1 : -1), we->position());
        return true;
    }
    case QEvent::ToolTip:
        return M && ShowCellToolTip(static_cast<QHelpEvent*>(E));
    default:
        return false;
    }
}

bool TfrmMain::ShowCellToolTip(QHelpEvent* He) {
    const QString tip = M->RouteMode() == rmNone ? CellToolTip(He->pos()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Bound to the cell, so the tip goes when the pointer moves on to the next one.
    const auto* h = NodeAt(M->Nodes(dimH), static_cast<float>(He->pos().x()));
    // A tip with text means CellToolTip found both nodes at this same position, so neither pointer
    // is null here.
    const auto* v = NodeAt(M->Nodes(dimV), static_cast<float>(He->pos().y()));
    QToolTip::showText(He->globalPos(), tip, M, M->CellRect(h, v).toAlignedRect());
    return true;
}

// ---------------------------------------------------------------------------------------------
// View commands: a second button beside the menu button, so the form's own menu stays as it is.

void TfrmMain::CreateViewCommands() {
    struct TDef {
        QAction** Act;
        const char* Name;
        const char* Caption;
        QList<QKeySequence> Keys;
        void (TfrmMain::*Handler)();
    };
    // Act points at the member that receives the action, so the loop both creates and publishes
    // it. The order here is the menu order, and the separator goes in before actZoomIn.
    const TDef defs[] = {
        {&actFind, "actFind", "Find Channel ...", {QKeySequence(Qt::CTRL | Qt::Key_F)}, nullptr},
        {&actFindNext, "actFindNext", "Find Next", {QKeySequence(Qt::Key_F3)}, nullptr},
        {&actFindPrev, "actFindPrev", "Find Previous", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, nullptr},
        {&actZoomIn,
         "actZoomIn",
         "Zoom In",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         nullptr},
        {&actZoomOut, "actZoomOut", "Zoom Out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, nullptr},
        {&actZoomReset, "actZoomReset", "Actual Size", {QKeySequence(Qt::CTRL | Qt::Key_0)}, nullptr},
        {&actZoomFit, "actZoomFit", "Zoom to fit", {}, nullptr},
    };
    popView = new QMenu(this);
    popView->setObjectName(QStringLiteral("popView"));
    for (const TDef& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setShortcuts(d.Keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        if (d.Act == &actZoomIn) popView->addSeparator();
        popView->addAction(a);
        // Stays disabled until AttachViewAids finds a matrix to work on.
        a->setEnabled(false);
        *d.Act = a;
    }
    const auto centre = [this] { return M ? QPointF(M->width() / 2.0, M->height() / 2.0) : QPointF(); };
    connect(actZoomIn, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomIn, [&] { ZoomAt(ZoomStep(1), centre()); }); });
    connect(actZoomOut, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomOut, [&] { ZoomAt(ZoomStep(-1), centre()); }); });
    connect(actZoomReset, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomReset, [&] { ZoomAt(100, centre()); }); });
    connect(actZoomFit, &QAction::triggered, this, [this] {
        RunGuarded(actZoomFit, [this] {
            // The anchor does not matter, as both bars go to 0 next. That reset also counts when
            // ZoomAt returns early because the zoom already fits.
            ZoomAt(FitZoom(), QPointF());
            if (ScrBoxH) ScrBoxH->horizontalScrollBar()->setValue(0);
            if (ScrBoxV) ScrBoxV->verticalScrollBar()->setValue(0);
        });
    });
    connect(actFind, &QAction::triggered, this, [this] {
        RunGuarded(actFind, [this] {
            if (!M) return;
            PlaceViewAids();
            SearchBox->show();
            SearchBox->raise();
            SearchBox->setFocus(Qt::ShortcutFocusReason);
            SearchBox->selectAll();
        });
    });
    connect(actFindNext, &QAction::triggered, this,
            [this] { RunGuarded(actFindNext, [this] { FindStep(1); }); });
    connect(actFindPrev, &QAction::triggered, this,
            [this] { RunGuarded(actFindPrev, [this] { FindStep(-1); }); });

    SearchBox = new TSearchBox(Client);
    TWindowAccess::Name(SearchBox, QStringLiteral("Find channel"),
                        QStringLiteral("Part of a group or channel name"));
    SearchBox->hide();
    SearchBox->OnFind = [this](const QString& T) { FindText(T); };
    SearchBox->OnNext = [this] { FindStep(1); };
    SearchBox->OnClose = [this] { CloseFind(); };

    btnView = new QToolButton(Client);
    btnView->setObjectName(QStringLiteral("btnView"));
    btnView->setGeometry(41, 0, 41, 41);
    btnView->setAutoRaise(true);
    btnView->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnView->setIconSize(QSize(24, 24));
    // Reached with Tab after the menu button; a click leaves the keyboard where it was.
    btnView->setFocusPolicy(Qt::TabFocus);
    TWindowAccess::Name(btnView, QStringLiteral("View"), QStringLiteral("Find and zoom"));
    btnView->setToolTip(QStringLiteral("Find and zoom"));
    btnView->setPopupMode(QToolButton::InstantPopup);
    btnView->setMenu(popView);
    btnView->raise();
}

void TfrmMain::PlaceViewAids() {
    if (!SearchBox || !M) return;
    const QSize s = SearchBox->sizeHint();
    // Top right corner of the matrix, but never left of its edge: with M at x 100 and 200 wide, a
    // box of 240 would land at 48, so 100 is taken.
    SearchBox->setGeometry(std::max(M->x(), M->x() + M->width() - SearchBox->width() - 12), M->y() + 8,
                           SearchBox->width(), s.height());
}

// ---------------------------------------------------------------------------------------------
// Finding a channel

void TfrmMain::FindText(const QString& Text) {
    fMatches.clear();
    fMatchIdx = -1;
    for (TBaseHeader* h : {HdrH, HdrV})
        if (h)
            for (const THdrNode* n : FindHeaderNodes(h->Node(), Text))
                fMatches.push_back({h, n});
    // Text of nothing but blanks is not reported as a failed search.
    if (SearchBox) SearchBox->SetNoMatch(!Text.trimmed().isEmpty() && fMatches.empty());
    if (fMatches.empty()) return SetFound(nullptr);
    GoToMatch(0);
}

void TfrmMain::FindStep(int Dir) {
    if (SearchBox && !SearchBox->isVisible() && M && !SearchBox->text().isEmpty()) {
        PlaceViewAids();
        SearchBox->show();
        SearchBox->raise();
    }
    if (fMatches.empty()) return;
    const int n = static_cast<int>(fMatches.size());
    // Wraps at both ends. C++ remainders keep the sign, hence the second step: with 5 matches,
    // going back from 0 gives -1, then 4.
    GoToMatch(((fMatchIdx + Dir) % n + n) % n);
}

// Takes the mark off but keeps fMatches and fMatchIdx, so FindStep can show the box again and go
// on from the same place.
void TfrmMain::CloseFind() {
    if (!SearchBox) return;
    SearchBox->hide();
    SetFound(nullptr);
    setFocus(Qt::OtherFocusReason);
}

void TfrmMain::GoToMatch(int Idx) {
    fMatchIdx = Idx;
    const TMatch& m = fMatches[static_cast<size_t>(Idx)];
    // Expanding comes first, because it can change the layout from which ScrollIntoView reads the
    // node's position and size.
    m.Hdr->ExpandTo(m.Node);
    ScrollIntoView(m.Hdr, m.Node);
    SetFound(m.Node);
}

// Keeps the mark on at most one node: the old one loses it before the new one gets it. Null only
// clears.
void TfrmMain::SetFound(const THdrNode* N) {
    if (fFound == N) return;
    SetNodeMark(fFound, hmFound, false);
    fFound = N;
    SetNodeMark(fFound, hmFound, true);
}

// Centres N along its header's groups axis unless the grid shows it whole already.
void TfrmMain::ScrollIntoView(TBaseHeader* Hdr, const THdrNode* N) {
    const bool horz = Hdr == HdrH;
    QScrollArea* box = horz ? ScrBoxH : ScrBoxV;
    if (!box) return;
    if (QScroller::hasScroller(box)) QScroller::scroller(box)->stop();
    QScrollBar* bar = horz ? box->horizontalScrollBar() : box->verticalScrollBar();
    const qreal len =
        M ? (horz ? M->width() : M->height()) : (horz ? box->viewport()->width() : box->viewport()->height());
    const qreal pos = Hdr->GetNodePos(N, axGroups), size = Hdr->GetNodeSize(N, axGroups);
    if (pos >= bar->value() && pos + size <= bar->value() + len) return;
    // Leaves equal room on both sides: position 800, size 40 and a view of 400 give 800 - 180 =
    // 620. Near the ends the bar limits the value itself.
    bar->setValue(static_cast<int>(std::lround(pos - (len - size) / 2)));
}

// ---------------------------------------------------------------------------------------------
// Zoom

void TfrmMain::SetZoom(int32_t Value) {
    // A stored value out of range is taken to the nearest limit.
    const int z = std::clamp<int32_t>(Value, MinZoom, MaxZoom);
    if (M)
        ZoomAt(z, QPointF(M->width() / 2.0, M->height() / 2.0));
    else
        fZoom = z;
}

// ZoomSteps must stay in ascending order for both searches. fZoom need not be one of the steps:
// after a fit at 95, up gives 100 and down gives 90. Beyond the table the limit itself is
// returned.
int TfrmMain::ZoomStep(int Dir) const {
    if (Dir > 0) {
        for (int s : ZoomSteps)
            if (s > fZoom) return s;
        return MaxZoom;
    }
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
        if (*it < fZoom) return *it;
    return MinZoom;
}

int TfrmMain::FitZoom() const {
    if (!HdrH || !HdrV) return fZoom;
    // Logical sizes: the grid's lengths and the headers' depths both scale with the zoom; one
    // pixel is kept for the rounding of the edges.
    const qreal w = HdrH->Width() + HdrV->Width();
    const qreal h = HdrV->Height() + HdrH->Height();
    const qreal roomW = Client->width() - pnLeftTop->x() - 4 - 1;
    const qreal roomH = ClientHeight() - StatusBar->height() - pnLeftTop->y() - 4 - 1;
    if (w <= 0 || h <= 0) return fZoom;
    // Rounded down so that the result still fits: room 900 by 500 for content of 1000 by 800 gives
    // ratios 0.9 and 0.625, hence 62.
    const int z = static_cast<int>(std::floor(std::min(roomW / w, roomH / h) * 100));
    return std::clamp(z, MinZoom, MaxZoom);
}

void TfrmMain::ZoomAt(int Percent, QPointF Anchor) {
    const int z = std::clamp(Percent, MinZoom, MaxZoom);
    if (!M || !HdrH || !HdrV) {
        fZoom = z;
        return;
    }
    // Scaling re-lays out the matrix, which would cancel a gesture under way.
    if (z == fZoom || M->RouteMode() != rmNone) return;
    QScrollBar* hb = ScrBoxH->horizontalScrollBar();
    QScrollBar* vb = ScrBoxV->verticalScrollBar();
    // A glide still running would go on moving the bars away from the position set below.
    for (QScrollArea* b : {ScrBoxH, ScrBoxV})
        if (QScroller::hasScroller(b)) QScroller::scroller(b)->stop();
    // The content point under the anchor stays under it.
    const qreal f = static_cast<qreal>(z) / fZoom;
    // From 100 to 150 percent with the bar at 200 and the anchor at 50: (200 + 50) * 1.5 - 50 =
    // 325. The content point moved from 250 to 375 and is still 50 into the view.
    const qreal x = (hb->value() + Anchor.x()) * f - Anchor.x();
    const qreal y = (vb->value() + Anchor.y()) * f - Anchor.y();
    fZoom = z;
    // Set only while the headers and bars change; the catch below clears it too, so a failure
    // cannot leave it on.
    bZooming = true;
    try {
        HdrH->SetZoom(static_cast<float>(z) / 100);
        HdrV->SetZoom(static_cast<float>(z) / 100);
        PlaceHeaders();
        // Follows PlaceHeaders, because setValue cuts the value to the range the bar has at that
        // moment.
        hb->setValue(static_cast<int>(std::lround(x)));
        vb->setValue(static_cast<int>(std::lround(y)));
    } catch (...) {
        bZooming = false;
        throw;
    }
    bZooming = false;
    // Read back from the bars and not taken from x and y, which the bars may have limited.
    DrawOfsH = -static_cast<float>(hb->value());
    DrawOfsV = -static_cast<float>(vb->value());
    M->ReInit(DrawOfsH, DrawOfsV);
    CurrentCellChanged();
    ShowScrollPosition();
    PlaceViewAids();
}
