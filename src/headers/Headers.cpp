// SPDX-License-Identifier: GPL-3.0-or-later
#include "Headers.h"

#include "FitText.h"
#include "HeaderAccessible.h"
#include "config/CfgHdl.h"
#include "config/SysUtils.h"
#include "layout/LayoutReader.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <QStyleHints>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Widget geometry is whole pixels at the header's zoom.
QRect ToRect(const THdrControl& C, float Z) {
    const int l = HdrPixel(C.X() * Z), t = HdrPixel(C.Y() * Z);
    const int r = HdrPixel((C.X() + C.Width()) * Z), b = HdrPixel((C.Y() + C.Height()) * Z);
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

// Path levels pushed by a header are popped again on every way out.
template <typename Fn> void WithSubPath(TConfig& Cfg, const void* Owner, const QString& Path, Fn&& Body) {
    Cfg.PushPath(Owner);
    try {
        Cfg.ChangePath(Path, Owner);
        Body();
    } catch (...) {
        Cfg.PopPath(Owner);
        throw;
    }
    Cfg.PopPath(Owner);
}

// The control of a node; the two kinds a header holds are found without a cross cast, which
// keeps GetNodePos over a long visible sequence quick.
THdrControl* Ctl(const THdrNode* N) {
    if (!N) return nullptr;
    QObject* c = N->Data.C;
    if (auto* lb = qobject_cast<TChnLabel*>(c)) return lb;
    if (auto* h = qobject_cast<TBaseHeader*>(c)) return h;
    return HdrControlOf(N);
}

// Channel labels are drawn in the header's font at a size of their own.
QFont LabelFont(QFont F) {
    F.setPixelSize(11);
    return F;
}

QPointF LocalPos(const QMouseEvent* e) {
    return e->position();
}

// Shows Tip for a help event, or hides a tip left from elsewhere when there is none.
bool ShowTip(QWidget* W, QEvent* e, const QString& Tip, const QRect& Area) {
    auto* he = static_cast<QHelpEvent*>(e);
    if (Tip.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
    } else {
        QToolTip::showText(he->globalPos(), Tip, W, Area);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TTitleButton

TTitleButton::TTitleButton(QWidget* AOwner) : QWidget(AOwner) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TTitleButton::GeometryChanged() {
    auto* grp = qobject_cast<TBaseHeader*>(parentWidget());
    TBaseHeader* root = grp ? grp->RootHeader() : nullptr;
    if (root && root->DeferGeometry(this, this, bGeomPending)) return;
    setGeometry(ToRect(*this, root ? root->Zoom() : 1));
}

void TTitleButton::SetMark(uint8_t Mark, bool bOn) {
    const uint8_t m = bOn ? (fMarks | Mark) : (fMarks & ~Mark);
    if (m == fMarks) return;
    fMarks = m;
    update();
}

namespace {

// A group whose label shows its caption has no title to mark: its label carries the marks.
QObject* MarkedControl(const THdrNode* N) {
    if (!N) return nullptr;
    QObject* c = N->Data.C;
    if (auto* g = qobject_cast<TSubHeader*>(c); g && g->CaptionOnLabel() && N->FirstSub())
        return N->FirstSub()->Data.C;
    return c;
}

} // namespace

void SetNodeMark(const THdrNode* N, uint8_t Mark, bool bOn) {
    QObject* c = MarkedControl(N);
    if (auto* lb = qobject_cast<TChnLabel*>(c))
        lb->SetMark(Mark, bOn);
    else if (auto* g = qobject_cast<TSubHeader*>(c))
        g->btnName->SetMark(Mark, bOn);
}

uint8_t NodeMarks(const THdrNode* N) {
    QObject* c = MarkedControl(N);
    if (auto* lb = qobject_cast<TChnLabel*>(c)) return lb->Marks();
    if (auto* g = qobject_cast<TSubHeader*>(c)) return g->btnName->Marks();
    return 0;
}

bool TTitleButton::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* grp = qobject_cast<TSubHeader*>(parentWidget());
        return ShowTip(this, e, grp ? grp->ToolTipText() : QString(), rect());
    }
    return QWidget::event(e);
}

void TTitleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn in logical units: at any zoom the button looks the same, only larger or smaller.
    auto* grp = qobject_cast<TBaseHeader*>(parentWidget());
    const qreal z = grp ? grp->Zoom() : 1;
    p.scale(z, z);
    const QRectF area(0, 0, width() / z, height() / z);
    p.setRenderHint(QPainter::Antialiasing);
    const TViewColors colors = ViewColors(palette());
    const QRectF r = area.adjusted(0.5, 0.5, -0.5, -0.5);
    if (r.width() > 1 && r.height() > 1) {
        // A face with a soft sheen over the title row; a tall button (the left-edge header)
        // stays flat below it.
        const bool hot = underMouse();
        const qreal row = std::min<qreal>(r.height(), std::max(HdrCfg.MinGrpHeight(), 1));
        QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + row));
        if (bPressed) {
            g.setColorAt(0, colors.PressedTop);
            g.setColorAt(1, colors.PressedBottom);
        } else if (hot) {
            g.setColorAt(0, colors.HotTop);
            g.setColorAt(1, colors.HotBottom);
        } else {
            g.setColorAt(0, colors.FaceTop);
            g.setColorAt(1, colors.FaceBottom);
        }
        p.setPen(QPen(hot ? colors.HotBorder : colors.Border, 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 3, 3);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintMarks(p, area.adjusted(1, 1, -1, -1), fMarks, colors);
    if (OnPaint) OnPaint(this, p, area);
}

void TTitleButton::enterEvent(QEnterEvent*) {
    if (OnMouseEnter) OnMouseEnter(this);
    update();
}

void TTitleButton::leaveEvent(QEvent*) {
    if (OnMouseLeave) OnMouseLeave(this);
    update();
}

