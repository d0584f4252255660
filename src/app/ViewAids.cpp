// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewAids.h"

#include "StatusLine.h"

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
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Must stay in ascending order: ZoomStep takes the first entry above the current zoom going up and
// the first below it going down. The zoom may lie between entries, as FitZoom can give 83; the
// next steps from there are 90 and 80.
constexpr int ZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// The node whose extent holds P, or null (the lists are in screen order).
const TMatrix::THdrNodeInfo* NodeAt(const TMatrix::TNodesInfo& N, float P) {
    // A binary search, so nodes wholly before P must give a positive range and come first in the
    // list.
    const auto it =
        std::partition_point(N.L.begin(), N.L.end(), [P](const auto& I) { return I->MyScreenRange(P) > 0; });
    // The search also stops on a node when P lies before the first one or in a gap between two;
    // only a range of 0 means that the node holds P.
    return it != N.L.end() && (*it)->MyScreenRange(P) == 0 ? it->get() : nullptr;
}

QString KindWords(TMatrix::TDotKind K) {
    // Only the two low bits choose the words; any higher bits in the kind are ignored.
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

// The initialiser list fills the Host member before CreateViewCommands runs, which matters because
// the menu built there reads Host.LayoutCommands.
TViewAids::TViewAids(QWidget* Window, QWidget* Client, TLayoutView& View, THost Host)
    : QObject(Window), Window(Window), Client(Client), View(View), Host(std::move(Host)) {
    setObjectName(QStringLiteral("ViewAids"));
    CreateViewCommands();
}

TViewAids::~TViewAids() = default;

// The commands that Attach enables and Detach disables. Those in Host.LayoutCommands share the
// menu but are not switched here.
QList<QAction*> TViewAids::Commands() const {
    return {actZoomIn, actZoomOut, actZoomReset, actZoomFit, actFind, actFindNext, actFindPrev};
}

// P is in the matrix's own coordinates. The result is empty without a matrix, outside the cells,
// or where RouteText finds no pair.
QString TViewAids::CellToolTip(QPointF P) const {
    if (!View.M) return QString();
    const auto* h = NodeAt(View.M->Nodes(dimH), static_cast<float>(P.x()));
    const auto* v = NodeAt(View.M->Nodes(dimV), static_cast<float>(P.y()));
    if (!h || !v) return QString();
    // DimRD tells which axis carries the destinations: if it is dimH, the column is the
    // destination and the row the source, otherwise the reverse.
    const auto* dest = View.M->DimRD() == dimH ? h : v;
    const auto* src = View.M->DimRD() == dimH ? v : h;
    QString text = TStatusLine::RouteText(View.R.get(), dest->Node, src->Node);
    if (text.isEmpty()) return text;
    return text + QLatin1Char('\n') + KindWords(View.M->GetDot(dest->Idx, src->Idx));
}

void TViewAids::CurrentCellChanged() {
    if (Highlight) Highlight->Sync();
}

void TViewAids::Detach() {
    for (QAction* a : Commands())
        a->setEnabled(false);
    // The matches point into the headers that are about to go.
    SetFound(nullptr);
    fMatches.clear();
    fMatchIdx = -1;
    if (SearchBox) SearchBox->hide();
    // The highlight was built on a reference to the matrix, so it is released here, before the
    // matrix can go.
    Highlight.reset();
    IndicatorH = IndicatorV = nullptr;
}

void TViewAids::ShowScrollPosition() {
    if (!View.M || !IndicatorH || !IndicatorV) return;
    // The draw offsets are the scroll positions negated: with the bar at 120, DrawOfsH is -120 and
    // the indicator gets 120 as its start, then the visible and the whole length.
    if (View.HdrH) IndicatorH->SetRange(-View.DrawOfsH, View.M->width(), View.HdrH->width());
    if (View.HdrV) IndicatorV->SetRange(-View.DrawOfsV, View.M->height(), View.HdrV->height());
}

void TViewAids::Attach() {
    // View.M must be set before Attach is called, as it is dereferenced without a test.
    Highlight = std::make_unique<TCellHighlight>(*View.M);
    for (QAction* a : Commands())
        a->setEnabled(true);
    IndicatorH = new TScrollIndicator(View.M, Qt::Horizontal);
    IndicatorV = new TScrollIndicator(View.M, Qt::Vertical);
    // The hook goes with the matrix.
    TEventHook::Install(View.M, {View.M}, [this](QObject*, QEvent* E) { return ViewAidEvent(E); });
}

void TViewAids::ReleaseHighlight() {
    Highlight.reset();
}

// Moves the search state over to other header nodes. Map turns an old node into its counterpart,
// or null if it has none, and is not called when nothing was found.
void TViewAids::Rebind(const std::function<const THdrNode*(const THdrNode*)>& Map) {
    const THdrNode* found = fFound ? Map(fFound) : nullptr;
    // Unmarks the old node first. It also makes the later SetFound(found) take effect when Map
    // returns the same pointer, which SetFound would otherwise skip as unchanged.
    SetFound(nullptr);
    fMatches.clear();
    fMatchIdx = -1;
    // The matches are counted anew without moving the view; the found node stays found.
    if (SearchBox && !SearchBox->text().trimmed().isEmpty()) {
        for (TBaseHeader* h : {View.HdrH, View.HdrV})
            if (h)
                for (const THdrNode* n : FindHeaderNodes(h->Node(), SearchBox->text()))
                    fMatches.push_back({h, n});
        // If the found node is not among the matches, the index stays -1 and Find Next begins at
        // match 0.
        for (size_t i = 0; i < fMatches.size(); ++i)
            if (fMatches[i].Node == found) fMatchIdx = static_cast<int>(i);
        SearchBox->SetNoMatch(fMatches.empty());
    }
    SetFound(found);
    Highlight = std::make_unique<TCellHighlight>(*View.M);
}

// Returns true for an event dealt with here and false for one the matrix should still get, such as
// a resize or a wheel turn without Ctrl.
bool TViewAids::ViewAidEvent(QEvent* E) {
    switch (E->type()) {
    case QEvent::Resize:
        if (IndicatorH) IndicatorH->Place();
        if (IndicatorV) IndicatorV->Place();
        return false;
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(E);
        if (!(we->modifiers() & Qt::ControlModifier)) return false;
        // A wheel that reports only sideways movement counts too. Only the sign matters, so each
        // event moves one zoom step, whatever the size of its delta.
        const int d = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
        if (d != 0) ZoomAt(ZoomStep(d > 0 ? 1 : -1), we->position());
        return true;
    }
    case QEvent::ToolTip:
        return View.M && ShowCellToolTip(static_cast<QHelpEvent*>(E));
    default:
        return false;
    }
}

