#include "frm_Main.h"

#include "CellHighlight.h"
#include "EventHook.h"
#include "HeaderSearch.h"
#include "Headers.h"
#include "Matrix.h"
#include "ScrollIndicator.h"
#include "SearchBox.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QToolButton>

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

void TfrmMain::DetachViewAids() {
    // The matches point into the headers that are about to go.
    SetFound(nullptr);
    fMatches.clear();
    fMatchIdx = -1;
    if (SearchBox) SearchBox->hide();
    Highlight.reset();
    IndicatorH = IndicatorV = nullptr;
}

void TfrmMain::ShowScrollPosition() {
    if (!M || !IndicatorH || !IndicatorV) return;
    if (HdrH) IndicatorH->SetRange(-DrawOfsH, M->width(), HdrH->width());
    if (HdrV) IndicatorV->SetRange(-DrawOfsV, M->height(), HdrV->height());
}

void TfrmMain::AttachViewAids() {
    Highlight = std::make_unique<TCellHighlight>(*M);
    IndicatorH = new TScrollIndicator(M, Qt::Horizontal);
    IndicatorV = new TScrollIndicator(M, Qt::Vertical);
    // The hook goes with the matrix.
    TEventHook::Install(M, {M}, [this](QObject*, QEvent* E) {
        if (E->type() == QEvent::Resize) {
            if (IndicatorH) IndicatorH->Place();
            if (IndicatorV) IndicatorV->Place();
        }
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
    const TDef defs[] = {
        {&actFind, "actFind", "Find Channel ...", {QKeySequence(Qt::CTRL | Qt::Key_F)}, nullptr},
        {&actFindNext, "actFindNext", "Find Next", {QKeySequence(Qt::Key_F3)}, nullptr},
        {&actFindPrev, "actFindPrev", "Find Previous", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}, nullptr},
    };
    popView = new QMenu(this);
    popView->setObjectName(QStringLiteral("popView"));
    for (const TDef& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setShortcuts(d.Keys);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        popView->addAction(a);
        *d.Act = a;
    }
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
    connect(actFindNext, &QAction::triggered, this, [this] { RunGuarded(actFindNext, [this] { FindStep(1); }); });
    connect(actFindPrev, &QAction::triggered, this, [this] { RunGuarded(actFindPrev, [this] { FindStep(-1); }); });

    SearchBox = new TSearchBox(Client);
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
    btnView->setFocusPolicy(Qt::NoFocus);
    btnView->setToolTip(QStringLiteral("Find and zoom"));
    btnView->setPopupMode(QToolButton::InstantPopup);
    btnView->setMenu(popView);
    btnView->raise();
}

void TfrmMain::PlaceViewAids() {
    if (!SearchBox || !M) return;
    const QSize s = SearchBox->sizeHint();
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
            for (const THdrNode* n : FindHeaderNodes(h->Node(), Text)) fMatches.push_back({h, n});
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
    GoToMatch(((fMatchIdx + Dir) % n + n) % n);
}

void TfrmMain::CloseFind() {
    if (!SearchBox) return;
    SearchBox->hide();
    SetFound(nullptr);
    setFocus(Qt::OtherFocusReason);
}

void TfrmMain::GoToMatch(int Idx) {
    fMatchIdx = Idx;
    const TMatch& m = fMatches[static_cast<size_t>(Idx)];
    m.Hdr->ExpandTo(m.Node);
    ScrollIntoView(m.Hdr, m.Node);
    SetFound(m.Node);
}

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
    const qreal len = M ? (horz ? M->width() : M->height()) : (horz ? box->viewport()->width() : box->viewport()->height());
    const qreal pos = Hdr->GetNodePos(N, axGroups), size = Hdr->GetNodeSize(N, axGroups);
    if (pos >= bar->value() && pos + size <= bar->value() + len) return;
    bar->setValue(static_cast<int>(std::lround(pos - (len - size) / 2)));
}