void TTitleButton::mousePressEvent(QMouseEvent* e) {
    bPressed = e->button() == Qt::LeftButton;
    if (bPressed) {
        // Screen positions: the button moves with the header when the press drags it.
        PressPos = e->globalPosition();
        bDragged = false;
    }
    update();
    const QPointF pt = LocalPos(e);
    if (OnMouseDown) OnMouseDown(this, e->button(), e->modifiers(), float(pt.x()), float(pt.y()));
}

void TTitleButton::mouseReleaseEvent(QMouseEvent* e) {
    // A press that became a scroll drag is no click, even when released over the button.
    const bool click =
        bPressed && !bDragged && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) bPressed = false;
    update();
    const QPointF pt = LocalPos(e);
    if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), float(pt.x()), float(pt.y()));
    if (click && OnClick) OnClick(this);
}

void TTitleButton::mouseMoveEvent(QMouseEvent* e) {
    if (bPressed && !bDragged &&
        (e->globalPosition() - PressPos).manhattanLength() >=
            QGuiApplication::styleHints()->startDragDistance())
        bDragged = true;
    const QPointF pt = LocalPos(e);
    if (OnMouseMove) OnMouseMove(this, e->modifiers(), float(pt.x()), float(pt.y()));
}

// ---------------------------------------------------------------------------------------------
// TBaseHeader

TBaseHeader::TBaseHeader(QWidget* AOwner, CLayouter Layouter, QWidget* ViewPort)
    : QWidget(AOwner), fNode(std::make_unique<THdrNode>(this)) {
    fNode->Data.C = this;
    fNode->Data.Chn.ChnId = -1;
    L = Layouter;
    VP = ViewPort;
    fExpanded = true;
    PosAxGrps = static_cast<float>(HdrCfg.TopLeftOfs());
    PosAxSubGrps = static_cast<float>(HdrCfg.TopLeftOfs());
    setMouseTracking(true);
    THeaderAccess::Install();
}

TBaseHeader::~TBaseHeader() = default;

void TBaseHeader::GeometryChanged() {
    // The scroll box places the header itself; only a group follows its logical position.
    if (!fNode->Parent()) return resize(ToRect(*this, fZoom).size());
    TBaseHeader* root = RootHeader();
    if (root && root->DeferGeometry(this, this, bGeomPending)) return;
    setGeometry(ToRect(*this, root ? root->fZoom : 1));
}

TBaseHeader* TBaseHeader::RootHeader() const {
    // Nodes are never moved, so once a group hangs in a tree its root stays.
    if (fRootHdr) return fRootHdr;
    auto* root = qobject_cast<TBaseHeader*>(fNode->Root()->Data.C);
    if (fNode->Parent()) fRootHdr = root;
    return root;
}

const std::vector<THdrControl*>& TBaseHeader::SubCtls() const {
    // Subs are appended (ReplaceGroups drops the list when it changes them), so only the new ones
    // are looked up.
    const auto& subs = fNode->Subs();
    if (fSubCtls.size() > subs.size()) fSubCtls.clear();
    for (size_t i = fSubCtls.size(); i < subs.size(); ++i)
        fSubCtls.push_back(Ctl(subs[i]));
    return fSubCtls;
}

bool TBaseHeader::DeferGeometry(QWidget* W, THdrControl* C, bool& bPending) {
    if (fBatch <= 0) return false;
    if (!bPending) {
        bPending = true;
        fPendingGeom.push_back({W, C, &bPending});
    }
    return true;
}

void TBaseHeader::EndBatch() {
    if (--fBatch > 0) return;
    fBatch = 0;
    std::vector<TPendingGeom> pending;
    pending.swap(fPendingGeom);
    for (const TPendingGeom& p : pending) {
        *p.bPending = false;
        p.W->setGeometry(ToRect(*p.C, fZoom));
    }
}

void TBaseHeader::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Scrolling moves the header; captions keep to the visible edge, so they are redrawn.
    if (VP && !fNode->Parent()) update();
}

void TBaseHeader::mousePressEvent(QMouseEvent* e) {
    if (!OnMouseDown) return QWidget::mousePressEvent(e);
    const QPointF pt = LocalPos(e);
    OnMouseDown(this, e->button(), e->modifiers(), float(pt.x()), float(pt.y()));
}

void TBaseHeader::mouseReleaseEvent(QMouseEvent* e) {
    if (!OnMouseUp) return QWidget::mouseReleaseEvent(e);
    const QPointF pt = LocalPos(e);
    OnMouseUp(this, e->button(), e->modifiers(), float(pt.x()), float(pt.y()));
}

void TBaseHeader::mouseMoveEvent(QMouseEvent* e) {
    if (!OnMouseMove) return QWidget::mouseMoveEvent(e);
    const QPointF pt = LocalPos(e);
    OnMouseMove(this, e->modifiers(), float(pt.x()), float(pt.y()));
}

void TBaseHeader::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (OnMouseLeave) OnMouseLeave(this);
}

void TBaseHeader::UpdateSize() {
    if (Deferring()) {
        bNeedsResize = true;
        return;
    }
    ResizeSelf();
}

void TBaseHeader::ResizeSelf() {
    if (!fNode->HasSubs()) return;
    if (Initializing > 0) AlignCaptionLabels();
    if (const THdrControl* last = SubCtls().back()) SetSizeAx(axGroups, L->GetExtPosAxGroups(*last));
    if (Initializing > 0)
        SetSizeAx(axSubGroups, GetMaxExtPosAxSubGroups() + static_cast<float>(HdrCfg.RightBottomOfs()));
    if (fOnSizeChanged) fOnSizeChanged(this);
}

