// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "Application.h"
#include "EventHook.h"
#include "KeepConnections.h"
#include "LayoutUpdater.h"
#include "PortTypeSwitch.h"
#include "RotatedLabel.h"
#include "ViewAids.h"
#include "ViewScrolling.h"
#include "WindowAccess.h"
#include "config/CfgHdl.h"
#include "config/IniDoc.h"
#include "config/SafeFile.h"
#include "device/RtgIfc.h"
#include "headers/Headers.h"
#include "layout/GraphLayout.h"
#include "layout/GroupStates.h"
#include "layout/LayoutReader.h"
#include "layout/LayoutWriter.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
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
// In a small corner the buttons at the window's top left would cover either caption. A caption
// that only grazes them gives up some of its thickness; one that runs into them starts right of
// them (lbVert) or ends below them (lbHorz). A corner smaller than the buttons shows none.
void TfrmMain::LayoutCorner() {
    constexpr int MinThick = 10; // the smallest caption size still reads in this
    const int w = pnLeftTop->width();
    const int h = pnLeftTop->height();
    QRect buttons;
    for (const QWidget* b : {static_cast<QWidget*>(btnMenu),
                             fViewAids ? static_cast<QWidget*>(fViewAids->ViewButton()) : nullptr})
        if (b) buttons |= b->geometry().translated(-pnLeftTop->pos());
    QRect vert(0, h - LbVertHeight, w, LbVertHeight);
    if (vert.intersects(buttons)) {
        if (h - (buttons.bottom() + 1) >= MinThick)
            vert.setTop(buttons.bottom() + 1);
        else
            vert.setLeft(buttons.right() + 1 + 4);
    }
    lbVert->setGeometry(vert.left(), vert.top(), std::max(0, vert.width()), vert.height());
    lbVert->setVisible(vert.width() > 0);

    const float top = static_cast<float>(h) - LbHorzHeight;
    float x = static_cast<float>(w) - LbHorzHeight, thick = LbHorzHeight, end = 4;
    if (QRectF(x, 4, thick, top - 4).intersects(QRectF(buttons))) {
        const auto free = static_cast<float>(w - (buttons.right() + 1));
        if (free >= MinThick) {
            x = static_cast<float>(buttons.right() + 1);
            thick = free;
        } else {
            end = static_cast<float>(buttons.bottom() + 1 + 4);
        }
    }
    lbHorz->SetLogicalGeometry(x, top, top - end, thick);
    lbHorz->setVisible(top - end >= 1);
}

// The anchors: ScrBoxH follows the right edge, ScrBoxV the bottom edge, the matrix both.
void TfrmMain::ApplyAnchors() {
    const int cw = Client->width();
    const int ch = ClientHeight();
    const int sb = fStatusLine->Bar()->height();
    if (View.ScrBoxH) View.ScrBoxH->resize(std::max(0, cw - View.ScrBoxH->x()), View.ScrBoxH->height());
    if (View.ScrBoxV) View.ScrBoxV->resize(View.ScrBoxV->width(), std::max(0, ch - View.ScrBoxV->y() - sb));
    if (View.M) View.M->resize(std::max(0, cw - View.M->x() - 4), std::max(0, ch - View.M->y() - 4 - sb));
}

