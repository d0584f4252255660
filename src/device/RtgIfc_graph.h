// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An audio graph (a JACK server, PipeWire) as a routing device. Output ports are the sources,
// input ports the destinations; an input takes any number of sources, and every connection shows
// and is edited on its own.
//
// The glue between a driver (the only code that calls the server's library) and the graph model:
// the driver's events reach the model on the main thread, the model's changes raise the
// interface's events, and the router's connections go through the driver. When things happen is
// told by the clock it is given.

#include "GraphClock.h"
#include "GraphDriver.h"
#include "GraphModel.h"
#include "GraphWatch.h"
#include "PortRegistry.h"
#include "RtgIfc.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class TRtgIfcGraph : public TRtgIfc {
public:
    static inline const QString LayoutFileName = QStringLiteral("matrix_graph~.wcf");
    static inline const QString RegistryFileName = QStringLiteral("matrix_graph_ids.cfg");
    // MIDI ports have a layout and IDs of their own.
    static inline const QString MidiLayoutFileName = QStringLiteral("matrix_graph_midi~.wcf");
    static inline const QString MidiRegistryFileName = QStringLiteral("matrix_graph_midi_ids.cfg");
    static inline const QString ClientName = QStringLiteral("Tarvo Routing Matrix");
    static constexpr int RetryMs = 500;
    // Port reports that come within this time of the first one change the layout once.
    static constexpr int PortsSettleMs = 3;
    // Ports that arrive less than this time after other ports came or went are shown this long
    // after they came: while clients come and go, one that lives only for a moment never flashes
    // up and costs nothing. Ports that go are taken out at once.
    static constexpr int ArrivalsFollowMs = 150;

    TRtgIfcGraph(const QString& Device, int32_t Instance, std::unique_ptr<IGraphDriver> Driver,
                 std::shared_ptr<IGraphClock> Clock = EventLoopClock());
    // The graph of a server (empty: the default one), reached under the client name Client.
    static std::unique_ptr<TRtgIfcGraph> Create(const QString& Device, int32_t Instance,
                                                const QString& Server, const QString& Client = ClientName);
    ~TRtgIfcGraph() override;

    // Connects to the server; when it is absent, raises OnDeviceUnAvailable and keeps trying.
    void Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
              TNotifyEvent OnClockModeChanged) override;
    // A graph has no slot memory: its routing is its connections.
    bool MemRead(uint32_t Src, void* pDest, uint32_t nDW) override;
    bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) override;

    // The layout generated from the graph's ports of the type shown.
    QString GeneratedLayoutFile() const;
    std::optional<TGraphPorts> LayoutPorts() override;
    QString UnavailableText() const override { return fUnavailable; }
    // The server as messages name it (JACK server "studio"), and why it could not be reached.
    QString ServerTitle() const { return fDriver->ServerTitle(); }
    QString Refusal() const { return fRefusal; }
    QString LayoutWarning() const override;

    std::vector<int16_t> SourcesOf(int16_t DestId) const override;
    bool SetConnected(int16_t DestId, int16_t SrcId, bool bOn) override;
    QString PortName(TChnType Side, int16_t Id) const override;
    int16_t PortId(TChnType Side, const QString& Port) const override;

    // The type of ports the layout shows (audio or MIDI); a change is for the window to reopen.
    TPortType PortType() const { return fModel.ShownType(); }
    void SetPortType(TPortType Type);
    QString SourcePort(int16_t Id) const { return PortName(ctSrc, Id); }
    QString DestPort(int16_t Id) const { return PortName(ctDest, Id); }
    int16_t SourceId(const QString& Port) const { return PortId(ctSrc, Port); }
    int16_t DestId(const QString& Port) const { return PortId(ctDest, Port); }
    int OmittedSources() const { return fModel.OmittedSources(); }
    int OmittedDests() const { return fModel.OmittedDests(); }
    const TGraphModel& Model() const {
        TakeReading();
        return fModel;
    }
    // Not owned; nullptr: none.
    void SetWatch(IGraphWatch* Watch) { fWatch = Watch; }
    // Makes or breaks a connection by port names for the program itself (no undo step, not an
    // edit); 0 or the library's error code.
    int ConnectPorts(const QString& Src, const QString& Dst, bool bOn);
    // Runs Fn, telling of the connections ConnectPorts changed in it once, at its end.
    void Batch(const std::function<void()>& Fn);

private:
    bool Connect();
    void ReadAll();
    void Arrange();
    void Lost();
    void TryReconnect();
    void TakeEvents(const std::vector<TGraphEvent>& Events);
    void PortsChanged(bool bLater);
    // The connections read beside the building of the layout after connecting (a large graph's
    // took long to read), taken into the model before anything asks for connections or events
    // that came after them are taken.
    void TakeReading() const;
    // Empty without a work path: the IDs then last for this run only.
    QString RegistryFile() const;
    void Watch(const std::vector<TGraphEvent>& Events, bool bAll);
    void PortsSettled();

    std::unique_ptr<IGraphDriver> fDriver;
    std::shared_ptr<IGraphClock> fClock;
    // Mutable for the connections read apart, which any reading of the model takes in first.
    mutable TGraphModel fModel;
    mutable std::future<std::vector<std::pair<QString, QString>>> fReading;
    TPortRegistry fRegistry;
    std::unique_ptr<IGraphTimer> fRetry;
    std::unique_ptr<IGraphTimer> fPortsChanged;
    QString fUnavailable;
    QString fRefusal;
    QString fRegistryError; // the port IDs could not be kept for the next run
    IGraphWatch* fWatch = nullptr;
    bool bInEvents = false;       // the watch acts inside a round of events
    bool bWatchChanged = false;   // and changed connections in it
    int fArrangedFor = -1;        // the slot count the model was last arranged for
    bool bArrangeDue = false;     // ports changed since; arranged once they settled
    bool bConnectionsDue = false; // connections reported beside those ports, left for then
    int64_t fPortsReported = -1;  // when ports last came or went (the clock's time); -1: never
};
