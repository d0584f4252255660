// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "Application.h"
#include "EventHook.h"
#include "GroupStates.h"
#include "RotatedLabel.h"
#include "WindowAccess.h"
#include "config/CfgHdl.h"
#include "config/SafeFile.h"
#include "device/RtgIfc.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <utility>

namespace {

constexpr int LbVertHeight = 25;
constexpr float LbHorzHeight = 17;

// Blanks and control characters off both ends.
QString TrimCtl(const QString& S) {
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 32)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

QString ReadDimension(TConfig& Cfg, const void* Owner, const QString& Section) {
    TCfgPathLevel level(Cfg, Owner, Section);
    return TrimCtl(Cfg.ReadString(QStringLiteral("Dimension"), QString()).toLower());
}

} // namespace

// lbVert fills the bottom of the corner; lbHorz reads upwards along its right edge and ends
// four units below its top.
void TfrmMain::LayoutCorner() {
    const int w = pnLeftTop->width();
    const int h = pnLeftTop->height();
    lbVert->setGeometry(0, h - LbVertHeight, w, LbVertHeight);
    const float top = static_cast<float>(h) - LbHorzHeight;
    lbHorz->SetLogicalGeometry(static_cast<float>(w) - LbHorzHeight, top, top - 4, LbHorzHeight);
}

// The anchors: ScrBoxH follows the right edge, ScrBoxV the bottom edge, the matrix both.
void TfrmMain::ApplyAnchors() {
    const int cw = Client->width();
    const int ch = ClientHeight();
    const int sb = StatusBar->height();
    if (ScrBoxH) ScrBoxH->resize(std::max(0, cw - ScrBoxH->x()), ScrBoxH->height());
    if (ScrBoxV) ScrBoxV->resize(ScrBoxV->width(), std::max(0, ch - ScrBoxV->y() - sb));
    if (M) M->resize(std::max(0, cw - M->x() - 4), std::max(0, ch - M->y() - 4 - sb));
}

QString TfrmMain::LayoutFileName() {
    if (!fUserCfgFln.isEmpty()) {
        if (QFileInfo(fUserCfgFln).isFile()) return fUserCfgFln;
        fUserCfgFln.clear();
    }
    if (RtgIfc && !RtgIfc->GeneratedLayoutFile().isEmpty()) return RtgIfc->GeneratedLayoutFile();
    return QDir(WorkPath).filePath(WorkFileName(CM));
}

void TfrmMain::OpenLayout(const QString& FileName, const QString& Chosen) {
    if (!QFileInfo(FileName).isFile()) {
        ShowStatus(
            stError,
            QStringLiteral("Error: \"%1\" not found. Load layout file manually.").arg(LayoutFileName()),
            actLoadCfg);
        for (QAction* a : LayoutActions())
            a->setEnabled(false);
        actLoadCfg->setEnabled(true);
        return;
    }
    ViewCfg = TConfig::Create(QDir(WorkPath).filePath(ViewFileName), QStringLiteral("Matrix"), this);
    ViewCfg->ReadProperties(QStringLiteral("Window"), this);
    if (!Chosen.isEmpty()) fUserCfgFln = Chosen;
    // Taken anew: a user layout named by the view file counts when its file exists.
    const QString layout = LayoutFileName();
    QString failure;
    try {
        BuildLayout(layout);
        return;
    } catch (...) {
        const Exception e = CurrentExceptionAsException();
        DiscardLayout();
        // The working layout's failure ends the start, and a chosen layout's is its caller's to
        // answer; a remembered one of the user's that broke would lock the user out at every start.
        if (!Chosen.isEmpty() || fUserCfgFln.isEmpty() || layout != fUserCfgFln) {
            DiscardStore(ViewCfg);
            throw;
        }
        failure = LayoutFailedText(layout, e);
    }
    fUserCfgFln.clear();
    try {
        BuildLayout(LayoutFileName());
    } catch (...) {
        DiscardLayout();
        DiscardStore(ViewCfg);
        throw;
    }
    ShowStatus(stError, failure + QStringLiteral(" The working layout is open instead."), actLoadCfg);
}