namespace {

struct TCaptionLabel {
    TSubHeader* G;
    TChnLabel* Lb;
    float Start; // along the nesting axis, in the header
};

// The labels that show their group's caption, each with where it starts in the header.
void CollectCaptionLabels(const THdrNode* N, CLayouter L, float Base, std::vector<TCaptionLabel>& Out) {
    for (const THdrNode* s : N->Subs()) {
        auto* g = qobject_cast<TSubHeader*>(s->Data.C);
        if (!g) return;
        const float at = Base + L->GetPosAxSubGroups(*g);
        if (g->CaptionOnLabel()) {
            if (auto* lb = qobject_cast<TChnLabel*>(s->FirstSub() ? s->FirstSub()->Data.C : nullptr))
                Out.push_back({g, lb, at + L->GetPosAxSubGroups(*lb)});
            continue;
        }
        CollectCaptionLabels(s, L, at, Out);
    }
}

// Groups whose contents changed re-measure, innermost first, up to the header's top level.
void Remeasure(TSubHeader* G, std::vector<TSubHeader*>& Done) {
    for (const THdrNode* n = G->Node(); n && n->Parent(); n = n->Parent()) {
        auto* g = qobject_cast<TSubHeader*>(n->Data.C);
        if (!g || std::find(Done.begin(), Done.end(), g) != Done.end()) return;
        Done.push_back(g);
    }
}

} // namespace

void TBaseHeader::AlignCaptionLabels() {
    if (fNode->Parent()) return;
    std::vector<TCaptionLabel> labels;
    CollectCaptionLabels(fNode.get(), L, 0, labels);
    if (labels.empty()) return;
    float edge = 0;
    for (const TCaptionLabel& c : labels)
        edge = std::max(
            edge, c.Start + std::max(static_cast<float>(HdrCfg.ChnLbWidth()), LabelLength(c.G->Caption())));
    std::vector<TSubHeader*> changed;
    for (const TCaptionLabel& c : labels) {
        const float len = edge - c.Start;
        if (L->GetSizeAxSubGroups(*c.Lb) == len) continue;
        const float start = L->GetPosAxSubGroups(*c.Lb);
        L->SetSizeAxSubGroups(*c.Lb, len);
        L->SetPosAxSubGroups(*c.Lb, start + L->GetOffsChannelLabelsAxSubGroups(QSizeF(len, 0)));
        Remeasure(c.G, changed);
    }
    // Innermost first: a group's depth is its deepest sub's.
    std::sort(changed.begin(), changed.end(), [](const TSubHeader* A, const TSubHeader* B) {
        return A->Node()->Layer() > B->Node()->Layer();
    });
    for (TSubHeader* g : changed)
        static_cast<TBaseHeader*>(g)->ResizeSelf();
}

void TBaseHeader::SetSizeAx(TAxis Ax, float V) {
    L->SetSize(*this, Ax, V);
}

QString TBaseHeader::GetCaption() const {
    return QString();
}

void TBaseHeader::SetCaption(const QString&) {}

void TBaseHeader::SetExpanded(bool) {}

bool TBaseHeader::GetExpanded() const {
    return fExpanded;
}

void TBaseHeader::CheckNesting(const TConfig& Cfg) {
    const TIniDocument& doc = Cfg.Document();
    const QString base = Cfg.CurrentPath();
    struct TLevel {
        QString Path; // with its trailing separator
        int Next;
    };
    // Walked as the groups are built, by the same rule for which of them exist, without recursion.
    std::vector<TLevel> open{{base.isEmpty() ? base : base + QLatin1Char('\\'), 0}};
    while (!open.empty()) {
        const QString sub = open.back().Path + QString::number(open.back().Next++);
        if (!doc.SectionPrefixExists(sub)) {
            open.pop_back();
            continue;
        }
        if (static_cast<int>(open.size()) > MaxNesting)
            throw EConvertError(
                QStringLiteral(
                    "Init: ERROR. Groups nested too deeply in \"%1\": a header holds at most %2 levels.")
                    .arg(sub)
                    .arg(MaxNesting));
        open.push_back({sub + QLatin1Char('\\'), 0});
    }
}

void TBaseHeader::Init(TConfig& Cfg) {
    CheckNesting(Cfg);
    Build(ReadLayoutSide(Cfg));
}

float TBaseHeader::LabelLength(const QString& Text) const {
    const TBaseHeader* root = RootHeader();
    auto& cache = (root ? root : this)->fLabelLengths;
    const QFont font = LabelFont(this->font());
    if (!cache || cache->Font != font || cache->ByText.size() > 10000) {
        cache = std::make_unique<TLabelLengths>();
        cache->Font = font;
        cache->Metrics.emplace(font);
    }
    auto it = cache->ByText.constFind(Text);
    // The label keeps 3 units of its box free and a little air beside that.
    if (it == cache->ByText.constEnd())
        it = cache->ByText.insert(Text,
                                  static_cast<float>(std::ceil(cache->Metrics->horizontalAdvance(Text))) + 6);
    return *it;
}

void TBaseHeader::Build(const TLayoutSide& Side) {
    std::function<void(const std::vector<TLayoutGroup>&)> band = [&](const std::vector<TLayoutGroup>& Gs) {
        for (const TLayoutGroup& g : Gs) {
            if (g.CaptionOnLabel && g.HasChannels() && g.NumChn == 1)
                fLabelBand = std::max(fLabelBand, LabelLength(g.Caption));
            band(g.Subs);
        }
    };
    band(Side.Groups);
    InitBatch([&] {
        CreateSubHeaders(Side.Groups);
        UpdateSize();
    });
}

// Groups made or replaced as one batch: sizes and positions settle once, whether Fn ends or throws.
void TBaseHeader::InitBatch(const std::function<void()>& Fn) {
    ++Initializing;
    BeginBatch();
    try {
        Fn();
    } catch (...) {
        --Initializing;
        EndBatch();
        throw;
    }
    --Initializing;
    EndBatch();
}

void TBaseHeader::Load(TConfig& Cfg, bool bIgnoreExists) {
    // Loading sets every group at once; re-placing all following groups after each one would
    // cost the square of their number, so sizes and positions are settled once at the end. The
    // result is the same, and the header reports its size once.
    BeginBatch();
    ++fDeferArrange;
    ++fLoading;
    try {
        LoadSubs(Cfg, bIgnoreExists);
    } catch (...) {
        --fLoading;
        EndLoad();
        throw;
    }
    --fLoading;
    EndLoad();
}

