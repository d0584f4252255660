// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one window. Its sources are split by concern:
//   frm_Main.cpp           creation, start-up sequence, closing, work folder, stored properties
//   frm_Main_layout.cpp    opening and closing layouts, axes, headers, matrix, clock modes
//   frm_Main_commands.cpp  the actions' handlers (InitCommands) and the last-routing files
//   frm_Main_status.cpp    the status line (ShowStatus, the route-node read-out)
//   frm_Main_export.cpp    picture and routing-table exports
// View scrolling attaches through the mouse hooks below: whoever installs them (for instance an
// InitScrolling() called from the constructor) sets fEvMouseDown ... fEvMouseWheel; every layout
// opened afterwards hands them to the corner panel, the client area, both scroll boxes, both
// headers and (wheel) the matrix, and closing the layout takes them away again.

#include "config/SysUtils.h"
#include "device/glob.h"
#include "headers/HeaderEvents.h"
#include "headers/HeaderGlob.h"
#include "headers/HeaderLayouters.h"

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <memory>
#include <vector>

class QHelpEvent;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QScrollArea;
class QStatusBar;
class TBaseHeader;
class TSearchBox;
class TScrollIndicator;
class TCellHighlight;
class TConfig;
class TMatrix;
class TQxSwCompCfgBase;
class TRotatedLabel;
class TRouter;
class TRtgIfc;
class TRttiInstanceType;