QString TfrmMain::LayoutFailedText(const QString& FileName, const Exception& E) {
    QString why = E.Message();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("Error: Layout file \"%1\" cannot be opened: %2.")
        .arg(QDir::toNativeSeparators(FileName), why);
}

void TfrmMain::BuildLayout(const QString& FileName) {
    LayoutCfg = TConfig::Create(FileName, QStringLiteral("Matrix"), this);
    LayoutCfg->ReadProperties(QStringLiteral("Headers"), &HdrCfg);
    DecideAxes();
    BuildHeaders();

    R = std::make_unique<TRouter>();
    R->SetLastRoutingFiles(LastRtgFln(), LastRtgAllFln());
    TBaseHeader* dest = secHorizontal == SecDestinations ? HdrH : HdrV;
    uint16_t cfgSlots = 0, hwSlots = 0;
    R->Init(RtgIfc.get(), dest->Node()->FirstSub(), cfgSlots, hwSlots);
    if (hwSlots < cfgSlots)
        ShowStatus(stError,
                   QStringLiteral("Warning: More destinations configured than supported by hardware (%1). "
                                  "Routing possible for destinations 1-%2 only.")
                       .arg(cfgSlots)
                       .arg(hwSlots),
                   nullptr);
    CreateMatrix();
    HookMouseHandlers(true);
    for (QAction* a : LayoutActions())
        a->setEnabled(true);
}

// What a failed build made goes without a write: the layout file stays as the user left it.
void TfrmMain::DiscardLayout() {
    FreeLayoutObjects();
    DiscardStore(LayoutCfg);
    ClearLayoutControls();
}

// Nothing open: the corner is blank and only "Load Layout ..." is offered.
void TfrmMain::ClearLayoutControls() {
    lbVert->setText(QString());
    lbHorz->SetText(QString());
    HookMouseHandlers(false);
    for (QAction* a : LayoutActions())
        a->setEnabled(false);
    actLoadCfg->setEnabled(true);
}

void TfrmMain::DiscardStore(std::unique_ptr<TConfig>& Cfg) {
    if (Cfg) Cfg->Document().SetModified(false);
    Cfg.reset();
}

void TfrmMain::DecideAxes() {
    bool bSrcHorizontal = true;
    const QString src = ReadDimension(*LayoutCfg, this, SecSources);
    if (src == QLatin1String("horizontal"))
        bSrcHorizontal = true;
    else if (src == QLatin1String("vertical"))
        bSrcHorizontal = false;
    else
        bSrcHorizontal = ReadDimension(*LayoutCfg, this, SecDestinations) != QLatin1String("horizontal");
    secHorizontal = bSrcHorizontal ? SecSources : SecDestinations;
    secVertical = bSrcHorizontal ? SecDestinations : SecSources;
    lbHorz->SetText(secHorizontal);
    lbVert->setText(secVertical);
}

void TfrmMain::BuildHeaders() {
    const QString fln = LayoutFileName();
    if (!QFileInfo(fln).isFile())
        throw Exception(QStringLiteral("Matrix: Configuration File %1 not found.").arg(fln));
    // Before the first widget: a layout nested without end would take minutes to build.
    for (const QString& section : {secHorizontal, secVertical}) {
        TCfgPathLevel level(*LayoutCfg, this);
        if (LayoutCfg->ChangePath(section, this)) TBaseHeader::CheckNesting(*LayoutCfg);
    }
    for (QScrollArea** box : {&ScrBoxH, &ScrBoxV}) {
        auto* b = new QScrollArea(Client);
        b->setObjectName(box == &ScrBoxH ? QStringLiteral("ScrBoxH") : QStringLiteral("ScrBoxV"));
        b->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        b->setFrameShape(QFrame::NoFrame);
        b->setWidgetResizable(false);
        b->setAutoFillBackground(false);
        b->viewport()->setAutoFillBackground(false);
        b->viewport()->installEventFilter(this);
        // Tab goes from the menu button straight to the grid.
        b->setFocusPolicy(Qt::NoFocus);
        *box = b;
    }
    connect(ScrBoxH->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int X) { RunGuarded(ScrBoxH, [&] { ScrBoxHViewportChanged(X); }); });
    connect(ScrBoxV->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int Y) { RunGuarded(ScrBoxV, [&] { ScrBoxVViewportChanged(Y); }); });

    HdrH = CreateHeader(THorizontalLayout::Instance(), secHorizontal, ScrBoxH);
    HdrV = CreateHeader(TVerticalLayout::Instance(), secVertical, ScrBoxV);

    PlaceHeaders();
    ScrBoxH->show();
    ScrBoxV->show();
}

