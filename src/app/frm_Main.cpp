// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "Application.h"
#include "CornerText.h"
#include "Dialogs.h"
#include "EventHook.h"
#include "GraphParts.h"
#include "KeepConnections.h"
#include "Program.h"
#include "RotatedLabel.h"
#include "ViewAids.h"
#include "ViewScrolling.h"
#include "WindowAccess.h"
#include "WorkFolder.h"
#include "config/CfgHdl.h"
#include "config/QxRtti.h"
#include "config/SafeFile.h"
#include "device/RtgIfc.h"
#include "device/RtgIfc_graph.h"
#include "headers/ViewColors.h"
#include "matrix/Matrix.h"
#include "qxswcomp_emu.h"
#include "routing/Router.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>

Q_LOGGING_CATEGORY(lcMain, "tarvo.main", QtWarningMsg)

TfrmMain::TfrmMain(QWidget* Parent) : QMainWindow(Parent) {
    CreateComponents();
    CreateActions();
    InitCommands();
    fScrolling = new TViewScrolling(this, View);
    fViewAids = new TViewAids(this, Client, View,
                              {[this] { PlaceHeaders(); },
                               [this] { return ViewRoom(); },
                               {actLoadCfg, actSaveCfg, actResetLayout}});
}

TfrmMain::~TfrmMain() {
    // The matrix refers to the router and the headers: take the layout down in its own order
    // before the window's children go. Stores still open (a failed start) were only read and
    // write nothing.
    FreeLayoutObjects();
    fGraphParts.reset();
    LayoutCfg.reset();
    ViewCfg.reset();
    FormDestroy();
}

void TfrmMain::CreateComponents() {
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    Client->setAutoFillBackground(true);
    ApplyBackdrop();
    setCentralWidget(Client);
    Client->installEventFilter(this);

    pnLeftTop = new QWidget(Client);
    pnLeftTop->setObjectName(QStringLiteral("pnLeftTop"));
    pnLeftTop->setGeometry(8, 8, 241, 145);
    pnLeftTop->installEventFilter(this);
    TWindowAccess::Name(pnLeftTop, QStringLiteral("Corner"),
                        QStringLiteral("Names the edges of the sources and the destinations"));

    lbVert = new TFitLabel(pnLeftTop);
    lbVert->setObjectName(QStringLiteral("lbVert"));
    lbVert->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    lbHorz = new TRotatedLabel(pnLeftTop);
    lbHorz->setObjectName(QStringLiteral("lbHorz"));

    fStatusLine = new TStatusLine(this);

    LayoutCorner();
    resize(800, 600);
    move(20, 20);
    FitToScreen();
}

// A size stored at another scale factor, or on a larger screen, would put the status line and
// the window's edges out of reach.
void TfrmMain::FitToScreen() {
    const QScreen* s = screen();
    if (!s) return;
    const QRect avail = s->availableGeometry();
    // Before the window shows, its frame is not known: a title bar's height is kept free.
    QMargins frame(0, 0, 0, 0);
    if (isVisible())
        frame = QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    else
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QRect room = avail.marginsRemoved(frame);
    const int w = std::max(minimumWidth(), std::min(width(), room.width()));
    const int h = std::max(minimumHeight(), std::min(height(), room.height()));
    if (w != width() || h != height()) resize(w, h);
    // The position is the frame's.
    const int outerW = w + frame.left() + frame.right(), outerH = h + frame.top() + frame.bottom();
    const int x = std::clamp(Left(), avail.left(), std::max(avail.left(), avail.right() + 1 - outerW));
    const int y = std::clamp(Top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outerH));
    if (x != Left() || y != Top()) move(x, y);
}

void TfrmMain::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TfrmMain::ApplyBackdrop() {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, BackdropBrush(pal));
    Client->setPalette(pal);
}

void TfrmMain::changeEvent(QEvent* Event) {
    // A new desktop theme: the backdrop follows, and with it every colour painted over it.
    if (Event->type() == QEvent::PaletteChange && Client) ApplyBackdrop();
    QMainWindow::changeEvent(Event);
}