enum TStatusType : uint8_t { stNormal, stInfo, stError };

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence; raises on failure, which ends the program (see main.cpp).
    void FormCreate();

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
    // The view's zoom in percent (50 .. 300), also stored in the view file; setting it rebuilds
    // nothing, it scales the open layout in place.
    static constexpr int MinZoom = 50;
    static constexpr int MaxZoom = 300;
    int32_t Zoom() const { return fZoom; }
    void SetZoom(int32_t Value);
    // Zooms to Percent keeping the matrix point Anchor (matrix coordinates) where it is.
    void ZoomAt(int Percent, QPointF Anchor);
    // The next zoom step up (+1) or down (-1) from the current zoom.
    int ZoomStep(int Dir) const;
    // The largest zoom within the limits at which the whole visible tree fits the window.
    int FitZoom() const;
    // Folder of the last export (picture or routing table).
    QString ExportDir() const { return fExportDir; }
    void SetExportDir(const QString& Value) { fExportDir = Value; }
    // The two last-routing working files in the work folder (not stored).
    QString LastRtgFln() const;
    QString LastRtgAllFln() const;

    // Read-outs for tests and the other parts of the window.
    QString Device() const { return sDevice; }
    TClockMode ClockMode() const { return CM; }
    QString UserFolder() const { return UserPath; }
    QString WorkFolder() const { return WorkPath; }
    TRtgIfc* RoutingInterface() const { return RtgIfc.get(); }
    TStatusType CurrentStatusType() const { return StatusType; }
    QString StatusText() const;
    TBaseHeader* HeaderH() const { return HdrH; }
    TBaseHeader* HeaderV() const { return HdrV; }
    QScrollArea* ScrollBoxH() const { return ScrBoxH; }
    QScrollArea* ScrollBoxV() const { return ScrBoxV; }
    TMatrix* Matrix() const { return M; }
    TRouter* Router() const { return R.get(); }
    QString SectionHorizontal() const { return secHorizontal; }
    QString SectionVertical() const { return secVertical; }
    QWidget* CornerPanel() const { return pnLeftTop; }
    QString HorzLabelText() const;
    QString VertLabelText() const;
    bool LayoutOpen() const { return LayoutCfg != nullptr; }
    // The hover text of the cell at P (matrix coordinates): the read-out and the route kind.
    QString CellToolTip(QPointF P) const;
    // Everything that follows the matrix's current cell (the highlighted labels) catches up;
    // called whenever that cell or the routing may have changed.
    void CurrentCellChanged();
    const TCellHighlight* CellHighlight() const { return Highlight.get(); }

    // The form's actions, in the order of its action list.
    QAction* actSwap = nullptr;
    QAction* actLoadCfg = nullptr;
    QAction* actSaveCfg = nullptr;
    QAction* actLoadRtg = nullptr;
    QAction* actSaveRtg = nullptr;
    QAction* actExportPicture = nullptr;
    QAction* actExportTable = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actExit = nullptr;
    QAction* actHelp = nullptr;

    // View commands beyond the form's: find a channel and zoom (menu of btnView).
    QAction* actFind = nullptr;
    QAction* actFindNext = nullptr;
    QAction* actFindPrev = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actZoomReset = nullptr;
    QAction* actZoomFit = nullptr;

    // Finding a channel: the field, the text as typed, a step to the next (+1) or previous (-1)
    // match, and what is found now.
    TSearchBox* SearchField() const { return SearchBox; }
    void FindText(const QString& Text);
    void FindStep(int Dir);
    void CloseFind();
    const THdrNode* FoundNode() const { return fFound; }
    TScrollIndicator* ScrollIndicator(Qt::Orientation O) const {
        return O == Qt::Horizontal ? IndicatorH : IndicatorV;
    }
    int MatchCount() const { return static_cast<int>(fMatches.size()); }

    static inline const QString SoftwareComponentID =
        QStringLiteral("SWC\\VEN_4E2B&GUID_{3B9F0C71-6D2E-4A85-B1C4-92E7D05A6F18}");
    static inline const QString ViewFileName = QStringLiteral("matrix_view.cfg");
    static inline const QString SecSources = QStringLiteral("Sources");
    static inline const QString SecDestinations = QStringLiteral("Destinations");

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // --- layout and view (frm_Main_layout.cpp); protected so that commands can reach them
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

    // --- last routing (frm_Main_commands.cpp)
    void SaveRouting(const QString& FileName, bool bDeleteFirst);

    // --- status line (frm_Main_status.cpp)
    void ShowStatus(TStatusType Type, const QString& Text, QAction* Action);
    // Takes an error off the status line, shown or queued, as if it had been clicked away.
    void WithdrawStatus(const QString& Text);
    void RouteNodeChanged(QObject* Sender);
    // The read-out for one cell: "Source ... >> Destination ...", empty outside the slot table.
    QString RouteText(const THdrNode* Dest, const THdrNode* Source) const;
    static QString ChnText(const QString& Kind, const TChnInfo& Chn);

    // --- hooks: the window's mouse handlers (view scrolling); empty = not installed
    TMouseEvent fEvMouseDown;
    TMouseEvent fEvMouseUp;
    TMouseMoveEvent fEvMouseMove;
    TNotifyEvent fEvMouseLeave;
    TMouseWheelEvent fEvMouseWheel;

    // --- state shared with the other concerns
    TClockMode CM = cmNA;
    QString fUserCfgFln;
    QString WorkPath;
    QString UserPath;
    std::unique_ptr<TQxSwCompCfgBase> SwCfg;
    QString sDevice;
    std::unique_ptr<TRtgIfc> RtgIfc;

    std::unique_ptr<TConfig> LayoutCfg;
    std::unique_ptr<TConfig> ViewCfg;
    TBaseHeader* HdrH = nullptr; // owned by ScrBoxH
    TBaseHeader* HdrV = nullptr; // owned by ScrBoxV
    QScrollArea* ScrBoxH = nullptr;
    QScrollArea* ScrBoxV = nullptr;
    float DrawOfsH = 0;
    float DrawOfsV = 0;
    TMatrix* M = nullptr;
    std::unique_ptr<TRouter> R;
    QString secHorizontal;
    QString secVertical;

    // Status line
    struct TQueuedError {
        QString Text;
        QAction* Action = nullptr;
    };
    TStatusType StatusType = stNormal;
    QAction* StatusAct = nullptr;
    std::unique_ptr<QList<TQueuedError>> lstErr;

    // Components
    QWidget* Client = nullptr; // the client area above the status bar
    QStatusBar* StatusBar = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbVert = nullptr;
    TRotatedLabel* lbHorz = nullptr;
    QWidget* pnLeftTop = nullptr;

