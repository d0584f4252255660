// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keep Connections for the audio graph: the two toggles of the View button's menu, the held
// routing kept in the user folder, and the work of keeping it: held connections made again as
// their ports come back, and (Exclusive) other programs' connections to held inputs taken away.
// The rules live in TConnectionKeeper; this part ties them to the graph, the menu, the files and
// the status line.

#include "StatusLine.h"
#include "device/RtgIfc_graph.h"
#include "routing/ConnectionKeeper.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class TConfig;
class QMenu;
class QTimer;
class QWidget;

class TKeepConnections : public QObject, public IGraphWatch {
    Q_OBJECT
public:
    using TShow = std::function<void(TStatusType Type, const QString& Text)>;

    static inline const QString HeldFileName = QStringLiteral("matrix_graph_kept.rtg");
    // View file entries (section "Window").
    static inline const QString KeepEntry = QStringLiteral("KeepConnections");
    static inline const QString ExclusiveEntry = QStringLiteral("KeepExclusive");
    // A client refuses connections to its ports until it is active: they are tried again.
    static constexpr int RetryMs = 2;
    static constexpr int GiveUpMs = 3000;
    // Restores this close together are told as one count.
    static constexpr int ReportMs = 150;

    // Window carries the shortcuts. Watches Ifc from now on.
    TKeepConnections(QWidget* Window, TRtgIfcGraph& Ifc, const QString& UserPath, TShow Show);
    ~TKeepConnections() override;

    // The toggles as the view file left them, read before the device starts so that the held
    // routing is applied as ports appear.
    void ReadView(const QString& ViewFile);
    // The toggles go at the end of Menu.
    void AddTo(QMenu* Menu);

    bool On() const { return bOn; }
    bool Exclusive() const { return fKeeper.Exclusive(); }
    // The user's toggles: turning Keep on holds the routing as the graph has it now.
    void TurnOn(bool bKeep);
    void SetExclusive(bool bExclusive);
    // The state stored in the view file: turning on takes the held routing from its file.
    void Resume(bool bKeep);
    // Writes the toggles into the view file's "Window" section.
    void SaveView(TConfig& View) const;
    QString HeldFile() const;
    const TConnectionKeeper& Keeper() const { return fKeeper; }
    // Held connections being tried again, and the restores of the last round.
    int Pending() const { return static_cast<int>(fPending.size()); }
    // When the last connection was restored (steady clock, ns).
    int64_t LastRestoredNs() const { return fLastRestoredNs; }

    QAction* actKeep = nullptr;
    QAction* actExclusive = nullptr;

    // IGraphWatch
    void PortsArrived(const QStringList& Ports) override;
    void OutsideConnected(const QString& Src, const QString& Dst) override;
    void OwnEdit(const QString& Src, const QString& Dst, bool bOn) override;

private:
    struct TPending {
        TConnectionKeeper::TLink Link;
        qint64 Since = 0;
    };
    void HoldGraph();
    void LoadHeld();
    void Changed();
    void SaveHeld();
    void Retry();
    void RetryPending();
    void Report();
    void TellRestored();
    void SyncActions();

    TRtgIfcGraph& Ifc;
    QString UserPath;
    TShow Show;
    TConnectionKeeper fKeeper;
    bool bOn = false;
    bool bHoldOnConnect = false; // on, but no held file: hold the graph once it is there
    std::vector<TPending> fPending;
    int fRestored = 0;
    int fTakenAway = 0; // connections the graph had on arrival, taken away (Exclusive)
    int64_t fLastRestoredNs = 0;
    QTimer* tmRetry = nullptr;
    QTimer* tmSave = nullptr;
    QTimer* tmReport = nullptr;
    QElapsedTimer fClock;
};
