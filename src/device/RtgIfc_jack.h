// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio graph of a JACK server (or of PipeWire through its JACK library) as a routing
// device. Output ports are the sources, input ports the destinations; a routing slot serves one
// input port, and writing a slot's source disconnects the source the slot showed and connects the
// new one. Connections the matrix does not show (an input fed by several outputs shows one of
// them) are never touched.
//
// JACK calls back on its own threads; those callbacks only mark what changed and hand one call
// to the main thread's queue, which reads the graph and raises the interface's events.

#include "PortRegistry.h"
#include "RtgIfc.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using jack_client_t = struct _jack_client;
class QTimer;

class TRtgIfcJack : public TRtgIfc {
public:
    static inline const QString LayoutFileName = QStringLiteral("matrix_graph~.wcf");
    static inline const QString RegistryFileName = QStringLiteral("matrix_graph_ids.cfg");
    static inline const QString ClientName = QStringLiteral("Tarvo Routing Matrix");
    static constexpr int RetryMs = 500;

    // ServerName empty: the default server.
    TRtgIfcJack(const QString& Device, int32_t Instance, const QString& ServerName);
    ~TRtgIfcJack() override;

    // Connects to the server; when it is absent, raises OnDeviceUnAvailable and keeps trying.
    void Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
              TNotifyEvent OnClockModeChanged) override;
    bool MemRead(uint32_t Src, void* pDest, uint32_t nDW) override;
    bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) override;

    QString GeneratedLayoutFile() const override;
    std::optional<TGraphPorts> LayoutPorts() override;
    bool WaitsForDevice() const override { return true; }
    bool OwnsRouting() const override { return true; }
    QString UnavailableText() const override { return fUnavailable; }
    QString LayoutWarning() const override;

    QString ServerName() const { return fServerName; }
    // Full names of the ports in the layout, by channel ID; empty when none.
    QString SourcePort(int16_t Id) const;
    QString DestPort(int16_t Id) const;
    int16_t SourceId(const QString& Port) const { return fSrcIds.value(Port, NoChn); }
    int16_t DestId(const QString& Port) const { return fDstIds.value(Port, NoChn); }
    // Every source connected to a destination as last read or written, ascending.
    std::vector<int16_t> SourcesOf(int16_t DestId) const;
    int OmittedSources() const { return fOmittedSrc; }
    int OmittedDests() const { return fOmittedDst; }

private:
    enum TChange : uint32_t { chPorts = 1, chConnections = 2, chRate = 4, chShutdown = 8 };

    bool Connect();
    void Lost();
    void TryReconnect();
    // Hands one call to the main thread for any number of changes reported meanwhile.
    void Notify(uint32_t Changes);
    void ServeChanges();
    // Reads the ports; true when the port set changed.
    bool ReadPorts();
    // Channel IDs, the layout's ports (within the device limits) and their connections.
    void BuildModel();
    // Reads every destination's connections afresh.
    void ReadConnections();
    // Applies the connections reported since; true when what the matrix shows changed.
    bool ApplyConnectionEvents();
    void NoteOwn(const QString& Src, const QString& Dst, bool bConnected);
    void SetConnected(int16_t DestId, int16_t SrcId, bool bConnected);
    int16_t ShownOf(int16_t DestId, const std::vector<int16_t>& Sources) const;
    bool Disconnect(const QString& Src, const QString& Dst);
    // Connects the destination to Target instead of the source shown; false when the server
    // refused (Target: NoChn disconnects only).
    bool ShowSource(int16_t DestId, int16_t Target);
    bool ConnectOrRestore(const QString& Src, const QString& Dst, const QString& Previous);

    static void JackShutdown(int Code, const char* Reason, void* Arg);
    static void JackPortRegistration(uint32_t Port, int Registered, void* Arg);
    static void JackPortRename(uint32_t Port, const char* OldName, const char* NewName, void* Arg);
    static void JackPortConnect(uint32_t A, uint32_t B, int Connected, void* Arg);

    // A connection made or broken, as the server reported it (on its thread).
    struct TConnEvent {
        QString Src;
        QString Dst;
        bool bConnected = false;
    };
    std::mutex fEventLock;
    std::vector<TConnEvent> fEvents;
    // Reports still to come for the window's own changes, by "source, destination, made": the
    // server's view of the graph lags its replies, so only its reports tell what changed.
    QHash<QString, int> fOwnPending;
    static int JackSampleRate(uint32_t Rate, void* Arg);

    QString fServerName;
    jack_client_t* fClient = nullptr;
    std::unique_ptr<QTimer> fRetry;
    std::atomic<uint32_t> fChanges{0};
    std::atomic<bool> fPosted{false};
    QString fUnavailable;

    TPortRegistry fRegistry;
    std::vector<TGraphClient> fSrcClients; // the layout's ports, display order
    std::vector<TGraphClient> fDstClients;
    QStringList fSrcNamesRead; // every port read, to tell a changed port set
    QStringList fDstNamesRead;
    QHash<QString, int16_t> fSrcIds; // the layout's ports only
    QHash<QString, int16_t> fDstIds;
    std::array<QString, NumChnIds> fSrcName;
    std::array<QString, NumChnIds> fDstName;
    int fOmittedSrc = 0;
    int fOmittedDst = 0;

    // Per destination ID: its sources in the graph, and the one the matrix shows (-1: none).
    std::array<std::vector<int16_t>, NumChnIds> fConn;
    std::array<int16_t, NumChnIds> fShown{};
    // The slot words; the source of a slot with a graph destination is always fShown's.
    std::array<uint32_t, NumRtgSlots> fMem{};
};