void TBaseHeader::ExpandTo(const THdrNode* N) {
    std::vector<TSubHeader*> closed;
    for (const THdrNode* a = N ? N->Parent() : nullptr; a && a != fNode.get(); a = a->Parent())
        if (auto* g = qobject_cast<TSubHeader*>(a->Data.C); g && !g->GetExpanded()) closed.push_back(g);
    if (closed.empty()) return;
    // As in Load: every group first, then one settling pass and one size report.
    BeginBatch();
    ++fDeferArrange;
    try {
        std::for_each(closed.rbegin(), closed.rend(), [](TSubHeader* g) { g->SetExpanded(true); });
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}

void TBaseHeader::SetGroupsExpanded(const std::vector<TSubHeader*>& Groups, bool bExpanded) {
    if (Groups.empty()) return;
    BeginBatch();
    ++fDeferArrange;
    try {
        for (TSubHeader* g : Groups)
            g->SetExpanded(bExpanded);
    } catch (...) {
        EndLoad();
        throw;
    }
    EndLoad();
}

void TBaseHeader::EndLoad() {
    // A size handler that raises must not leave the widgets waiting for their geometry.
    try {
        if (--fDeferArrange <= 0) {
            fDeferArrange = 0;
            Settle();
        }
    } catch (...) {
        EndBatch();
        throw;
    }
    EndBatch();
}

void TBaseHeader::Settle() {
    const auto& subs = fNode->Subs();
    if (!subs.empty() && qobject_cast<TSubHeader*>(subs.front()->Data.C))
        for (const THdrNode* s : subs)
            if (auto* g = qobject_cast<TSubHeader*>(s->Data.C)) g->Settle();
    if (fArrangeFrom >= 0) {
        ArrangeFrom(static_cast<size_t>(fArrangeFrom));
        fArrangeFrom = -1;
    }
    if (bNeedsResize) {
        bNeedsResize = false;
        ResizeSelf();
        if (const THdrNode* p = fNode->Parent())
            if (auto* pc = qobject_cast<TBaseHeader*>(p->Data.C)) pc->DeferArrange(fNode.get());
    }
}

void TBaseHeader::DeferArrange(const THdrNode* N) {
    const auto& subs = fNode->Subs();
    const auto idx = static_cast<int>(std::find(subs.begin(), subs.end(), N) - subs.begin());
    if (fArrangeFrom < 0 || idx < fArrangeFrom) fArrangeFrom = idx;
    bNeedsResize = true;
}

bool TBaseHeader::Deferring() const {
    const TBaseHeader* root = RootHeader();
    return root && root->fDeferArrange > 0;
}

void TBaseHeader::Save(TConfig& Cfg, bool bIgnoreExists) {
    SaveSubs(Cfg, bIgnoreExists);
}

void TBaseHeader::LoadSubs(TConfig& Cfg, bool bIgnoreExists) {
    ForEachSubPath(Cfg, bIgnoreExists, [&](TSubHeader& g) { g.Load(Cfg, bIgnoreExists); });
}

void TBaseHeader::SaveSubs(TConfig& Cfg, bool bIgnoreExists) {
    ForEachSubPath(Cfg, bIgnoreExists, [&](TSubHeader& g) { g.Save(Cfg, bIgnoreExists); });
}

void TBaseHeader::ForEachSubPath(TConfig& Cfg, bool bIgnoreExists,
                                 const std::function<void(TSubHeader&)>& Fn) {
    int i = 0;
    for (THdrNode* sub : fNode->Subs()) {
        const QString name = QString::number(i++);
        if (!bIgnoreExists && !Cfg.PathExists(name)) continue;
        WithSubPath(Cfg, this, name, [&] {
            if (auto* g = qobject_cast<TSubHeader*>(sub->Data.C)) Fn(*g);
        });
    }
}

float TBaseHeader::GetNodePos(const THdrNode* N, TAxis Axis) const {
    const float z = Zoom();
    float pos = 0;
    // Zoomed, each level's start is rounded as its widget's is, so the sum is where it shows.
    for (const THdrNode* n = N; n && n != fNode.get(); n = n->Parent())
        if (const THdrControl* c = Ctl(n))
            pos += z == 1 ? L->GetPos(*c, Axis) : HdrPixel(L->GetPos(*c, Axis) * z);
    return pos;
}

float TBaseHeader::GetNodeSize(const THdrNode* N, TAxis Axis) const {
    const THdrControl* c = Ctl(N);
    if (!c) return 0;
    const float z = Zoom();
    if (z == 1) return L->GetSize(*c, Axis);
    const float p = L->GetPos(*c, Axis);
    return static_cast<float>(HdrPixel((p + L->GetSize(*c, Axis)) * z) - HdrPixel(p * z));
}

float TBaseHeader::Zoom() const {
    const TBaseHeader* r = RootHeader();
    return r ? r->fZoom : fZoom;
}

void TBaseHeader::SetZoom(float Z) {
    if (fNode->Parent() || Z <= 0 || Z == fZoom) return;
    fZoom = Z;
    GeometryMoved();
    // Every widget takes its new pixel box; the labels are redrawn by their groups.
    std::function<void(const THdrNode*)> place = [&](const THdrNode* n) {
        for (const THdrNode* s : n->Subs()) {
            auto* g = qobject_cast<TSubHeader*>(s->Data.C);
            if (!g) continue;
            g->setGeometry(ToRect(*g, Z));
            g->btnName->setGeometry(ToRect(*g->btnName, Z));
            g->update();
            place(s);
        }
    };
    place(fNode.get());
    resize(ToRect(*this, Z).size());
    if (fOnSizeChanged) fOnSizeChanged(this);
}

namespace {

// A collapsed group's caption widened over the free room up to End, as far as it needs.
void RunOn(TSubHeader& G, int End, float Z, int RowH) {
    const TFittedText shown = G.ShownCaption();
    if (shown.Text == G.Caption() && shown.Font == G.btnName->font()) return;
    const QRect own = ToRect(G, Z);
    const float need = G.TitleLayout(G.btnName->font(), THdrCfg::MaxSize * 100.0f, float(RowH)).Need;
    const int w = std::min(End - own.left(), HdrPixel(need * Z));
    if (w <= own.width()) return;
    G.setGeometry(QRect(own.topLeft(), QSize(w, own.height())));
    G.btnName->setGeometry(QRect(G.btnName->geometry().topLeft(), QSize(w, own.height())));
}

} // namespace

void TBaseHeader::RunOnCaptions(bool bOn) {
    if (fNode->Parent() || L != TVerticalLayout::Instance()) return;
    const float z = fZoom;
    const int rowH = HdrCfg.MinGrpHeight();
    std::function<void(const THdrNode*)> walk = [&](const THdrNode* n) {
        for (const THdrNode* s : n->Subs()) {
            auto* g = qobject_cast<TSubHeader*>(s->Data.C);
            if (!g) return;
            if (g->Expanded()) {
                walk(s);
                continue;
            }
            const QRect own = ToRect(*g, z);
            if (!bOn || !g->isVisibleTo(this)) {
                g->setGeometry(own);
                g->btnName->setGeometry(ToRect(*g->btnName, z));
                continue;
            }
            // Up to the end of the group holding it: the header's last offset stays free.
            const auto* holder = qobject_cast<const QWidget*>(n->Data.C);
            const int end = n == fNode.get() ? width() - HdrPixel(float(HdrCfg.RightBottomOfs()) * z)
                                             : (holder ? holder->width() : own.right() + 1);
            RunOn(*g, end, z, rowH);
        }
    };
    walk(fNode.get());
}

TSubHeader* TBaseHeader::MakeSubHeader(size_t At, const TLayoutGroup& Group, float& Pos) {
    auto* G = new TSubHeader(this, L, VP);
    G->OnMouseDown = OnMouseDown;
    G->OnMouseUp = OnMouseUp;
    G->OnMouseMove = OnMouseMove;
    G->OnMouseLeave = OnMouseLeave;
    fNode->Insert(At, G->Node());
    fSubCtls.clear();
    GeometryMoved();
    G->Init(Group);
    G->show();
    L->SetPos(*G, Pos, PosAxSubGrps);
    Pos += L->GetSize(*G, axGroups);
    return G;
}

TSubHeader* TBaseHeader::CreateSubHeaders(const std::vector<TLayoutGroup>& Groups) {
    TSubHeader* last = nullptr;
    for (const TLayoutGroup& g : Groups)
        last = MakeSubHeader(fNode->Subs().size(), g, PosAxGrps);
    return last;
}

bool TBaseHeader::GroupShows(const THdrNode* N, const TLayoutGroup& G) {
    const auto* g = qobject_cast<const TSubHeader*>(N->Data.C);
    if (!g) return false;
    const TChnInfo& chn = N->Data.Chn;
    if (chn.ChnId != G.ChnId || chn.UsrNr != G.UsrNr || chn.NumChn != G.NumChn || chn.Name != G.Caption ||
        chn.Info != G.Info || N->Data.Hint != G.Hint || g->GetCaption() != G.Caption ||
        g->MinGrpWidth() != std::min(G.MinGrpWidth, THdrCfg::MaxSize) ||
        g->MinGrpHeight() != std::min(G.MinGrpHeight, THdrCfg::MaxSize) || !G.Failure.isEmpty())
        return false;
    const auto& subs = N->Subs();
    if (G.Subs.empty())
        return subs.size() == chn.NumChn && (subs.empty() || qobject_cast<TChnLabel*>(subs.front()->Data.C));
    if (subs.size() != G.Subs.size()) return false;
    for (size_t i = 0; i < subs.size(); ++i)
        if (!GroupShows(subs[i], G.Subs[i])) return false;
    return true;
}

std::pair<size_t, size_t> TBaseHeader::UnchangedEnds(const std::vector<TLayoutGroup>& Groups) const {
    const auto& olds = fNode->Subs();
    size_t pre = 0, suf = 0;
    while (pre < olds.size() && pre < Groups.size() && GroupShows(olds[pre], Groups[pre]))
        ++pre;
    while (suf < olds.size() - pre && suf < Groups.size() - pre &&
           GroupShows(olds[olds.size() - 1 - suf], Groups[Groups.size() - 1 - suf]))
        ++suf;
    return {pre, suf};
}

namespace {

void ShiftSlots(THdrNode* N, int Delta) {
    N->Data.Chn.IntNr = static_cast<int16_t>(N->Data.Chn.IntNr + Delta);
    for (THdrNode* s : N->Subs())
        ShiftSlots(s, Delta);
}

} // namespace

void TBaseHeader::MoveFollowers(size_t From, const std::vector<TLayoutGroup>& Groups, float Shift) {
    const auto& subs = fNode->Subs();
    for (size_t i = From; i < subs.size() && i < Groups.size(); ++i) {
        if (const int delta = Groups[i].IntNr - subs[i]->Data.Chn.IntNr) ShiftSlots(subs[i], delta);
        if (Shift != 0)
            if (THdrControl* c = SubCtls()[i]) L->SetPosAxGroups(*c, L->GetPosAxGroups(*c) + Shift);
    }
}

std::unique_ptr<TSubHeader> TBaseHeader::TakeSubHeader(size_t At) {
    THdrNode* n = fNode->Subs()[At];
    auto* g = qobject_cast<TSubHeader*>(n->Data.C);
    fNode->Remove(n);
    fSubCtls.clear();
    GeometryMoved();
    if (g) g->hide();
    return std::unique_ptr<TSubHeader>(g);
}

std::vector<std::unique_ptr<TSubHeader>>
TBaseHeader::ReplaceGroups(size_t First, size_t Count, const std::vector<TLayoutGroup>& Groups, size_t Made) {
    std::vector<std::unique_ptr<TSubHeader>> gone;
    const auto& subs = fNode->Subs();
    First = std::min(First, subs.size());
    Count = std::min(Count, subs.size() - First);
    // The new groups start where the replaced ones did; those after them keep their gaps.
    const auto ctl = [&](size_t I) { return SubCtls()[I]; };
    auto pos = static_cast<float>(HdrCfg.TopLeftOfs());
    if (First < subs.size())
        pos = L->GetPosAxGroups(*ctl(First));
    else if (First > 0)
        pos = L->GetExtPosAxGroups(*ctl(First - 1));
    const bool bFollowers = First + Count < subs.size();
    const float followerPos = bFollowers ? L->GetPosAxGroups(*ctl(First + Count)) : 0;

    InitBatch([&] {
        for (size_t i = 0; i < Count; ++i)
            if (std::unique_ptr<TSubHeader> g = TakeSubHeader(First)) gone.push_back(std::move(g));
        for (size_t i = 0; i < Made; ++i)
            MakeSubHeader(First + i, Groups[First + i], pos);
        const float shift = bFollowers ? pos - followerPos : 0;
        MoveFollowers(First + Made, Groups, shift);
        ArrangeNew(First, Made);
        PosAxGrps = subs.empty() ? static_cast<float>(HdrCfg.TopLeftOfs())
                                 : L->GetExtPosAxGroups(*ctl(subs.size() - 1));
        UpdateSize();
    });
    return gone;
}

// New groups are spaced as the opening's loading of the view spaces every group: the same
// channels get the same pitch whenever their client came.
void TBaseHeader::ArrangeNew(size_t First, size_t Count) {
    const std::function<void(const THdrNode*)> mark = [&](const THdrNode* N) {
        for (const THdrNode* s : N->Subs())
            if (auto* g = qobject_cast<TSubHeader*>(s->Data.C)) {
                mark(s);
                g->UpdateSize();
            }
    };
    ++fDeferArrange;
    try {
        const auto& subs = fNode->Subs();
        for (size_t i = First; i < First + Count && i < subs.size(); ++i)
            if (auto* g = qobject_cast<TSubHeader*>(subs[i]->Data.C)) {
                mark(subs[i]);
                g->UpdateSize();
            }
        // The first new group keeps its gap to the one before it as well.
        if (First > 0 && First <= subs.size()) DeferArrange(subs[First - 1]);
    } catch (...) {
        --fDeferArrange;
        throw;
    }
    if (--fDeferArrange <= 0) {
        fDeferArrange = 0;
        Settle();
    }
}

void TBaseHeader::ArrangeFollowing(const THdrNode* N) {
    if (Deferring()) return DeferArrange(N);
    const auto& subs = fNode->Subs();
    ArrangeFrom(static_cast<size_t>(std::find(subs.begin(), subs.end(), N) - subs.begin()));
    UpdateSize();
}

void TBaseHeader::ArrangeFrom(size_t Idx) {
    const auto pad = static_cast<float>(HdrCfg.Padding());
    const auto& ctls = SubCtls();
    for (size_t i = Idx + 1; i < ctls.size(); ++i)
        if (ctls[i] && ctls[i - 1]) L->SetPosAxGroups(*ctls[i], L->GetExtPosAxGroups(*ctls[i - 1]) + pad);
}

float TBaseHeader::GetMaxExtPosAxSubGroups() const {
    float m = 0;
    for (const THdrControl* c : SubCtls())
        if (c) m = std::max(m, L->GetExtPosAxSubGroups(*c));
    return m;
}

// ---------------------------------------------------------------------------------------------
// TSubHeader

TSubHeader::TSubHeader(QWidget* AOwner, CLayouter Layouter, QWidget* ViewPort)
    : TBaseHeader(AOwner, Layouter, ViewPort) {
    btnExp = new TTitleButton(this);
    btnName = btnExp;
    btnExp->OnClick = [this](QObject* s) { BtnExpClick(s); };
    btnExp->OnPaint = [this](QObject* s, QPainter& c, const QRectF& r) { BtnNamePaint(s, c, r); };
    btnExp->OnMouseEnter = [this](QObject* s) { BtnNameMouseEnter(s); };
    btnExp->OnMouseLeave = [this](QObject* s) { BtnNameMouseLeave(s); };
}

TSubHeader::~TSubHeader() = default;

void TSubHeader::UpdateSize() {
    if (!Node()->HasSubs()) return;
    TBaseHeader* root = RootHeader();
    if (root && root->fDeferArrange > 0) {
        bNeedsResize = true;
    } else {
        ResizeSelf();
        // While the tree is built this group is the last of its parent, so nothing follows it,
        // and every parent measures itself when its own building ends.
        if (root && root != this && root->Initializing > 0) return;
    }
    if (const THdrNode* p = Node()->Parent())
        if (auto* pc = qobject_cast<TBaseHeader*>(p->Data.C)) pc->ArrangeFollowing(Node());
}

void TSubHeader::ResizeSelf() {
    if (!Node()->HasSubs()) return;
    if (fExpanded) {
        if (const THdrControl* last = SubCtls().back())
            SetSizeAx(axGroups, std::max(L->GetExtPosAxGroups(*last), fFullWidth));
        SetSizeAx(axSubGroups, GetMaxExtPosAxSubGroups());
    } else {
        SetSizeAx(axGroups, L->GetMinSizeAxGroups(*this));
        SetSizeAx(axSubGroups, L->GetMinSizeAxSubGroups(*this));
    }
}

void TSubHeader::SetSizeAx(TAxis Ax, float V) {
    TBaseHeader::SetSizeAx(Ax, V);
    if (Ax == axGroups) L->SetSize(*btnName, axGroups, V);
}

QString TSubHeader::GetCaption() const {
    return sCaption;
}

void TSubHeader::SetCaption(const QString& Value) {
    sCaption = Value;
    btnName->update();
}

void TSubHeader::SetExpanded(bool Value) {
    // Without a title row nothing would open it again.
    if (bCaptionOnLabel) Value = true;
    const bool changed = Value != fExpanded;
    fExpanded = Value;
    if (changed) GeometryMoved();
    for (const THdrNode* sub : Node()->Subs()) {
        QObject* c = sub->Data.C;
        if (auto* lb = qobject_cast<TChnLabel*>(c))
            lb->SetVisible(Value);
        else if (auto* w = qobject_cast<QWidget*>(c))
            w->setVisible(Value);
    }
    btnName->update();
    UpdateSize();
    // A reader hears what the user changed, not the states a Load restores.
    const TBaseHeader* root = RootHeader();
    if (changed && !(root && root->fLoading > 0)) THeaderAccess::ExpandedChanged(*this);
}

void TSubHeader::Init(const TLayoutGroup& Group) {
    btnExp->OnMouseMove = OnMouseMove;
    btnExp->OnMouseDown = OnMouseDown;
    btnExp->OnMouseUp = OnMouseUp;

    TChnInfo& chn = Node()->Data.Chn;
    chn.IntNr = Group.IntNr;
    chn.ChnId = Group.ChnId;
    chn.UsrNr = Group.UsrNr;
    chn.NumChn = Group.NumChn;
    SetCaption(Group.Caption);
    chn.Name = sCaption;
    chn.Info = Group.Info;
    // Optional: what the caption stands for in full (a generated layout names its ports here).
    btnExp->setToolTip(Group.Hint);
    Node()->Data.Hint = Group.Hint;
    SetMinGrpWidth(Group.MinGrpWidth);
    SetMinGrpHeight(Group.MinGrpHeight);
    // Reading stopped here: the group stays in the unfinished tree, the message goes on.
    if (!Group.Failure.isEmpty()) throw EConvertError(Group.Failure);
    bCaptionOnLabel = Group.CaptionOnLabel && Group.HasChannels() && Group.NumChn == 1;
    // A one-channel group takes the column its label needs; its title is cut, the hover text
    // tells it whole.
    if (Group.FullCaption && Group.NumChn > 1 && L == THorizontalLayout::Instance())
        fFullWidth =
            TitleLayout(btnName->font(), THdrCfg::MaxSize * 100.0f, static_cast<float>(HdrCfg.MinGrpHeight()))
                .Need;

    L->SetPos(*btnExp, 0, 0);
    sizeChnLabel = QSizeF(HdrCfg.ChnLbWidth(), HdrCfg.ChnLbHeight());
    if (bCaptionOnLabel) {
        // The label is the title: the whole band along the sub-groups axis is the label's.
        L->SetSizeAxSubGroups(*btnExp, 0);
        btnExp->hide();
        const TBaseHeader* root = RootHeader();
        sizeChnLabel.setWidth(std::max(
            {sizeChnLabel.width(), qreal(root ? root->fLabelBand : 0), qreal(LabelLength(sCaption))}));
        PosAxSubGrps = 0;
    } else {
        L->SetSizeAxSubGroups(*btnExp, L->GetMinSizeAxSubGroups(*this));
        btnExp->show();
        PosAxSubGrps = L->GetExtPosAxSubGroups(*btnExp) + static_cast<float>(HdrCfg.Padding());
    }
    PosAxGrps = 0;

    if (!CreateSubHeaders(Group.Subs)) CreateChannelLabels();
    UpdateSize();
}

void TSubHeader::Load(TConfig& Cfg, bool bIgnoreExists) {
    bool bDefault = true;
    for (const THdrNode* n = Node(); n->Parent(); n = n->Parent())
        if (n->Prev()) {
            bDefault = false;
            break;
        }
    SetExpanded(Cfg.ReadBool(QStringLiteral("Expanded"), bDefault));
    LoadSubs(Cfg, bIgnoreExists);
}

void TSubHeader::Save(TConfig& Cfg, bool bIgnoreExists) {
    Cfg.WriteBool(QStringLiteral("Expanded"), GetExpanded());
    SaveSubs(Cfg, bIgnoreExists);
}

TChnLabel* TSubHeader::CreateChannelLabels() {
    const TChnInfo& chn = Node()->Data.Chn;
    float g = PosAxGrps;
    const float s = PosAxSubGrps + L->GetOffsChannelLabelsAxSubGroups(sizeChnLabel);
    TChnLabel* lb = nullptr;
    for (int i = 0; i < chn.NumChn; ++i) {
        lb = L->CreateChannelLabel(this);
        Node()->Add(lb->Node());
        lb->Init(static_cast<int16_t>(chn.IntNr + i), static_cast<int16_t>(chn.ChnId + i), chn.UsrNr + i,
                 sizeChnLabel);
        if (bCaptionOnLabel) {
            lb->SetText(sCaption);
            // Names start at the grid on both edges.
            lb->SetTextAlign((lb->Turned() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        }
        L->SetPos(*lb, g, s);
        g = L->GetExtPosAxGroups(*lb);
    }
    return lb;
}

void TSubHeader::BtnExpClick(QObject*) {
    SetExpanded(!GetExpanded());
}

void TSubHeader::BtnNameMouseEnter(QObject*) {
    bButtonMouseOver = true;
    btnName->update();
}

void TSubHeader::BtnNameMouseLeave(QObject*) {
    bButtonMouseOver = false;
    btnName->update();
}

TSubHeader::TTitleLayout TSubHeader::TitleLayout(const QFont& Font, float Width, float RowHeight) const {
    const auto pad = static_cast<float>(HdrCfg.Padding());
    const float tri = fExpanded ? 8 : 5;
    // A caption too long for its place is first drawn smaller; then it moves up to the triangle,
    // then the triangle gives way (the button still toggles, its hover text tells the caption);
    // only a caption too long even so is cut, after the triangle in its usual place.
    const struct {
        bool Triangle;
        float Ofs;
    } places[] = {{true, 8 + pad}, {true, tri + 2}, {false, -1}};
    TTitleLayout t;
    for (const auto& p : places) {
        t.Triangle = p.Triangle;
        t.CaptionOfs = p.Ofs;
        t.Caption = FitText(sCaption, Font, Width - 5 - p.Ofs, RowHeight);
        if (t.Caption.Text == sCaption) break;
    }
    if (t.Caption.Text != sCaption) {
        t.Triangle = true;
        t.CaptionOfs = places[0].Ofs;
        t.Caption = FitText(sCaption, Font, Width - 5 - places[0].Ofs, RowHeight);
    }
    t.Need = 5 + t.CaptionOfs +
             static_cast<float>(QFontMetricsF(t.Caption.Font).horizontalAdvance(t.Caption.Text)) + 2;
    return t;
}

TFittedText TSubHeader::ShownCaption() const {
    if (bCaptionOnLabel) return {sCaption, LabelFont(font())};
    // The button's own paint area, in logical units.
    const float z = Zoom();
    const float w = static_cast<float>(btnName->width()) / z, h = static_cast<float>(btnName->height()) / z;
    return TitleLayout(btnName->font(), w, std::min(static_cast<float>(HdrCfg.MinGrpHeight()), h)).Caption;
}

void TSubHeader::BtnNamePaint(QObject*, QPainter& Canvas, const QRectF& ARect) {
    const TViewColors colors = ViewColors(btnName->palette());
    const float rowH = std::min(static_cast<float>(HdrCfg.MinGrpHeight()), float(ARect.height()));
    const TTitleLayout title = TitleLayout(Canvas.font(), float(ARect.width()), rowH);
    const float need = title.Need;

    // The part of the button in view. Triangle and caption keep to its start along the groups
    // axis and are pushed on by the button's end, like the sticky headers of a spreadsheet.
    // A printed page shows a part of the header of its own (ShownPartProperty).
    QRectF seen = ARect;
    const float z = Zoom();
    QWidget* shower = btnName->parentWidget();
    while (shower && !shower->property(ShownPartProperty).isValid() && shower != VP)
        shower = shower->parentWidget();
    if (shower && shower->property(ShownPartProperty).isValid()) {
        const QRect part = shower->property(ShownPartProperty).toRect();
        const QPointF at = QPointF(btnName->mapFrom(shower, part.topLeft())) / z;
        seen = ARect.intersected(QRectF(at, QSizeF(part.width() / z, part.height() / z)));
    } else if (VP) {
        QWidget* vp = VP;
        if (auto* sa = qobject_cast<QAbstractScrollArea*>(VP)) vp = sa->viewport();
        const QPointF at = btnName->mapFromGlobal(vp->mapToGlobal(QPointF(0, 0))) / z;
        seen = ARect.intersected(QRectF(at, QSizeF(vp->width() / z, vp->height() / z)));
    }
    float lead = 0, top = 0;
    if (L == THorizontalLayout::Instance()) {
        lead = std::clamp(float(seen.left()), 0.0f, std::max(0.0f, float(ARect.width()) - need));
    } else {
        lead = std::max(0.0f, float(seen.left()));
        top = std::clamp(float(seen.top()), 0.0f, std::max(0.0f, float(ARect.height()) - rowH));
    }
    const float left = lead + 5;
    const float mid = top + static_cast<float>(HdrCfg.MinGrpHeight()) / 2;

    Canvas.save();
    if (title.Triangle && ARect.width() > left + 8 && ARect.height() > 8) {
        QPolygonF tri;
        if (fExpanded)
            tri << QPointF(left, mid - 4) << QPointF(left + 8, mid - 4) << QPointF(left + 4, mid + 1);
        else
            tri << QPointF(left, mid - 4) << QPointF(left + 5, mid) << QPointF(left, mid + 4);
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(bButtonMouseOver ? colors.TriangleHot : colors.Triangle);
        Canvas.drawPolygon(tri);
    }
    // The caption is placed in its box (leading, centred in the title row) and may run on to the
    // button's edge.
    const float capLeft = left + title.CaptionOfs;
    const float room = float(ARect.width()) - capLeft;
    if (rowH > 0 && room > 0 && !title.Caption.Text.isEmpty()) {
        Canvas.setFont(title.Caption.Font);
        Canvas.setPen(colors.ButtonText);
        Canvas.drawText(QRectF(capLeft, top, room, rowH),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title.Caption.Text);
    }
    Canvas.restore();
}

QString TSubHeader::ToolTipText() const {
    const TChnInfo& chn = Node()->Data.Chn;
    const QString range =
        chn.NumChn < 2 ? QStringLiteral("Channel %1").arg(chn.UsrNr)
                       : QStringLiteral("Channels %1-%2").arg(chn.UsrNr).arg(chn.UsrNr + chn.NumChn - 1);
    QStringList lines{sCaption};
    // A layout's own hint (a port's full name, say) comes right after the caption.
    const QString hint = btnName->toolTip();
    if (!hint.isEmpty() && hint != sCaption) lines << hint;
    lines << range;
    const QString info = TrimText(chn.Info);
    if (!info.isEmpty() && info != sCaption) lines << info;
    return lines.join(QLatin1Char('\n'));
}

TChnLabel* TSubHeader::LabelAt(QPointF P) const {
    for (const THdrNode* sub : Node()->Subs()) {
        auto* lb = qobject_cast<TChnLabel*>(sub->Data.C);
        if (!lb) return nullptr;
        if (lb->Visible() && lb->ScreenBox().contains(P.toPoint())) return lb;
    }
    return nullptr;
}

bool TSubHeader::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const TChnLabel* lb = LabelAt(static_cast<QHelpEvent*>(e)->pos());
        const QString port = lb ? PortName(lb->Node()) : QString();
        return ShowTip(this, e,
                       !port.isEmpty() ? port
                       : lb            ? TrimText(lb->Node()->Data.Chn.Info)
                                       : QString(),
                       lb ? lb->ScreenBox() : QRect());
    }
    return TBaseHeader::event(e);
}

void TSubHeader::paintEvent(QPaintEvent* e) {
    const THdrNode* node = Node();
    if (!node->HasSubs() || !qobject_cast<TChnLabel*>(node->FirstSub()->Data.C)) return;
    QPainter p(this);
    p.setFont(LabelFont(p.font()));
    const TViewColors colors = ViewColors(palette());
    p.setPen(colors.Text);
    const QRectF dirty = QRectF(e->rect());
    for (const THdrNode* sub : node->Subs()) {
        auto* lb = qobject_cast<TChnLabel*>(sub->Data.C);
        if (lb && lb->Visible() && QRectF(lb->ScreenBox()).intersects(dirty)) lb->Paint(p, colors);
    }
}
