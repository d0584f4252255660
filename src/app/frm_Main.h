// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one window. It composes objects of their own for the status line and its
// messages (TStatusLine), the view aids: find, zoom, indicators, hover texts (TViewAids), and
// scrolling (TViewScrolling); the open layout's widgets, which all of them see, are one
// TLayoutView. Its own sources are split by concern:
//   frm_Main.cpp           creation, start-up sequence, closing, work folder, stored properties
//   frm_Main_layout.cpp    opening and closing layouts, axes, headers, matrix, clock modes
//   frm_Main_commands.cpp  the actions' handlers (InitCommands) and the last-routing files
//   frm_Main_export.cpp    picture and routing-table exports (the dialog step)

#include "LayoutView.h"
#include "StatusLine.h"
#include "config/SysUtils.h"
#include "device/GraphEvents.h"
#include "device/RtgIfc.h"
#include "device/glob.h"
#include "headers/HeaderGlob.h"
#include "headers/HeaderLayouters.h"
#include "layout/GraphLayout.h"
#include "routing/Router.h"

#include <QAction>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QScrollArea;
class QTimer;
class TBaseHeader;
class TConfig;
class TKeepConnections;
class TPortTypeSwitch;
class TSnapshots;
class TGraphParts;
class TRtgIfcGraph;
class TMatrix;
class TQxSwCompCfgBase;
class TRotatedLabel;
class TRouter;
class TRtgIfc;
class TRttiInstanceType;
class TViewAids;
class TViewScrolling;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence; raises on failure, which ends the program (see main.cpp).
    void FormCreate();
    // Another start of the program found this one: the window comes to the front.
    void BringToFront();
    // Size and place within the available area of the window's screen.
    void FitToScreen();
    // A later start's request (see TInstanceChannel) and this window's answer: "start" asks
    // whether this window shows the device it was given, "apply" hands it a graph's routing
    // (frm_Main_requests.cpp).
    QJsonObject AnswerRequest(const QJsonObject& Request);
    // The device parameter as a command line gives it: "/Emu:48000", "/Jack", "/Jack:studio".
    static QString DeviceParamText(const TDeviceChoice& Choice);

    // Stored in the view file (section "Window"): Left, Top, Width, Height, UserCfgFln.
    static const TRttiInstanceType& RttiClass();
    int32_t Left() const;
    void SetLeft(int32_t Value);
    int32_t Top() const;
    void SetTop(int32_t Value);
    int32_t Width() const;
    void SetWidth(int32_t Value);
    int32_t Height() const;
    void SetHeight(int32_t Value);
    QString UserCfgFln() const { return fUserCfgFln; }
    void SetUserCfgFln(const QString& Value) { fUserCfgFln = Value; }
    // The view's zoom in percent, also stored in the view file (TViewAids has the rest of it).
    int32_t Zoom() const;
    void SetZoom(int32_t Value);
    // Folder of the last export (picture or routing table).
    QString ExportDir() const { return fExportDir; }
    void SetExportDir(const QString& Value) { fExportDir = Value; }
    // The two last-routing working files in the work folder (not stored).
    QString LastRtgFln() const;
    QString LastRtgAllFln() const;

    // The window's parts of their own.
    TStatusLine& StatusLine() const { return *fStatusLine; }
    TViewAids& ViewAids() const { return *fViewAids; }
    TViewScrolling& Scrolling() const { return *fScrolling; }
    // The parts only an audio graph has; nullptr for another device and once the device is gone.
    TGraphParts* GraphParts() const { return fGraphParts.get(); }
    // Keep Connections, for the audio graph only; nullptr otherwise.
    TKeepConnections* KeepConnections() const;
    // Audio or MIDI ports, for the audio graph only; nullptr otherwise.
    TPortTypeSwitch* PortTypeSwitch() const;
    // Named routings of the audio graph, for the audio graph only; nullptr otherwise.
    TSnapshots* Snapshots() const;
    // The graph's layout shows ports of Type from now on (frm_Main_ports.cpp).
    void ShowPortType(TPortType Type);

    // Read-outs for tests and the other parts of the window.
    QString Device() const { return sDevice; }
    TClockMode ClockMode() const { return CM; }
    QString UserFolder() const { return UserPath; }
    QString WorkFolder() const { return WorkPath; }
    TRtgIfc* RoutingInterface() const { return RtgIfc.get(); }
    TStatusType CurrentStatusType() const { return fStatusLine->CurrentStatusType(); }
    QString StatusText() const { return fStatusLine->Text(); }
    TBaseHeader* HeaderH() const { return View.HdrH; }
    TBaseHeader* HeaderV() const { return View.HdrV; }
    QScrollArea* ScrollBoxH() const { return View.ScrBoxH; }
    QScrollArea* ScrollBoxV() const { return View.ScrBoxV; }
    TMatrix* Matrix() const { return View.M; }
    TRouter* Router() const { return View.R.get(); }
    QString SectionHorizontal() const { return secHorizontal; }
    QString SectionVertical() const { return secVertical; }
    QWidget* CornerPanel() const { return pnLeftTop; }
    QString HorzLabelText() const;
    QString VertLabelText() const;
    bool LayoutOpen() const { return LayoutCfg != nullptr; }

    // Writes the routing into FileName: bDeleteFirst, exactly this routing; otherwise merged
    // into what the file holds.
    void SaveRouting(const QString& FileName, bool bDeleteFirst);

    // The form's actions, in the order of its action list.
    QAction* actSwap = nullptr;
    QAction* actLoadCfg = nullptr;
    QAction* actSaveCfg = nullptr;
    QAction* actResetLayout = nullptr; // always enabled: it mends a missing or broken working layout
    QAction* actLoadRtg = nullptr;
    QAction* actSaveRtg = nullptr;
    QAction* actExportPicture = nullptr;
    QAction* actExportTable = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actExit = nullptr;
    QAction* actHelp = nullptr;

    static inline const QString SoftwareComponentID =
        QStringLiteral("SWC\\VEN_4E2B&GUID_{3B9F0C71-6D2E-4A85-B1C4-92E7D05A6F18}");
    static inline const QString ViewFileName = QStringLiteral("matrix_view.cfg");
    static inline const QString SecSources = QStringLiteral("Sources");
    static inline const QString SecDestinations = QStringLiteral("Destinations");

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // --- creation and end (frm_Main.cpp)
    void CreateComponents();
    // The client area's backdrop, from the window's palette.
    void ApplyBackdrop();
    void CreateActions();
    void FormClose();
    void FormDestroy() noexcept;
    void OnAppException(QObject* Sender, const Exception& E);
    void DeviceAvailable(TRtgIfc* Sender);
    void DeviceUnAvailable(TRtgIfc* Sender);
    int ClientHeight() const; // the client area with the status bar, as the layout formulas count it
    // The room the headers and the grid may fill, for the zoom that fits.
    QSizeF ViewRoom() const;

    // --- work folder (frm_Main.cpp)
    void PrepareWorkPath();
    void Log(const QString& Text);
    void LogException(const Exception& E);

    // --- status line (TStatusLine); the matrix's read-out of the cell under the pointer
    void ShowStatus(TStatusType Type, const QString& Text, QAction* Action);
    void RouteNodeChanged(QObject* Sender);

    // --- layout and view (frm_Main_layout.cpp)
    // Opens the layout in use (LayoutFileName) once FileName is there; Chosen, when given, is the
    // layout the user picked and takes the place of the one the view file remembers. A failure
    // leaves nothing half open and writes nothing; a remembered layout of the user's that fails
    // gives way to the working layout, with the reason in the status line.
    void OpenLayout(const QString& FileName, const QString& Chosen = QString());
    void CloseLayout();
    QString LayoutFileName();
    void SaveView();
    void SwapAxes();
    void WriteDimension(const QString& Section, const QString& Value);
    void LayoutCorner();
    void ApplyAnchors();
    void BuildLayout(const QString& FileName);
    void DiscardLayout();
    void WarnSlotLimit(uint16_t CfgSlots, uint16_t HwSlots);
    void ClearLayoutControls();
    static void DiscardStore(std::unique_ptr<TConfig>& Cfg);
    static QString LayoutFailedText(const QString& FileName, const Exception& E);
    void DecideAxes();
    void BuildHeaders();
    void PlaceHeaders();
    // bInstall: the header goes into ViewPort and takes its groups' states from the view file;
    // otherwise it stays the window's, hidden, for the caller to put in place.
    TBaseHeader* CreateHeader(CLayouter Layouter, const QString& Section, QScrollArea* ViewPort,
                              bool bInstall = true);
    void CreateMatrix();
    void HeaderSizeChanged(QObject* Sender);
    void ScrBoxHViewportChanged(int X);
    void ScrBoxVViewportChanged(int Y);
    void ViewMoved();
    void FreeLayoutObjects();
    void HookMouseHandlers(bool bOn);
    bool ForwardMouseEvent(QObject* Watched, QEvent* Event);

    // --- clock modes and a device's own changes (frm_Main_layout.cpp)
    void OnClockModeChanged(TRtgIfc* Sender);
    void DeviceRoutingChanged();
    void DevicePortsChanged();
    // Rebuilds the headers of a generated layout from the graph under the open grid; false when
    // that cannot be (nothing was changed then).
    bool UpdateLayoutInPlace();
    void ReopenLayout();
    // The layout a device generates from its ports, written anew when it has one.
    void WriteGeneratedLayout(bool bAnew = false);
    // The generated layout written from the ports present, Previous (the old one, read already)
    // lending its settings; nothing while there are no ports.
    std::optional<TIniDocument> WriteGeneratedLayoutFrom(const TIniDocument* Previous);
    static int GroupCaptionWidth(const QString& Caption);
    static double CaptionAdvance(const QString& Caption);
    static constexpr qsizetype MaxCachedCaptions = 50000;
    void RouteRefused();
    QString sEmptyGraph; // the note of a graph without inputs while it shows
    // The ports the open generated layout was written from.
    std::optional<TGraphPorts> fShownPorts;
    // While the graph changes its layout is written at most once a second, and when it closes:
    // the next start makes it anew from the graph if the program is killed before.
    static constexpr int LayoutWriteMs = 1000;
    QTimer* tmLayoutWrite = nullptr;
    void WriteLayoutSoon();
    // The layout made in place, put into the layout's document only when that is written or
    // changed: a client that comes and goes costs no document each time.
    std::optional<TLayout> fPendingLayout;
    void TakePendingLayout();
    // The layout and view files as read (or written) just before the opening that follows, which
    // takes them instead of reading the files again.
    std::optional<TIniDocument> fReadLayout, fReadView;
    std::unique_ptr<TConfig> OpenConfig(std::optional<TIniDocument>& Read, const QString& FileName);
    std::shared_ptr<TRouter::TGraphUnReDo> fGraphHistory;
    QString sUnavailable; // the device's unavailability error while it is on the status line
    void ShowClockMode(uint32_t SampleRate);
    static int RateKHz(TClockMode Mode);
    static QString WorkFileName(TClockMode Mode);

    // --- commands (frm_Main_commands.cpp): connects the actions to their handlers
    void InitCommands();
    void actLoadCfgExecute();
    void actSaveCfgExecute();
    void actResetLayoutExecute();
    void actLoadRtgExecute();
    // Loads a routing file (either form) into the open layout; no dialog.
    void LoadRoutingFile(const QString& File);
    void actSaveRtgExecute();
    // --- exports (frm_Main_export.cpp)
    void actExportPictureExecute();
    void actExportTableExecute();
    QString AskExportFile(const QString& Title, const QString& Suffix, const QString& Filter);
    // The commands that need an open layout.
    QList<QAction*> LayoutActions() const;
    void actUndoExecute();
    void actRedoExecute();
    void ShowSkippedSteps();
    void ShowLoaded(int32_t Skipped);
    void actHelpExecute();
    void btnMenuClick();
    void FormKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    QToolButton* btnMenu = nullptr;
    QMenu* popMain = nullptr;
    QString dlgOpenCfgDir; // initial folders; the two routing dialogs share theirs
    QString dlgSaveCfgDir;
    QString dlgRtgDir;
    QString fExportDir;

    // --- state
    TClockMode CM = cmNA;
    QString fUserCfgFln;
    QString WorkPath;
    QString UserPath;
    std::unique_ptr<TQxSwCompCfgBase> SwCfg;
    QString sDevice;
    TDeviceChoice fChoice;
    std::unique_ptr<TRtgIfc> RtgIfc;

    std::unique_ptr<TConfig> LayoutCfg;
    std::unique_ptr<TConfig> ViewCfg;
    TLayoutView View; // matrix, router, headers and their boxes while a layout is open
    QString secHorizontal;
    QString secVertical;

    // Components
    QWidget* Client = nullptr; // the client area above the status bar
    QLabel* lbVert = nullptr;
    TRotatedLabel* lbHorz = nullptr;
    QWidget* pnLeftTop = nullptr;
    // Children of the window, made in its constructor.
    TStatusLine* fStatusLine = nullptr;
    TViewScrolling* fScrolling = nullptr;
    TViewAids* fViewAids = nullptr;
    std::unique_ptr<TGraphParts> fGraphParts;
    // The layout generated from the graph's ports; empty for another device.
    QString GeneratedLayoutFile() const;
    void ShowPortTypeNote(TPortType Type);
    QString EmptyGraphKind() const; // "audio" or "MIDI"
    QJsonObject AnswerStart(const QJsonObject& Request);
    QJsonObject AnswerApply(const QJsonObject& Request);

    bool bCreating = false;    // FormCreate runs: failures go to its caller
    bool bMouseHooked = false; // pnLeftTop, Client and the scroll boxes forward their mouse events
};