QString TfrmMain::LayoutFileName() {
    if (!fUserCfgFln.isEmpty()) {
        if (QFileInfo(fUserCfgFln).isFile()) return fUserCfgFln;
        fUserCfgFln.clear();
    }
    if (!GeneratedLayoutFile().isEmpty()) return GeneratedLayoutFile();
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
    ViewCfg = OpenConfig(fReadView, QDir(WorkPath).filePath(ViewFileName));
    ViewCfg->ReadProperties(QStringLiteral("Window"), this);
    FitToScreen();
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
    LayoutCfg = OpenConfig(fReadLayout, FileName);
    LayoutCfg->ReadProperties(QStringLiteral("Headers"), &HdrCfg);
    DecideAxes();
    BuildHeaders();

    View.R = std::make_unique<TRouter>();
    View.R->SetLastRoutingFiles(LastRtgFln(), LastRtgAllFln());
    // A graph's undo steps name ports: they outlive this layout.
    if (!fGraphHistory) fGraphHistory = std::make_shared<TRouter::TGraphUnReDo>();
    View.R->SetGraphHistory(fGraphHistory);
    View.R->SetOnRefused([this] { RunGuarded(this, [this] { RouteRefused(); }); });
    TBaseHeader* dest = secHorizontal == SecDestinations ? View.HdrH : View.HdrV;
    TBaseHeader* src = secHorizontal == SecDestinations ? View.HdrV : View.HdrH;
    // A graph without inputs yet has no grid: a plain note says so until ports come.
    if (fGraphParts && !dest->Node()->HasSubs()) {
        const QString kind = EmptyGraphKind();
        sEmptyGraph = src->Node()->HasSubs() ? QStringLiteral("No %1 inputs in the graph yet.").arg(kind)
                                             : QStringLiteral("No %1 ports in the graph yet.").arg(kind);
        ShowStatus(stNormal, sEmptyGraph, nullptr);
        HookMouseHandlers(true);
        for (QAction* a : LayoutActions())
            a->setEnabled(true);
        return;
    }
    if (!sEmptyGraph.isEmpty() && StatusText() == std::exchange(sEmptyGraph, QString()))
        ShowStatus(stNormal, QString(), nullptr);
    uint16_t cfgSlots = 0, hwSlots = 0;
    View.R->Init(RtgIfc.get(), dest->Node()->FirstSub(), cfgSlots, hwSlots);
    WarnSlotLimit(cfgSlots, hwSlots);
    CreateMatrix();
    HookMouseHandlers(true);
    for (QAction* a : LayoutActions())
        a->setEnabled(true);
}

void TfrmMain::WarnSlotLimit(uint16_t CfgSlots, uint16_t HwSlots) {
    if (HwSlots < CfgSlots)
        ShowStatus(stError,
                   QStringLiteral("Warning: More destinations configured than supported by hardware (%1). "
                                  "Routing possible for destinations 1-%2 only.")
                       .arg(CfgSlots)
                       .arg(HwSlots),
                   nullptr);
}

// What a failed build made goes without a write: the layout file stays as the user left it.
void TfrmMain::DiscardLayout() {
    fPendingLayout.reset();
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
    for (QScrollArea** box : {&View.ScrBoxH, &View.ScrBoxV}) {
        auto* b = new QScrollArea(Client);
        b->setObjectName(box == &View.ScrBoxH ? QStringLiteral("ScrBoxH") : QStringLiteral("ScrBoxV"));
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
    connect(View.ScrBoxH->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int X) { RunGuarded(View.ScrBoxH, [&] { ScrBoxHViewportChanged(X); }); });
    connect(View.ScrBoxV->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int Y) { RunGuarded(View.ScrBoxV, [&] { ScrBoxVViewportChanged(Y); }); });

    View.HdrH = CreateHeader(THorizontalLayout::Instance(), secHorizontal, View.ScrBoxH);
    View.HdrV = CreateHeader(TVerticalLayout::Instance(), secVertical, View.ScrBoxV);

    PlaceHeaders();
    View.ScrBoxH->show();
    View.ScrBoxV->show();
}

// The corner takes the headers' depths as they show (zoomed), the boxes and the matrix follow.
void TfrmMain::PlaceHeaders() {
    pnLeftTop->resize(View.HdrV->width(), View.HdrH->height());
    setMinimumSize(pnLeftTop->x() + pnLeftTop->width() + 16,
                   fStatusLine->Bar()->height() + pnLeftTop->y() + pnLeftTop->height() + 32);
    LayoutCorner();

    const int cw = Client->width();
    View.ScrBoxH->setGeometry(pnLeftTop->x() + pnLeftTop->width(), pnLeftTop->y(),
                              std::max(0, cw - (pnLeftTop->x() + pnLeftTop->width())), pnLeftTop->height());
    const int vTop = pnLeftTop->y() + pnLeftTop->height();
    View.ScrBoxV->setGeometry(pnLeftTop->x(), vTop, pnLeftTop->width(),
                              std::max(0, ClientHeight() - vTop - fStatusLine->Bar()->height()));
    if (View.M)
        View.M->setGeometry(
            View.ScrBoxH->x(), View.ScrBoxV->y(), std::max(0, Client->width() - View.ScrBoxH->x() - 4),
            std::max(0, ClientHeight() - View.ScrBoxV->y() - 4 - fStatusLine->Bar()->height()));
}

