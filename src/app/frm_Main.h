#pragma once
// The program's one window. Its sources are split by concern:
//   frm_Main.cpp           creation, start-up sequence, closing, work folder
//   frm_Main_layout.cpp    opening and closing layouts, axes, headers, matrix, clock modes
//   frm_Main_commands.cpp  the actions' handlers (InitCommands) and the last-routing files
//   frm_Main_status.cpp    the status line (ShowStatus)
// Further concerns (scrolling, ...) attach through the hooks marked "Hook" below.

#include "SysUtils.h"
#include "glob.h"

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <memory>

class QLabel;
class QStatusBar;
class TRotatedLabel;
class TRtgIfc;
class TQxSwCompCfgBase;

enum TStatusType : uint8_t { stNormal, stInfo, stError };

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence; raises on failure, which ends the program (see main.cpp).
    void FormCreate();

    QString UserCfgFln() const { return fUserCfgFln; }
    void SetUserCfgFln(const QString& Value) { fUserCfgFln = Value; }

    // Read-outs for tests and the other parts of the window.
    QString Device() const { return sDevice; }
    TClockMode ClockMode() const { return CM; }
    QString UserFolder() const { return UserPath; }
    QString WorkFolder() const { return WorkPath; }
    TRtgIfc* RoutingInterface() const { return RtgIfc.get(); }
    TStatusType CurrentStatusType() const { return StatusType; }
    QString StatusText() const;

    // The form's actions, in the order of its action list.
    QAction* actSwap = nullptr;
    QAction* actLoadCfg = nullptr;
    QAction* actSaveCfg = nullptr;
    QAction* actLoadRtg = nullptr;
    QAction* actSaveRtg = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actExit = nullptr;
    QAction* actHelp = nullptr;

    static inline const QString SoftwareComponentID =
        QStringLiteral("SWC\\VEN_4E2B&GUID_{3B9F0C71-6D2E-4A85-B1C4-92E7D05A6F18}");

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // --- creation and end (frm_Main.cpp)
    void CreateComponents();
    void CreateActions();
    void FormClose();
    void FormDestroy() noexcept;
    void OnAppException(QObject* Sender, const Exception& E);
    void DeviceAvailable(TRtgIfc* Sender);
    void DeviceUnAvailable(TRtgIfc* Sender);

    // --- work folder (frm_Main.cpp)
    void PrepareWorkPath();
    void Log(const QString& Text);
    void LogException(const Exception& E);

    // --- layout and view (frm_Main_layout.cpp)
    void LayoutCorner();
    void CloseLayout();
    QString LayoutFileName();

    // --- clock modes (frm_Main_layout.cpp)
    void OnClockModeChanged(TRtgIfc* Sender);
    static int RateKHz(TClockMode Mode);
    static QString WorkFileName(TClockMode Mode);

    // --- commands (frm_Main_commands.cpp). Hook: connects the actions to their handlers.
    void InitCommands();

    // --- status line (frm_Main_status.cpp)
    void ShowStatus(TStatusType Type, const QString& Text, QAction* Action);

    TClockMode CM = cmNA;
    QString fUserCfgFln;
    QString WorkPath;
    QString UserPath;
    std::unique_ptr<TQxSwCompCfgBase> SwCfg;
    QString sDevice;
    std::unique_ptr<TRtgIfc> RtgIfc;

    // Status line
    struct TQueuedError {
        QString Text;
        QAction* Action = nullptr;
    };
    TStatusType StatusType = stNormal;
    QAction* StatusAct = nullptr;
    std::unique_ptr<QList<TQueuedError>> lstErr;

    // Components
    QWidget* Client = nullptr;  // the client area above the status bar
    QStatusBar* StatusBar = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbVert = nullptr;
    TRotatedLabel* lbHorz = nullptr;
    QWidget* pnLeftTop = nullptr;
};