void TfrmMain::CreateActions() {
    struct TDef {
        QAction** Act;
        const char* Name;
        const char* Category;
        const char* Caption;
        QKeySequence Key;
    };
    const TDef defs[] = {
        {&actSwap, "actSwap", "Layout", "Swap Source / Destination", QKeySequence()},
        {&actLoadCfg, "actLoadCfg", "Config", "Load Layout ...",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
        {&actSaveCfg, "actSaveCfg", "Config", "Save Layout ...", QKeySequence()},
        {&actResetLayout, "actResetLayout", "Config", "Reset Layout", QKeySequence()},
        {&actLoadRtg, "actLoadRtg", "Data", "Load Routing ...", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {&actSaveRtg, "actSaveRtg", "Data", "Save Routing ...", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {&actExportPicture, "actExportPicture", "Data", "Export Picture ...", QKeySequence()},
        {&actExportTable, "actExportTable", "Data", "Export Routing Table ...", QKeySequence()},
        {&actUndo, "actUndo", "Edit", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {&actRedo, "actRedo", "Edit", "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {&actExit, "actExit", "", "Exit", QKeySequence()},
        {&actHelp, "actHelp", "", "Help", QKeySequence(Qt::Key_F1)},
    };
    for (const TDef& d : defs) {
        auto* a = new QAction(QString::fromLatin1(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setProperty("Category", QString::fromLatin1(d.Category));
        a->setShortcut(d.Key);
        // Shortcuts work through the window whether or not a menu shows the action.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        *d.Act = a;
    }
    // No layout yet: of the layout and routing commands only "Load Layout ..." works.
    for (QAction* a : LayoutActions())
        a->setEnabled(false);
    actLoadCfg->setEnabled(true);
}

QList<QAction*> TfrmMain::LayoutActions() const {
    return {actSwap, actLoadCfg, actSaveCfg, actLoadRtg, actSaveRtg, actExportPicture, actExportTable};
}

void TfrmMain::FormCreate() {
    if (TApplication* app = TApplication::Instance())
        app->SetOnException([this](QObject* Sender, const Exception& E) { OnAppException(Sender, E); });
    sDevice = TProgram::Param(1).replace(QStringLiteral("%20"), QStringLiteral(" "));
    setWindowTitle(QStringLiteral("Routing Matrix ") + sDevice);
    fChoice = TProgram::DeviceChoice();
    RtgIfc = CreateRtgIfc(sDevice, 0, fChoice);
    SwCfg = CreateSwCompCfg();
    SwCfg->Init(SoftwareComponentID, 0, 0);
    lbVert->setText(QString());
    lbHorz->SetText(QString());
    fStatusLine->Label()->setText(QString());
    PrepareWorkPath();
    RtgIfc->SetWorkPath(WorkPath);
    RtgIfc->SetOnRoutingChanged([this](TRtgIfc*) { RunGuarded(this, [this] { DeviceRoutingChanged(); }); });
    RtgIfc->SetOnPortsChanged([this](TRtgIfc*) { RunGuarded(this, [this] { DevicePortsChanged(); }); });
    // Before the device starts: a held routing is applied as its ports appear.
    if (TRtgIfcGraph* graph = RtgIfc->Graph()) {
        TGraphParts::THost host;
        host.Window = this;
        host.ViewMenu = fViewAids->ViewMenu();
        host.ViewFile = QDir(WorkPath).filePath(ViewFileName);
        host.UserPath = UserPath;
        host.Show = [this](TStatusType Type, const QString& Text) { ShowStatus(Type, Text, nullptr); };
        host.Router = [this] { return View.R.get(); };
        host.ShowPortType = [this](TPortType Type) { ShowPortType(Type); };
        fGraphParts = std::make_unique<TGraphParts>(*graph, std::move(host));
        ShowPortTypeNote(graph->PortType());
    }
    // During creation a failure ends the program, so it must reach the caller; later reports
    // arrive through the event loop and end at the status line.
    bCreating = true;
    RtgIfc->Init([this](TRtgIfc* Sender) { DeviceAvailable(Sender); },
                 [this](TRtgIfc* Sender) { DeviceUnAvailable(Sender); },
                 [this](TRtgIfc* Sender) {
                     if (bCreating)
                         OnClockModeChanged(Sender);
                     else
                         RunGuarded(this, [&] { OnClockModeChanged(Sender); });
                 });
    bCreating = false;
    // An audio graph whose server is absent is waited for; the status line says so.
    if (!RtgIfc->bActive() && !RtgIfc->Graph())
        throw Exception(QStringLiteral("OpenMatrix: %1 not found.").arg(sDevice));
}

// The window ends even when files cannot be written (a full disk): keeping it open would only
// ask for a second close that fails the same way. What was not written is named once the window
// is gone, in a message box and on standard error.
void TfrmMain::closeEvent(QCloseEvent* Event) {
    QStringList failures;
    try {
        FormClose();
    } catch (const EFCreateErrors& E) {
        failures = E.Messages();
    } catch (...) {
        failures << CurrentExceptionAsException().Message();
    }
    if (!failures.isEmpty()) {
        const QString text =
            QStringLiteral("These files could not be written:\n\n") + failures.join(QLatin1Char('\n'));
        qWarning().noquote() << text;
        hide();
        Dialogs().ShowMessage(text);
    }
    QMainWindow::closeEvent(Event);
}

void TfrmMain::FormClose() {
    // The device goes even when the layout's files could not be written.
    // Keeping watches the device: it goes first.
    try {
        CloseLayout();
    } catch (...) {
        fGraphParts.reset();
        RtgIfc.reset();
        throw;
    }
    fGraphParts.reset();
    RtgIfc.reset();
}

void TfrmMain::FormDestroy() noexcept {
    SwCfg.reset();
    if (TApplication* app = TApplication::Instance()) app->SetOnException(nullptr);
}

void TfrmMain::OnAppException(QObject* /*Sender*/, const Exception& E) {
    ShowStatus(stError, QStringLiteral("Error: %1.").arg(E.Message()), nullptr);
}

// Availability changes of the emulated device have no visible effect; a device that can go away
// says why in the status line until it is back.
void TfrmMain::DeviceAvailable(TRtgIfc* /*Sender*/) {
    if (!sUnavailable.isEmpty()) fStatusLine->WithdrawStatus(std::exchange(sUnavailable, QString()));
}

void TfrmMain::DeviceUnAvailable(TRtgIfc* Sender) {
    const QString why = Sender ? Sender->UnavailableText() : QString();
    if (why.isEmpty()) return;
    if (!sUnavailable.isEmpty()) fStatusLine->WithdrawStatus(sUnavailable);
    sUnavailable = QStringLiteral("Error: %1.").arg(why);
    ShowStatus(stError, sUnavailable, nullptr);
}

void TfrmMain::PrepareWorkPath() {
    UserPath = DefaultUserPath();
    WorkPath = UserPath;
    const QString archive = SwCfg->FileNameByID(QStringLiteral("RtgMatrixCfg"));
    PrepareUserFolder(
        WorkPath, UserPath, archive, [this](const QString& Text) { Log(Text); },
        [this](const Exception& E) { LogException(E); });
}

// No log window exists; the lines go to a logging category that is silent unless enabled
// (QT_LOGGING_RULES="tarvo.main.debug=true").
void TfrmMain::Log(const QString& Text) {
    qCDebug(lcMain).noquote() << Text;
}

void TfrmMain::LogException(const Exception& E) {
    qCDebug(lcMain).noquote() << "Exception:" << E.Message();
}

QString TfrmMain::HorzLabelText() const {
    return lbHorz->Text();
}
QString TfrmMain::VertLabelText() const {
    return lbVert->text();
}

int TfrmMain::ClientHeight() const {
    return Client->height() + fStatusLine->Bar()->height();
}

// One pixel is kept for the rounding of the edges.
QSizeF TfrmMain::ViewRoom() const {
    return {static_cast<qreal>(Client->width() - pnLeftTop->x() - 4 - 1),
            static_cast<qreal>(ClientHeight() - fStatusLine->Bar()->height() - pnLeftTop->y() - 4 - 1)};
}

int32_t TfrmMain::Zoom() const {
    return fViewAids->Zoom();
}
void TfrmMain::SetZoom(int32_t Value) {
    fViewAids->SetZoom(Value);
}

void TfrmMain::ShowStatus(TStatusType Type, const QString& Text, QAction* Action) {
    fStatusLine->ShowStatus(Type, Text, Action);
}

void TfrmMain::RouteNodeChanged(QObject* /*Sender*/) {
    QString text;
    if (View.M) {
        const auto node = View.M->RouteNodeEx();
        if (node.Dest && node.Source)
            text = TStatusLine::RouteText(View.R.get(), node.Dest->Node, node.Source->Node);
    }
    ShowStatus(stNormal, text, nullptr);
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    bool bStop = false;
    RunGuarded(Watched, [&] {
        if (Watched == Client && Event->type() == QEvent::Resize) {
            ApplyAnchors();
            if (fViewAids) fViewAids->PlaceViewAids();
        }
        bStop = bMouseHooked && ForwardMouseEvent(Watched, Event);
    });
    return bStop || QMainWindow::eventFilter(Watched, Event);
}

// Stored window properties: the frame's position and the client size.
int32_t TfrmMain::Left() const {
    return x();
}
void TfrmMain::SetLeft(int32_t Value) {
    move(Value, y());
}
int32_t TfrmMain::Top() const {
    return y();
}
void TfrmMain::SetTop(int32_t Value) {
    move(x(), Value);
}
int32_t TfrmMain::Width() const {
    return width();
}
void TfrmMain::SetWidth(int32_t Value) {
    resize(Value, height());
}
int32_t TfrmMain::Height() const {
    return height();
}
void TfrmMain::SetHeight(int32_t Value) {
    resize(width(), Value);
}

// A graph keeps its own pair, in its own form: the emulated device's files are never touched.
QString TfrmMain::LastRtgFln() const {
    return QDir(WorkPath).filePath(fGraphParts ? TGraphParts::LastRtgFileName
                                               : QStringLiteral("matrix_lrtg~.rtg"));
}
QString TfrmMain::LastRtgAllFln() const {
    return QDir(WorkPath).filePath(fGraphParts ? TGraphParts::LastRtgAllFileName
                                               : QStringLiteral("matrix_lrtg_all~.rtg"));
}

QString TfrmMain::GeneratedLayoutFile() const {
    return fGraphParts ? fGraphParts->Graph().GeneratedLayoutFile() : QString();
}

TKeepConnections* TfrmMain::KeepConnections() const {
    return fGraphParts ? fGraphParts->Keep() : nullptr;
}
TPortTypeSwitch* TfrmMain::PortTypeSwitch() const {
    return fGraphParts ? fGraphParts->PortSwitch() : nullptr;
}
TSnapshots* TfrmMain::Snapshots() const {
    return fGraphParts ? fGraphParts->Snapshots() : nullptr;
}

const TRttiInstanceType& TfrmMain::RttiClass() {
    static const TRttiInstanceType& t =
        TClassInfo<TfrmMain>(QStringLiteral("TfrmMain"),
                             {StoreAttribute(), BaseAttribute(), VisibilityAttribute({mvPublished})})
            .Prop(QStringLiteral("Left"), mvPublished, &TfrmMain::Left, &TfrmMain::SetLeft)
            .Prop(QStringLiteral("Top"), mvPublished, &TfrmMain::Top, &TfrmMain::SetTop)
            .Prop(QStringLiteral("Width"), mvPublished, &TfrmMain::Width, &TfrmMain::SetWidth)
            .Prop(QStringLiteral("Height"), mvPublished, &TfrmMain::Height, &TfrmMain::SetHeight)
            .Prop(QStringLiteral("UserCfgFln"), mvPublished, &TfrmMain::UserCfgFln, &TfrmMain::SetUserCfgFln)
            .Prop(QStringLiteral("Zoom"), mvPublished, &TfrmMain::Zoom, &TfrmMain::SetZoom)
            .Prop(QStringLiteral("ExportDir"), mvPublished, &TfrmMain::ExportDir, &TfrmMain::SetExportDir)
            .Prop(QStringLiteral("LastRtgFln"), mvPublic, &TfrmMain::LastRtgFln)
            .Prop(QStringLiteral("LastRtgAllFln"), mvPublic, &TfrmMain::LastRtgAllFln)
            .Build();
    return t;
}