TBaseHeader* TfrmMain::CreateHeader(CLayouter Layouter, const QString& Section, QScrollArea* ViewPort,
                                    bool bInstall) {
    TCfgPathLevel layoutLevel(*LayoutCfg, this);
    TCfgPathLevel viewLevel(*ViewCfg, this);
    if (!LayoutCfg->ChangePath(Section, this))
        throw Exception(QStringLiteral("Matrix::Load: %1 Configuration not found").arg(Section));
    auto owned = std::make_unique<TBaseHeader>(this, Layouter, ViewPort);
    TBaseHeader* hdr = owned.get();
    if (!bInstall) hdr->hide();
    TWindowAccess::Name(hdr, Section);
    hdr->SetZoom(static_cast<float>(fViewAids->Zoom()) / 100);
    hdr->setObjectName(QStringLiteral("Hdr") + Section);
    // The scroll box owns its header from the start, so a header that fails to build goes
    // with the box when the layout is closed.
    if (bInstall) ViewPort->setWidget(owned.release());
    hdr->setAutoFillBackground(false);
    hdr->OnMouseDown = fScrolling->fEvMouseDown;
    hdr->OnMouseUp = fScrolling->fEvMouseUp;
    hdr->OnMouseMove = fScrolling->fEvMouseMove;
    hdr->OnMouseLeave = fScrolling->fEvMouseLeave;
    hdr->Init(*LayoutCfg);
    hdr->SetOnSizeChanged(
        [this](QObject* Sender) { RunGuarded(Sender, [&] { HeaderSizeChanged(Sender); }); });
    if (!bInstall) return owned.release();
    ViewCfg->ChangePath(Section, this);
    hdr->Load(*ViewCfg, true);
    return hdr;
}

void TfrmMain::CreateMatrix() {
    View.M = new TMatrix(Client);
    View.M->setObjectName(QStringLiteral("M"));
    View.M->Init(View.HdrH, View.HdrV, View.R.get());
    View.M->FollowHeaders();
    View.M->SetOnRouteNodeChanged([this](QObject* Sender) {
        RunGuarded(Sender, [&] {
            RouteNodeChanged(Sender);
            fViewAids->CurrentCellChanged();
        });
    });
    View.M->SetNtfyEvMouseWheel(fScrolling->fEvMouseWheel);
    View.M->SetNtfyShowCell(
        [this](const QRectF& Cell) { RunGuarded(View.M, [&] { fScrolling->ShowCell(Cell); }); });
    const int left = View.ScrBoxH->x();
    const int top = View.ScrBoxV->y();
    View.M->setGeometry(left, top, std::max(0, Client->width() - left - 4),
                        std::max(0, ClientHeight() - top - 4 - fStatusLine->Bar()->height()));
    View.M->show();
    // Tab: menu button, View button, grid.
    if (QWidget* view = fViewAids->ViewButton(); btnMenu && view) {
        setTabOrder(btnMenu, view);
        setTabOrder(view, View.M);
    }
    // The keys route at once, unless the user is on the menu button.
    if (!btnMenu || !btnMenu->hasFocus()) View.M->setFocus(Qt::OtherFocusReason);
    fViewAids->Attach();
}

// A header that grows or shrinks moves the other one and the grid: the corner takes its new depth.
void TfrmMain::HeaderSizeChanged(QObject* /*Sender*/) {
    if (View.HdrH && View.HdrV && View.ScrBoxH && View.ScrBoxV) PlaceHeaders();
    ViewMoved();
}

void TfrmMain::ScrBoxHViewportChanged(int X) {
    View.DrawOfsH = -static_cast<float>(X);
    ViewMoved();
}

void TfrmMain::ScrBoxVViewportChanged(int Y) {
    View.DrawOfsV = -static_cast<float>(Y);
    ViewMoved();
}

// The matrix follows the headers; during a zoom step it catches up once, at the step's end.
void TfrmMain::ViewMoved() {
    if (!View.M || fViewAids->Zooming()) return;
    View.M->ReInit(View.DrawOfsH, View.DrawOfsV);
    fViewAids->CurrentCellChanged();
    fViewAids->ShowScrollPosition();
}

// The fields are cleared before the objects go: events raised while a scroll box dies (its
// viewport's, its scroll bars') must not reach a half-destroyed box or matrix.
void TfrmMain::FreeLayoutObjects() {
    fViewAids->Detach();
    TMatrix* m = std::exchange(View.M, nullptr);
    delete m;
    View.R.reset();
    QScrollArea* h = std::exchange(View.ScrBoxH, nullptr);
    QScrollArea* v = std::exchange(View.ScrBoxV, nullptr);
    View.HdrH = View.HdrV = nullptr;
    delete h; // takes HdrH along
    delete v;
    View.DrawOfsH = View.DrawOfsV = 0;
}