private:
    // --- creation and end (frm_Main.cpp)
    void CreateComponents();
    void CreateActions();
    void FormClose();
    void FormDestroy() noexcept;
    void OnAppException(QObject* Sender, const Exception& E);
    void DeviceAvailable(TRtgIfc* Sender);
    void DeviceUnAvailable(TRtgIfc* Sender);
    int ClientHeight() const; // the client area with the status bar, as the layout formulas count it

    // --- work folder (frm_Main.cpp)
    void PrepareWorkPath();
    void Log(const QString& Text);
    void LogException(const Exception& E);

    // --- layout internals (frm_Main_layout.cpp)
    void LayoutCorner();
    void ApplyAnchors();
    void BuildLayout(const QString& FileName);
    void DiscardLayout();
    void ClearLayoutControls();
    static void DiscardStore(std::unique_ptr<TConfig>& Cfg);
    static QString LayoutFailedText(const QString& FileName, const Exception& E);
    void DecideAxes();
    void BuildHeaders();
    void PlaceHeaders();
    TBaseHeader* CreateHeader(CLayouter Layouter, const QString& Section, QScrollArea* ViewPort);
    void CreateMatrix();
    void HeaderSizeChanged(QObject* Sender);
    void ScrBoxHViewportChanged(int X);
    void ScrBoxVViewportChanged(int Y);
    void FreeLayoutObjects();
    void HookMouseHandlers(bool bOn);
    bool ForwardMouseEvent(QObject* Watched, QEvent* Event);

    // --- view aids (frm_Main_view.cpp): hover texts, highlighted labels, zoom, search, indicators
    void AttachViewAids();
    bool ViewAidEvent(QEvent* E);
    bool ShowCellToolTip(QHelpEvent* He);
    void DetachViewAids();
    void CreateViewCommands();
    void PlaceViewAids();
    void GoToMatch(int Idx);
    void ScrollIntoView(TBaseHeader* Hdr, const THdrNode* N);
    void SetFound(const THdrNode* N);
    void ShowScrollPosition();
    std::unique_ptr<TCellHighlight> Highlight;
    TScrollIndicator* IndicatorH = nullptr; // owned by the matrix
    TScrollIndicator* IndicatorV = nullptr;
    TSearchBox* SearchBox = nullptr;
    QToolButton* btnView = nullptr;
    QMenu* popView = nullptr;
    struct TMatch {
        TBaseHeader* Hdr;
        const THdrNode* Node;
    };
    std::vector<TMatch> fMatches;
    int fMatchIdx = -1;
    const THdrNode* fFound = nullptr;
    int32_t fZoom = 100;
    bool bZooming = false; // the matrix catches up once, at the end of a zoom step

    // --- clock modes and a device's own changes (frm_Main_layout.cpp)
    void OnClockModeChanged(TRtgIfc* Sender);
    void DeviceRoutingChanged();
    void DevicePortsChanged();
    void ReopenLayout();
    QString sUnavailable; // the device's unavailability error while it is on the status line
    static int RateKHz(TClockMode Mode);
    static QString WorkFileName(TClockMode Mode);

    // --- commands (frm_Main_commands.cpp): connects the actions to their handlers
    void InitCommands();
    void actLoadCfgExecute();
    void actSaveCfgExecute();
    void actLoadRtgExecute();
    void actSaveRtgExecute();
    // --- exports (frm_Main_export.cpp)
    void actExportPictureExecute();
    void actExportTableExecute();
    QString AskExportFile(const QString& Title, const QString& Suffix, const QString& Filter);
    // The commands that need an open layout.
    QList<QAction*> LayoutActions() const;
    void actUndoExecute();
    void actRedoExecute();
    void actHelpExecute();
    void btnMenuClick();
    void FormKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    QToolButton* btnMenu = nullptr;
    QMenu* popMain = nullptr;
    QString dlgOpenCfgDir; // initial folders; the two routing dialogs share theirs
    QString dlgSaveCfgDir;
    QString dlgRtgDir;
    QString fExportDir;

    // --- status line (frm_Main_status.cpp)
    void InitStatus();
    void StatusBarClick();
    void tmStatusTimer();
    QTimer* tmStatus = nullptr;

    // --- view scrolling (frm_Main_scroll.cpp): installs the mouse hooks above
    void InitScrolling();
    void EvMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseLeave(QObject* Sender);
    void EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled);
    void ScrollEnd(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void ScrollBoxBy(QScrollArea* Box, float Dx, float Dy);
    void ShowCell(const QRectF& Cell);
    struct TMouseScrollState {
        QPointF LastPos;
        bool MouseDown = false;
        QScrollArea* ScrBox = nullptr;
    } MouseScrollState;
    int32_t EvMouseDownCnt = 0;
    int32_t EvMouseUpCnt = 0;

    bool bCreating = false;    // FormCreate runs: failures go to its caller
    bool bMouseHooked = false; // pnLeftTop, Client and the scroll boxes forward their mouse events
};