// The corner takes the headers' depths as they show (zoomed), the boxes and the matrix follow.
void TfrmMain::PlaceHeaders() {
    pnLeftTop->resize(HdrV->width(), HdrH->height());
    setMinimumSize(pnLeftTop->x() + pnLeftTop->width() + 16,
                   StatusBar->height() + pnLeftTop->y() + pnLeftTop->height() + 32);
    LayoutCorner();

    const int cw = Client->width();
    ScrBoxH->setGeometry(pnLeftTop->x() + pnLeftTop->width(), pnLeftTop->y(),
                         std::max(0, cw - (pnLeftTop->x() + pnLeftTop->width())), pnLeftTop->height());
    const int vTop = pnLeftTop->y() + pnLeftTop->height();
    ScrBoxV->setGeometry(pnLeftTop->x(), vTop, pnLeftTop->width(),
                         std::max(0, ClientHeight() - vTop - StatusBar->height()));
    if (M)
        M->setGeometry(ScrBoxH->x(), ScrBoxV->y(), std::max(0, Client->width() - ScrBoxH->x() - 4),
                       std::max(0, ClientHeight() - ScrBoxV->y() - 4 - StatusBar->height()));
}

TBaseHeader* TfrmMain::CreateHeader(CLayouter Layouter, const QString& Section, QScrollArea* ViewPort) {
    TCfgPathLevel layoutLevel(*LayoutCfg, this);
    TCfgPathLevel viewLevel(*ViewCfg, this);
    if (!LayoutCfg->ChangePath(Section, this))
        throw Exception(QStringLiteral("Matrix::Load: %1 Configuration not found").arg(Section));
    auto* hdr = new TBaseHeader(this, Layouter, ViewPort);
    TWindowAccess::Name(hdr, Section);
    hdr->SetZoom(static_cast<float>(fZoom) / 100);
    hdr->setObjectName(QStringLiteral("Hdr") + Section);
    // The scroll box owns its header from the start, so a header that fails to build goes
    // with the box when the layout is closed.
    ViewPort->setWidget(hdr);
    hdr->setAutoFillBackground(false);
    hdr->OnMouseDown = fEvMouseDown;
    hdr->OnMouseUp = fEvMouseUp;
    hdr->OnMouseMove = fEvMouseMove;
    hdr->OnMouseLeave = fEvMouseLeave;
    hdr->Init(*LayoutCfg);
    hdr->SetOnSizeChanged(
        [this](QObject* Sender) { RunGuarded(Sender, [&] { HeaderSizeChanged(Sender); }); });
    ViewCfg->ChangePath(Section, this);
    hdr->Load(*ViewCfg, true);
    return hdr;
}

void TfrmMain::CreateMatrix() {
    M = new TMatrix(Client);
    M->setObjectName(QStringLiteral("M"));
    M->Init(HdrH, HdrV, R.get());
    M->SetOnRouteNodeChanged([this](QObject* Sender) {
        RunGuarded(Sender, [&] {
            RouteNodeChanged(Sender);
            CurrentCellChanged();
        });
    });
    M->SetNtfyEvMouseWheel(fEvMouseWheel);
    M->SetNtfyShowCell([this](const QRectF& Cell) { RunGuarded(M, [&] { ShowCell(Cell); }); });
    const int left = ScrBoxH->x();
    const int top = ScrBoxV->y();
    M->setGeometry(left, top, std::max(0, Client->width() - left - 4),
                   std::max(0, ClientHeight() - top - 4 - StatusBar->height()));
    M->show();
    // Tab: menu button, View button, grid.
    if (btnMenu && btnView) {
        setTabOrder(btnMenu, btnView);
        setTabOrder(btnView, M);
    }
    // The keys route at once, unless the user is on the menu button.
    if (!btnMenu || !btnMenu->hasFocus()) M->setFocus(Qt::OtherFocusReason);
    AttachViewAids();
}