void TfrmMain::HookMouseHandlers(bool bOn) {
    bMouseHooked = bOn;
}

// pnLeftTop, the client area and the scroll boxes have no handler slots of their own: their
// events reach the scrolling handlers through this filter while a layout is open.
bool TfrmMain::ForwardMouseEvent(QObject* Watched, QEvent* Event) {
    QObject* sender = Watched;
    if (View.ScrBoxH && Watched == View.ScrBoxH->viewport())
        sender = View.ScrBoxH;
    else if (View.ScrBoxV && Watched == View.ScrBoxV->viewport())
        sender = View.ScrBoxV;
    else if (Watched == Client)
        sender = this;
    else if (Watched != pnLeftTop)
        return false;
    return fScrolling->Dispatch(sender, Event);
}

void TfrmMain::SaveView() {
    if (!LayoutCfg || !ViewCfg) return;
    ViewCfg->WriteProperties(QStringLiteral("Window"), this);
    if (KeepConnections()) KeepConnections()->SaveView(*ViewCfg);
    if (PortTypeSwitch()) PortTypeSwitch()->SaveView(*ViewCfg);
    const std::pair<TBaseHeader*, QString> hdrs[] = {{View.HdrH, secHorizontal}, {View.HdrV, secVertical}};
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
    if (View.R) {
        attempt([this] { SaveRouting(LastRtgFln(), true); });
        attempt([this] { SaveRouting(LastRtgAllFln(), false); });
    }
    FreeLayoutObjects();
    ClearLayoutControls();

    // The view is written whenever it was saved; the layout only when the swap changed it, so a
    // layout that was only read keeps its comments.
    attempt([this] { TakePendingLayout(); });
    if (LayoutCfg && LayoutCfg->Modified()) attempt([this] { LayoutCfg->Flush(); });
    if (bViewSaved) attempt([this] { ViewCfg->Flush(); });
    LayoutCfg.reset();
    ViewCfg.reset();
    if (!failures.isEmpty()) throw EFCreateErrors(failures);
}

void TfrmMain::WriteDimension(const QString& Section, const QString& Value) {
    TakePendingLayout();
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
    ShowClockMode(Sender->SampleRate());
    ReopenLayout();
}

// Opens the layout in use. A layout generated by the device is written anew first (closing
// wrote the old one back), and every group that still exists keeps its collapse state, found by
// its captions rather than its place; new groups show expanded.
void TfrmMain::ReopenLayout() {
    const QString generated = GeneratedLayoutFile();
    if (generated.isEmpty() || LayoutFileName() != generated) {
        WriteGeneratedLayout();
        OpenLayout(LayoutFileName());
        return;
    }
    // Each file is read once here: a large graph's layout took long to read. An unreadable old
    // layout costs only its settings and group states.
    std::optional<TIniDocument> old = ReadPreviousLayout(generated);
    TIniDocument view(QDir(WorkPath).filePath(ViewFileName));
    const TGroupStates states =
        old && QFileInfo(view.FileName()).isFile() ? GroupStatesByCaption(*old, view) : TGroupStates();
    // What was read serves this opening only, whether it ends or throws.
    const auto drop = qScopeGuard([this] {
        fReadLayout.reset();
        fReadView.reset();
    });
    fReadLayout = WriteGeneratedLayoutFrom(old ? &*old : nullptr);
    if (!fReadLayout) fReadLayout = std::move(old); // no ports while the server is away: it stays
    if (fReadLayout) {
        ApplyGroupStates(states, *fReadLayout, view);
        fReadView = std::move(view);
    }
    OpenLayout(generated);
    if (const QString w = RtgIfc->LayoutWarning(); !w.isEmpty()) ShowStatus(stError, w, nullptr);
}

std::unique_ptr<TConfig> TfrmMain::OpenConfig(std::optional<TIniDocument>& Read, const QString& FileName) {
    std::optional<TIniDocument> read = std::exchange(Read, std::nullopt);
    if (read && read->FileName() == FileName)
        return TConfig::Create(std::move(*read), QStringLiteral("Matrix"), this);
    return TConfig::Create(FileName, QStringLiteral("Matrix"), this);
}