bool TViewAids::ShowCellToolTip(QHelpEvent* He) {
    // While a routing gesture is under way no tip is made, and one still showing is hidden.
    const QString tip = View.M->RouteMode() == rmNone ? CellToolTip(He->pos()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Bound to the cell, so the tip goes when the pointer moves on to the next one.
    const auto* h = NodeAt(View.M->Nodes(dimH), static_cast<float>(He->pos().x()));
    const auto* v = NodeAt(View.M->Nodes(dimV), static_cast<float>(He->pos().y()));
    // Both nodes are non-null here: CellToolTip gives text only when it has found a node on each
    // axis at this same position.
    QToolTip::showText(He->globalPos(), tip, View.M, View.M->CellRect(h, v).toAlignedRect());
    return true;
}

// ---------------------------------------------------------------------------------------------
// View commands: a second button beside the menu button, so the form's own menu stays as it is.

void TViewAids::CreateViewCommands() {
    struct TDef {
        // The address of the member pointer, so that the loop below can store each new action in
        // its own member.
        QAction** Act;
        const char* Name;
        const char* Caption;
        QList<QKeySequence> Keys;
    };
    const TDef defs[] = {
        {&actFind, "actFind", "Find Channel ...", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {&actFindNext, "actFindNext", "Find Next", {QKeySequence(Qt::Key_F3)}},
        {&actFindPrev, "actFindPrev", "Find Previous", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
        {&actZoomIn,
         "actZoomIn",
         "Zoom In",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {&actZoomOut, "actZoomOut", "Zoom Out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {&actZoomReset, "actZoomReset", "Actual Size", {QKeySequence(Qt::CTRL | Qt::Key_0)}},
        {&actZoomFit, "actZoomFit", "Zoom to fit", {}},
    };
    for (const TDef& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setShortcuts(d.Keys);
        a->setShortcutContext(Qt::WindowShortcut);
        // The shortcuts work through the window, so they do not depend on the menu being open.
        Window->addAction(a);
        // Disabled until Attach, since there is no matrix to act on yet.
        a->setEnabled(false);
        *d.Act = a;
    }
    // Has to follow the loop, which creates the actions the menu lists, and precede the button's
    // setMenu, which needs popView.
    BuildViewMenu();
    // Worked out when a command is triggered, not when it is connected, so it follows the matrix's
    // current size.
    const auto centre = [this] {
        return View.M ? QPointF(View.M->width() / 2.0, View.M->height() / 2.0) : QPointF();
    };
    connect(actZoomIn, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomIn, [&] { ZoomAt(ZoomStep(1), centre()); }); });
    connect(actZoomOut, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomOut, [&] { ZoomAt(ZoomStep(-1), centre()); }); });
    connect(actZoomReset, &QAction::triggered, this,
            [this, centre] { RunGuarded(actZoomReset, [&] { ZoomAt(100, centre()); }); });
    connect(actZoomFit, &QAction::triggered, this, [this] {
        RunGuarded(actZoomFit, [this] {
            // ZoomAt does nothing if the zoom already fits; the bars are still set to 0 so that
            // the grid's beginning comes into view.
            ZoomAt(FitZoom(), QPointF());
            if (View.ScrBoxH) View.ScrBoxH->horizontalScrollBar()->setValue(0);
            if (View.ScrBoxV) View.ScrBoxV->verticalScrollBar()->setValue(0);
        });
    });
    connect(actFind, &QAction::triggered, this, [this] {
        RunGuarded(actFind, [this] {
            if (!View.M) return;
            PlaceViewAids();
            SearchBox->show();
            SearchBox->raise();
            SearchBox->setFocus(Qt::ShortcutFocusReason);
            // Typing then replaces the last search text.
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
    btnView->setIcon(Window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnView->setIconSize(QSize(24, 24));
    // Reached with Tab after the menu button; a click leaves the keyboard where it was.
    btnView->setFocusPolicy(Qt::TabFocus);
    TWindowAccess::Name(btnView, QStringLiteral("View"), QStringLiteral("Find, zoom and layout"));
    btnView->setToolTip(QStringLiteral("Find, zoom and layout"));
    btnView->setPopupMode(QToolButton::InstantPopup);
    btnView->setMenu(popView);
    btnView->raise();
}

void TViewAids::BuildViewMenu() {
    popView = new QMenu(Window);
    popView->setObjectName(QStringLiteral("popView"));
    const QList<QList<QAction*>> sections = {
        {actFind, actFindNext, actFindPrev},
        {actZoomIn, actZoomOut, actZoomReset, actZoomFit},
        Host.LayoutCommands,
    };
    for (const QList<QAction*>& section : sections) {
        // Skipped before the separator is added, so an empty list of layout commands leaves no
        // separator at the menu's end.
        if (section.isEmpty()) continue;
        if (!popView->isEmpty()) popView->addSeparator();
        popView->addActions(section);
    }
}

void TViewAids::PlaceViewAids() {
    if (!SearchBox || !View.M) return;
    const QSize s = SearchBox->sizeHint();
    // Beside the grid's last column where the window has room, else at the window's right edge.
    const auto& cols = View.M->Nodes(dimH).L;
    const int gridEnd = cols.empty() ? 0 : static_cast<int>(std::ceil(cols.back()->Pos + cols.back()->Size));
    // With a matrix 1000 wide and a box 240 wide, right is 748. A grid ending at 400 puts the box
    // at 412, one ending at 900 puts it at 748. In a matrix too narrow for the box, right is
    // negative and the outer max gives 0.
    const int right = View.M->width() - SearchBox->width() - 12;
    SearchBox->setGeometry(View.M->x() + std::max(0, std::min(gridEnd + 12, right)), View.M->y() + 8,
                           SearchBox->width(), s.height());
}

// ---------------------------------------------------------------------------------------------
// Finding a channel

void TViewAids::FindText(const QString& Text) {
    // Starts afresh on each change of text. Matches of the horizontal header come before those of
    // the vertical one, and the first is shown at once.
    fMatches.clear();
    fMatchIdx = -1;
    for (TBaseHeader* h : {View.HdrH, View.HdrV})
        if (h)
            for (const THdrNode* n : FindHeaderNodes(h->Node(), Text))
                fMatches.push_back({h, n});
    // Blank text is not reported as a failed search.
    if (SearchBox) SearchBox->SetNoMatch(!Text.trimmed().isEmpty() && fMatches.empty());
    if (fMatches.empty()) return SetFound(nullptr);
    GoToMatch(0);
}

void TViewAids::FindStep(int Dir) {
    // CloseFind keeps the text and the matches, so Find Next or Find Previous can bring the box
    // back and go on from the last match. The keyboard focus is left where it is.
    if (SearchBox && !SearchBox->isVisible() && View.M && !SearchBox->text().isEmpty()) {
        PlaceViewAids();
        SearchBox->show();
        SearchBox->raise();
    }
    if (fMatches.empty()) return;
    const int n = static_cast<int>(fMatches.size());
    // Wraps at both ends. The added n is needed because % keeps the sign in C++: with 3 matches,
    // going back from 0 gives -1, then 2.
    GoToMatch(((fMatchIdx + Dir) % n + n) % n);
}

void TViewAids::CloseFind() {
    if (!SearchBox) return;
    // The keyboard goes back to the grid, which takes the arrows, Space and Delete.
    QWidget* next = View.M ? static_cast<QWidget*>(View.M) : Window;
    // Done before hiding, because Qt passes the focus on by itself when the widget holding it is
    // hidden.
    next->setFocus(Qt::OtherFocusReason);
    SearchBox->hide();
    SetFound(nullptr);
}

void TViewAids::GoToMatch(int Idx) {
    fMatchIdx = Idx;
    const TMatch& m = fMatches[static_cast<size_t>(Idx)];
    // Comes before the scrolling, which reads the node's position and size, and expanding can
    // change both.
    m.Hdr->ExpandTo(m.Node);
    ScrollIntoView(m.Hdr, m.Node);
    SetFound(m.Node);
}

void TViewAids::SetFound(const THdrNode* N) {
    if (fFound == N) return;
    // Either node may be null here, when nothing was found before or nothing is now, so
    // SetNodeMark has to accept null.
    SetNodeMark(fFound, hmFound, false);
    fFound = N;
    SetNodeMark(fFound, hmFound, true);
    if (View.M) View.M->SetFoundNode(N);
}

// Centres N along its header's groups axis unless the grid shows it whole already.
void TViewAids::ScrollIntoView(TBaseHeader* Hdr, const THdrNode* N) {
    const bool horz = Hdr == View.HdrH;
    QScrollArea* box = horz ? View.ScrBoxH : View.ScrBoxV;
    if (!box) return;
    // A flick still running would go on moving the bar after the new value is set.
    if (QScroller::hasScroller(box)) QScroller::scroller(box)->stop();
    QScrollBar* bar = horz ? box->horizontalScrollBar() : box->verticalScrollBar();
    const qreal len = View.M ? (horz ? View.M->width() : View.M->height())
                             : (horz ? box->viewport()->width() : box->viewport()->height());
    const qreal pos = Hdr->GetNodePos(N, axGroups), size = Hdr->GetNodeSize(N, axGroups);
    if (pos >= bar->value() && pos + size <= bar->value() + len) return;
    // A node at 900 of size 20 in a view 400 long gives 900 - 190 = 710, so it shows from 190 to
    // 210. Near either end the bar limits the value, and the node sits off centre.
    bar->setValue(static_cast<int>(std::lround(pos - (len - size) / 2)));
}

// ---------------------------------------------------------------------------------------------
// Zoom

void TViewAids::SetZoom(int32_t Value) {
    // A stored value out of range is taken to the nearest limit.
    const int z = std::clamp<int32_t>(Value, MinZoom, MaxZoom);
    // With a matrix the change goes through ZoomAt, which ignores it during a gesture; without one
    // the value is only kept for later.
    if (View.M)
        ZoomAt(z, QPointF(View.M->width() / 2.0, View.M->height() / 2.0));
    else
        fZoom = z;
}

// From 100 this gives 110 or 90; beyond the last step in either direction it gives the limit.
int TViewAids::ZoomStep(int Dir) const {
    if (Dir > 0) {
        for (int s : ZoomSteps)
            if (s > fZoom) return s;
        return MaxZoom;
    }
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
        if (*it < fZoom) return *it;
    return MinZoom;
}

int TViewAids::FitZoom() const {
    if (!View.HdrH || !View.HdrV) return fZoom;
    // Logical sizes: the grid's lengths and the headers' depths both scale with the zoom; one
    // pixel is kept for the rounding of the edges.
    const qreal w = View.HdrH->Width() + View.HdrV->Width();
    // The grid's height is the vertical header's length, with the horizontal header's depth above
    // it; the width adds up the same way.
    const qreal h = View.HdrV->Height() + View.HdrH->Height();
    const QSizeF room = Host.Room();
    const qreal roomW = room.width(), roomH = room.height();
    if (w <= 0 || h <= 0) return fZoom;
    // The tighter direction decides: 1250 x 500 in a room of 1000 x 600 gives 0.8 and 1.2, so 80.
    // Rounding down keeps the result from exceeding the room.
    const int z = static_cast<int>(std::floor(std::min(roomW / w, roomH / h) * 100));
    return std::clamp(z, MinZoom, MaxZoom);
}

// Anchor is a point in the matrix's coordinates. Without a matrix or headers only the clamped zoom
// is stored.
void TViewAids::ZoomAt(int Percent, QPointF Anchor) {
    const int z = std::clamp(Percent, MinZoom, MaxZoom);
    if (!View.M || !View.HdrH || !View.HdrV) {
        fZoom = z;
        return;
    }
    // Scaling re-lays out the matrix, which would cancel a gesture under way.
    if (z == fZoom || View.M->RouteMode() != rmNone) return;
    QScrollBar* hb = View.ScrBoxH->horizontalScrollBar();
    QScrollBar* vb = View.ScrBoxV->verticalScrollBar();
    for (QScrollArea* b : {View.ScrBoxH, View.ScrBoxV})
        if (QScroller::hasScroller(b)) QScroller::scroller(b)->stop();
    // The cell under the anchor stays under it, at the same share of its width and height.
    // Labels are laid out in whole pixels at every scale, so the cell is followed by its node:
    // scaling the content point alone drifts with every label before it.
    const qreal f = static_cast<qreal>(z) / fZoom;
    struct TKeep {
        const THdrNode* Node = nullptr;
        qreal Share = 0;
    };
    auto keep = [](const TMatrix::TNodesInfo& N, qreal P) {
        const auto* i = NodeAt(N, static_cast<float>(P));
        // The size test guards the division. An empty TKeep makes target fall back to plain
        // scaling.
        return i && i->Size > 0 ? TKeep{i->Node, (P - i->Pos) / i->Size} : TKeep{};
    };
    // Taken before the headers are zoomed, while the matrix's nodes still describe the old layout.
    const TKeep kx = keep(View.M->Nodes(dimH), Anchor.x()), ky = keep(View.M->Nodes(dimV), Anchor.y());
    auto target = [&](TBaseHeader* Hdr, const TKeep& K, int Value, qreal A) {
        // No cell lay under the anchor, so the content point is scaled: from 100 to 150 percent
        // with the bar at 300 and the anchor at 100, (300 + 100) * 1.5 - 100 = 500.
        if (!K.Node) return (Value + A) * f - A;
        // Uses the node's new place: at 600 with size 30, share 0.5 and the anchor at 100, the bar
        // goes to 600 + 15 - 100 = 515.
        return Hdr->GetNodePos(K.Node, axGroups) + K.Share * Hdr->GetNodeSize(K.Node, axGroups) - A;
    };
    fZoom = z;
    bZooming = true;
    try {
        // The old scroll values are read first, as the new layout may move the bars.
        const int hv = hb->value(), vv = vb->value();
        View.HdrH->SetZoom(static_cast<float>(z) / 100);
        View.HdrV->SetZoom(static_cast<float>(z) / 100);
        Host.PlaceHeaders();
        // Set only after the headers are zoomed and placed: target needs the new node positions,
        // and a scroll bar cuts a value to the range it has at that moment.
        hb->setValue(static_cast<int>(std::lround(target(View.HdrH, kx, hv, Anchor.x()))));
        vb->setValue(static_cast<int>(std::lround(target(View.HdrV, ky, vv, Anchor.y()))));
    } catch (...) {
        // Cleared on this way out too, or the flag would stay set after a failed zoom.
        bZooming = false;
        throw;
    }
    bZooming = false;
    // Read back from the bars, which may have limited the wanted value, so the matrix is drawn
    // where the headers really stand.
    View.DrawOfsH = -static_cast<float>(hb->value());
    View.DrawOfsV = -static_cast<float>(vb->value());
    View.M->ReInit(View.DrawOfsH, View.DrawOfsV);
    // The highlight, the indicators and the search box follow last, since they depend on the
    // offsets and layout just set.
    CurrentCellChanged();
    ShowScrollPosition();
    PlaceViewAids();
}