void TfrmMain::HeaderSizeChanged(QObject* /*Sender*/) {
    if (!M || bZooming) return;
    M->ReInit(DrawOfsH, DrawOfsV);
    CurrentCellChanged();
    ShowScrollPosition();
}

void TfrmMain::ScrBoxHViewportChanged(int X) {
    DrawOfsH = -static_cast<float>(X);
    if (!M || bZooming) return;
    M->ReInit(DrawOfsH, DrawOfsV);
    CurrentCellChanged();
    ShowScrollPosition();
}

void TfrmMain::ScrBoxVViewportChanged(int Y) {
    DrawOfsV = -static_cast<float>(Y);
    if (!M || bZooming) return;
    M->ReInit(DrawOfsH, DrawOfsV);
    CurrentCellChanged();
    ShowScrollPosition();
}

// The fields are cleared before the objects go: events raised while a scroll box dies (its
// viewport's, its scroll bars') must not reach a half-destroyed box or matrix.
void TfrmMain::FreeLayoutObjects() {
    DetachViewAids();
    TMatrix* m = std::exchange(M, nullptr);
    delete m;
    R.reset();
    QScrollArea* h = std::exchange(ScrBoxH, nullptr);
    QScrollArea* v = std::exchange(ScrBoxV, nullptr);
    HdrH = HdrV = nullptr;
    delete h; // takes HdrH along
    delete v;
    DrawOfsH = DrawOfsV = 0;
}

void TfrmMain::HookMouseHandlers(bool bOn) {
    bMouseHooked = bOn;
}

// pnLeftTop, the client area and the scroll boxes have no handler slots of their own: their
// events reach the window's handlers through this filter while a layout is open.
bool TfrmMain::ForwardMouseEvent(QObject* Watched, QEvent* Event) {
    QObject* sender = Watched;
    if (ScrBoxH && Watched == ScrBoxH->viewport())
        sender = ScrBoxH;
    else if (ScrBoxV && Watched == ScrBoxV->viewport())
        sender = ScrBoxV;
    else if (Watched == Client)
        sender = this;
    else if (Watched != pnLeftTop)
        return false;
    const bool bBox = sender == ScrBoxH || sender == ScrBoxV;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const TMouseEvent& h = Event->type() == QEvent::MouseButtonPress ? fEvMouseDown : fEvMouseUp;
        if (!h) return false;
        auto* me = static_cast<QMouseEvent*>(Event);
        h(sender, me->button(), me->modifiers(), static_cast<float>(me->position().x()),
          static_cast<float>(me->position().y()));
        return true;
    }
    case QEvent::MouseMove: {
        if (!fEvMouseMove) return false;
        auto* me = static_cast<QMouseEvent*>(Event);
        fEvMouseMove(sender, me->modifiers(), static_cast<float>(me->position().x()),
                     static_cast<float>(me->position().y()));
        return true;
    }
    case QEvent::Leave:
        if (fEvMouseLeave && sender != this) fEvMouseLeave(sender);
        return false;
    case QEvent::Wheel: {
        if (!bBox || !fEvMouseWheel) return false;
        auto* we = static_cast<QWheelEvent*>(Event);
        const QPoint d = we->angleDelta();
        bool handled = false;
        fEvMouseWheel(sender, we->modifiers(), d.y() != 0 ? d.y() : d.x(), handled);
        return handled;
    }
    default:
        return false;
    }
}