// A graph's layout is made anew on every change of its ports, and shaping thousands of captions
// each time would cost more than the rest of the change: each caption is measured once per font.
double TfrmMain::CaptionAdvance(const QString& Caption) {
    static QHash<QString, double> advances;
    static std::optional<QFont> measured;
    static std::optional<QFontMetricsF> metrics;
    const QFont font = QApplication::font();
    // Names that carry a process number come anew on every run of their client: the cache is
    // dropped before it grows without end. (Fonts compare by their attributes; a key string made
    // per caption cost more than the measuring it spared.)
    if (!measured || *measured != font || advances.size() > MaxCachedCaptions) {
        advances.clear();
        measured = font;
        metrics.emplace(font);
    }
    auto it = advances.constFind(Caption);
    if (it == advances.constEnd()) it = advances.insert(Caption, metrics->horizontalAdvance(Caption));
    return *it;
}

// A caption is drawn after the expand triangle and a gap, in the application's font.
int TfrmMain::GroupCaptionWidth(const QString& Caption) {
    const double text = CaptionAdvance(Caption);
    return std::clamp(static_cast<int>(std::ceil(text)) + 13 + HdrCfg.Padding() + 8, HdrCfg.MinGrpWidth(),
                      THdrCfg::MaxSize);
}

void TfrmMain::WriteGeneratedLayout(bool bAnew) {
    const QString file = GeneratedLayoutFile();
    if (file.isEmpty()) return;
    const std::optional<TIniDocument> previous = bAnew ? std::nullopt : ReadPreviousLayout(file);
    WriteGeneratedLayoutFrom(previous ? &*previous : nullptr);
}

std::optional<TIniDocument> TfrmMain::WriteGeneratedLayoutFrom(const TIniDocument* Previous) {
    fShownPorts.reset();
    const std::optional<TGraphPorts> ports = RtgIfc->LayoutPorts();
    if (!ports) return std::nullopt;
    TIniDocument doc =
        WriteGraphLayoutFile(GeneratedLayoutFile(), *ports, &TfrmMain::GroupCaptionWidth, Previous);
    fShownPorts = ports;
    return doc;
}

// A route the device would not take: a graph whose server is away says so.
void TfrmMain::RouteRefused() {
    if (RtgIfc && !RtgIfc->bActive() && !sUnavailable.isEmpty() &&
        StatusText() != sUnavailable + QStringLiteral(" (Click to remove message)"))
        ShowStatus(stError, sUnavailable, nullptr);
}

// Another program changed the routing: the router takes it over without an undo step, and the
// matrix hears of it from the router.
void TfrmMain::DeviceRoutingChanged() {
    if (View.R) View.R->ReadDevice();
}

// Channels appeared or went. The grid follows in place where it can; otherwise the layout is
// generated anew and reopened.
void TfrmMain::DevicePortsChanged() {
    if (UpdateLayoutInPlace()) return;
    CloseLayout();
    ReopenLayout();
}

// A graph's layout only: its file is written anew from the ports, straight from the layout made
// in memory, and each header puts the groups of the clients that came or went in place of the
// old ones; every other group stays as it is and only moves along. New groups take the collapse
// states of the old groups by caption. The router (and with it the undo history) stays and reads
// the graph again, the matrix is bound to the headers anew, and the scroll position, the zoom,
// the keys' cell, the find and the highlight carry over. Whatever cannot go this way is left to
// the reopening, with the old view as it was.
bool TfrmMain::UpdateLayoutInPlace() {
    const QString generated = GeneratedLayoutFile();
    if (generated.isEmpty() || !LayoutCfg || !ViewCfg || !View.M || !View.R || !View.HdrH || !View.HdrV ||
        !fShownPorts || LayoutFileName() != generated)
        return false;
    const std::optional<TGraphPorts> ports = RtgIfc->LayoutPorts();
    if (!ports || ports->Destinations.empty() || ports->Sources.empty()) return false;
    // A side whose ports are the same keeps its header as it is.
    const bool srcSame = ports->Sources == fShownPorts->Sources;
    const bool dstSame = ports->Destinations == fShownPorts->Destinations;
    // Connections reported beside the ports were left for this update to read.
    if (srcSame && dstSame) {
        View.R->ReadDevice();
        return true;
    }
    TLayout layout;
    try {
        const TLayout settings = LayoutSettings(LayoutCfg->Document());
        layout = GraphLayout(*ports, &settings, &TfrmMain::GroupCaptionWidth);
        if (layout.Sources.Dimension != settings.Sources.Dimension ||
            layout.Destinations.Dimension != settings.Destinations.Dimension)
            return false;
    } catch (const Exception&) {
        return false;
    }
    if (!CompleteLayoutSide(layout.Sources, QStringLiteral("Matrix\\") + SecSources) ||
        !CompleteLayoutSide(layout.Destinations, QStringLiteral("Matrix\\") + SecDestinations) ||
        !layout.Sources.Failure.isEmpty() || !layout.Destinations.Failure.isEmpty())
        return false;
    fPendingLayout = layout;
    WriteLayoutSoon();
    fShownPorts = ports;

    // No size report of the headers may reach the matrix while they change.
    TMatrix* m = std::exchange(View.M, nullptr);
    const int x = View.ScrBoxH->horizontalScrollBar()->value();
    const int y = View.ScrBoxV->verticalScrollBar()->value();
    const std::array<QString, 2> sides{secHorizontal, secVertical};
    const std::array<TBaseHeader*, 2> hdrs{View.HdrH, View.HdrV};
    TGoneGroups gone;
    for (size_t i = 0; i < 2; ++i)
        ReplaceChangedGroups(*hdrs[i], sides[i],
                             (sides[i] == SecSources ? layout.Sources : layout.Destinations).Groups, gone);
    const auto map = [&](const THdrNode* N) -> const THdrNode* {
        return gone.Nodes.contains(N) ? nullptr : N;
    };

    PlaceHeaders();
    View.ScrBoxH->horizontalScrollBar()->setValue(x);
    View.ScrBoxV->verticalScrollBar()->setValue(y);
    View.DrawOfsH = -static_cast<float>(View.ScrBoxH->horizontalScrollBar()->value());
    View.DrawOfsV = -static_cast<float>(View.ScrBoxV->verticalScrollBar()->value());

    // The router reads the graph for the changed headers; what listens to it waits for them.
    fViewAids->ReleaseHighlight();
    m->Unbind();
    TBaseHeader* dest = secHorizontal == SecDestinations ? View.HdrH : View.HdrV;
    uint16_t cfgSlots = 0, hwSlots = 0;
    View.R->Init(RtgIfc.get(), dest->Node()->FirstSub(), cfgSlots, hwSlots);
    m->MapKeyNodes(map);
    m->Init(View.HdrH, View.HdrV, View.R.get());
    View.M = m;
    fViewAids->Rebind(map);
    // The groups taken out go last: until now the highlight and the find held marks on them.
    gone.Groups.clear();
    ViewMoved();
    WarnSlotLimit(cfgSlots, hwSlots);
    if (const QString w = RtgIfc->LayoutWarning(); !w.isEmpty()) ShowStatus(stError, w, nullptr);
    return true;
}

void TfrmMain::TakePendingLayout() {
    if (!fPendingLayout) return;
    const TLayout layout = *std::exchange(fPendingLayout, std::nullopt);
    if (!LayoutCfg) return;
    TIniDocument doc;
    WriteLayout(doc, layout);
    LayoutCfg->Document().TakeContents(std::move(doc));
    LayoutCfg->Document().SetModified(true);
}

void TfrmMain::WriteLayoutSoon() {
    if (!tmLayoutWrite) {
        tmLayoutWrite = new QTimer(this);
        tmLayoutWrite->setSingleShot(true);
        tmLayoutWrite->setInterval(LayoutWriteMs);
        connect(tmLayoutWrite, &QTimer::timeout, this, [this] {
            RunGuarded(tmLayoutWrite, [this] {
                TakePendingLayout();
                if (!LayoutCfg || !LayoutCfg->Modified()) return;
                // Made anew from the graph whenever it changes: no wait for the disk each time.
                WriteFileAtomic(LayoutCfg->Document().FileName(), LayoutCfg->Document().SaveToBytes(),
                                sfNoSync);
                LayoutCfg->Document().SetModified(false);
            });
        });
    }
    if (!tmLayoutWrite->isActive()) tmLayoutWrite->start();
}

// The mode decides the layout and the number of routes; a device running at another rate of the
// same mode (a graph at 44.1 kHz) tells that rate too.
void TfrmMain::ShowClockMode(uint32_t SampleRate) {
    if (CM == cmNA) return fStatusLine->SetFact(QString());
    const int khz = RateKHz(CM);
    QString text = QStringLiteral("Clock mode %1 kHz").arg(khz);
    if (SampleRate > 0 && SampleRate != static_cast<uint32_t>(khz) * 1000)
        text += QStringLiteral(" (%1 kHz)").arg(QLocale::c().toString(SampleRate / 1000.0, 'g', 4));
    fStatusLine->SetFact(text);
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