void TfrmMain::SaveView() {
    if (!LayoutCfg || !ViewCfg) return;
    ViewCfg->WriteProperties(QStringLiteral("Window"), this);
    const std::pair<TBaseHeader*, QString> hdrs[] = {{HdrH, secHorizontal}, {HdrV, secVertical}};
    for (const auto& [hdr, section] : hdrs) {
        if (!hdr) continue;
        TCfgPathLevel level(*ViewCfg, this, section);
        hdr->Save(*ViewCfg, true);
    }
}

// Every file is written that can be, and the layout goes whatever fails: on a full disk the
// window must still close, and each file not written is named (EFCreateErrors).
void TfrmMain::CloseLayout() {
    const bool bViewSaved = LayoutCfg && ViewCfg;
    QStringList failures;
    const auto attempt = [&failures](const std::function<void()>& Write) {
        try {
            Write();
        } catch (const Exception& E) {
            failures << E.Message();
        }
    };
    attempt([this] { SaveView(); });
    if (R) {
        attempt([this] { SaveRouting(LastRtgFln(), true); });
        attempt([this] { SaveRouting(LastRtgAllFln(), false); });
    }
    FreeLayoutObjects();
    ClearLayoutControls();

    // The view is written whenever it was saved; the layout only when the swap changed it, so a
    // layout that was only read keeps its comments.
    if (LayoutCfg && LayoutCfg->Modified()) attempt([this] { LayoutCfg->Flush(); });
    if (bViewSaved) attempt([this] { ViewCfg->Flush(); });
    LayoutCfg.reset();
    ViewCfg.reset();
    if (!failures.isEmpty()) throw EFCreateErrors(failures);
}

void TfrmMain::WriteDimension(const QString& Section, const QString& Value) {
    TCfgPathLevel level(*LayoutCfg, this, Section);
    LayoutCfg->WriteString(QStringLiteral("Dimension"), Value);
}

void TfrmMain::SwapAxes() {
    if (!LayoutCfg) return;
    if (secHorizontal != SecSources) {
        WriteDimension(SecSources, QStringLiteral("horizontal"));
        WriteDimension(SecDestinations, QStringLiteral("vertical"));
    } else {
        WriteDimension(SecSources, QStringLiteral("vertical"));
        WriteDimension(SecDestinations, QStringLiteral("horizontal"));
    }
    CloseLayout();
    OpenLayout(LayoutFileName());
}

void TfrmMain::OnClockModeChanged(TRtgIfc* Sender) {
    CloseLayout();
    if (!Sender) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    CM = Sender->ClockMode();
    ReopenLayout();
}

// Opens the layout in use. A layout generated by the device is written anew first (closing
// wrote the old one back), and every group that still exists keeps its collapse state, found by
// its captions rather than its place; new groups show expanded.
void TfrmMain::ReopenLayout() {
    const QString generated = RtgIfc->GeneratedLayoutFile();
    if (generated.isEmpty() || LayoutFileName() != generated) {
        RtgIfc->WriteLayout();
        OpenLayout(LayoutFileName());
        return;
    }
    const QString view = QDir(WorkPath).filePath(ViewFileName);
    const TGroupStates states = GroupStatesByCaption(generated, view);
    RtgIfc->WriteLayout();
    ApplyGroupStates(states, generated, view);
    OpenLayout(generated);
    if (const QString w = RtgIfc->LayoutWarning(); !w.isEmpty()) ShowStatus(stError, w, nullptr);
}

// Another program changed the routing: the router takes it over without an undo step, and the
// matrix hears of it from the router.
void TfrmMain::DeviceRoutingChanged() {
    if (R) R->ReadDevice();
}

// Channels appeared or went: the layout is generated anew and reopened.
void TfrmMain::DevicePortsChanged() {
    CloseLayout();
    ReopenLayout();
}

int TfrmMain::RateKHz(TClockMode Mode) {
    switch (Mode) {
    case cm48:
        return 48;
    case cm96:
        return 96;
    case cm192:
        return 192;
    default:
        throw Exception(QStringLiteral("OnClockModeChanged: Invalid Clockmode."));
    }
}

QString TfrmMain::WorkFileName(TClockMode Mode) {
    return QStringLiteral("matrix_%1k~.wcf").arg(RateKHz(Mode));
}
