// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc_graph.h"

#include <QDir>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <system_error>
#include <utility>

Q_LOGGING_CATEGORY(lcJack, "tarvo.jack.device", QtWarningMsg)

TRtgIfcGraph::TRtgIfcGraph(const QString& Device, int32_t Instance, std::unique_ptr<IGraphDriver> Driver,
                           std::shared_ptr<IGraphClock> Clock)
    : TRtgIfc(Device, Instance), fDriver(std::move(Driver)), fClock(std::move(Clock)) {
    fGraph = this;
    fDriver->SetOnEvents([this](const std::vector<TGraphEvent>& Events) { TakeEvents(Events); });
}

TRtgIfcGraph::~TRtgIfcGraph() {
    fPortsChanged.reset();
    fRetry.reset();
    if (fReading.valid()) fReading.wait();
    fDriver->Close(!fbActive);
}

void TRtgIfcGraph::Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
                        TNotifyEvent OnClockModeChanged) {
    TRtgIfc::Init(std::move(OnDeviceAvailable), std::move(OnDeviceUnAvailable),
                  std::move(OnClockModeChanged));
    fRetry = fClock->MakeTimer(true, [this] { TryReconnect(); });
    fPortsChanged = fClock->MakeTimer(false, [this] { PortsSettled(); });
    if (Connect()) {
        if (const TNotifyEvent h = fOnDeviceAvailable) h(this);
        SetSampleRate(SampleRate(), true);
        return;
    }
    if (const TNotifyEvent h = fOnDeviceUnAvailable) h(this);
    fRetry->Start(RetryMs);
}

void TRtgIfcGraph::PortsSettled() {
    if (!fbActive) return;
    const bool conns = std::exchange(bConnectionsDue, false);
    // Ports that came and went before they were shown cost nothing more.
    if (bArrangeDue && fModel.ArrangedAsNow(fRegistry, MaxDestinations())) {
        bArrangeDue = false;
        if (!conns) return;
        fModel.Arrange(fRegistry, MaxDestinations());
        if (const TNotifyEvent h = fOnRoutingChanged) h(this);
        return;
    }
    if (bArrangeDue) Arrange();
    if (const TNotifyEvent h = fOnPortsChanged) h(this);
}

bool TRtgIfcGraph::Connect() {
    QString why;
    if (!fDriver->Open(why)) {
        fRefusal = why;
        if (fUnavailable.isEmpty())
            fUnavailable =
                QStringLiteral("%1 not running. Waiting for it to start").arg(fDriver->ServerTitle());
        return false;
    }
    try {
        ApplySampleRate(fDriver->SampleRate());
    } catch (const Exception& E) {
        fDriver->Close(false);
        fUnavailable = E.Message();
        if (fUnavailable.endsWith(QLatin1Char('.'))) fUnavailable.chop(1);
        fRefusal = fUnavailable;
        return false;
    }
    fUnavailable.clear();
    fRefusal.clear();
    fRegistry.Load(RegistryFile());
    ReadAll();
    fbActive = true;
    // The layout that follows reads every connection made here.
    if (fWatch) {
        bInEvents = true;
        fWatch->PortsArrived(fModel.Ports().keys());
        bInEvents = false;
    }
    return true;
}

void TRtgIfcGraph::ReadAll() {
    TakeReading();
    fModel.Reset(fDriver->Ports(), {});
    try {
        fReading = std::async(std::launch::async, [this] { return fDriver->Connections(); });
    } catch (const std::system_error&) {
        fModel.AddConnections(fDriver->Connections()); // no thread to spare: read them here
    }
    Arrange();
}

void TRtgIfcGraph::TakeReading() const {
    if (fReading.valid()) fModel.AddConnections(fReading.get());
}

void TRtgIfcGraph::Arrange() {
    bArrangeDue = false;
    fModel.Arrange(fRegistry, MaxDestinations());
    fArrangedFor = MaxDestinations();
    // The IDs hold for this run all the same; the status line tells that they will not last.
    fRegistryError.clear();
    if (RegistryFile().isEmpty()) return;
    try {
        fRegistry.Save(RegistryFile());
    } catch (const Exception& E) {
        fRegistryError = E.Message();
        qCWarning(lcJack).noquote() << E.Message();
    }
}

// The server is gone: nothing it showed holds any more. Its client is let go without waiting.
void TRtgIfcGraph::Lost() {
    if (fReading.valid()) fReading.wait();
    fReading = {};
    fDriver->Close(true);
    fModel.Clear();
    fArrangedFor = -1;
    bArrangeDue = false;
    if (fPortsChanged) fPortsChanged->Stop();
    fbActive = false;
    InvalidateCache();
    fUnavailable = QStringLiteral("%1 stopped. Waiting for it to return").arg(fDriver->ServerTitle());
    if (const TNotifyEvent h = fOnDeviceUnAvailable) h(this);
    if (const TNotifyEvent h = fOnRoutingChanged) h(this);
    if (fRetry) fRetry->Start(RetryMs);
}

void TRtgIfcGraph::TryReconnect() {
    if (fDriver->IsOpen() || !Connect()) return;
    fRetry->Stop();
    if (const TNotifyEvent h = fOnDeviceAvailable) h(this);
    SetSampleRate(SampleRate(), true);
}

namespace {

bool HasKind(const std::vector<TGraphEvent>& Events, std::initializer_list<TGraphEvent::TKind> Kinds) {
    return std::any_of(Events.begin(), Events.end(), [&](const TGraphEvent& E) {
        return std::find(Kinds.begin(), Kinds.end(), E.Kind) != Kinds.end();
    });
}

} // namespace

void TRtgIfcGraph::TakeEvents(const std::vector<TGraphEvent>& Events) {
    if (!fbActive) return;
    TakeReading();
    // Others came or went just before (whether or not they were still there to be shown).
    const int64_t now = fClock->NowMs();
    const bool bChurn = fPortsReported >= 0 && now - fPortsReported < ArrivalsFollowMs;
    if (HasKind(Events, {TGraphEvent::geAdded, TGraphEvent::geRemoved, TGraphEvent::geRenamed}))
        fPortsReported = now;
    TGraphModel::TChanges ch = fModel.Apply(Events);
    if (ch.bLost) return Lost();
    if (ch.bResync) {
        fModel.Reset(fDriver->Ports(), fDriver->Connections());
        ch.bPorts = true;
    }
    if (fWatch) {
        bInEvents = true;
        bWatchChanged = false;
        Watch(Events, ch.bResync);
        bInEvents = false;
        ch.bConnections = ch.bConnections || bWatchChanged;
    }
    if (ch.bRate) {
        // A new rate may change the slot count: the clock-mode path reopens the layout.
        const uint32_t rate = fDriver->SampleRate();
        if (rate != SampleRate()) {
            Arrange();
            SetSampleRate(rate, false);
            return;
        }
    }
    if (ch.bPorts) {
        bConnectionsDue = bConnectionsDue || ch.bConnections;
        return PortsChanged(bChurn && !ch.bResync &&
                            !HasKind(Events, {TGraphEvent::geRemoved, TGraphEvent::geRenamed}));
    }
    if (ch.bConnections)
        if (const TNotifyEvent h = fOnRoutingChanged) h(this);
}

// A client's ports are reported one by one: they are arranged, and the window hears of them, once
// they settled (bLater: ports that only came, amid others coming and going). Until then the IDs
// are those the window shows.
void TRtgIfcGraph::PortsChanged(bool bLater) {
    if (!fPortsChanged) {
        Arrange();
        if (const TNotifyEvent h = fOnPortsChanged) h(this);
        return;
    }
    bArrangeDue = true;
    const int wait = bLater ? ArrivalsFollowMs : PortsSettleMs;
    if (!fPortsChanged->IsActive() || fPortsChanged->RemainingMs() > wait) fPortsChanged->Start(wait);
}

bool TRtgIfcGraph::MemRead(uint32_t, void*, uint32_t) {
    return false;
}
bool TRtgIfcGraph::MemWrite(const void*, uint32_t, uint32_t) {
    return false;
}

std::vector<int16_t> TRtgIfcGraph::SourcesOf(int16_t DestId) const {
    TakeReading();
    return fModel.SourcesOf(DestId);
}

bool TRtgIfcGraph::SetConnected(int16_t DestId, int16_t SrcId, bool bOn) {
    TakeReading();
    const QString dst = fModel.Name(ctDest, DestId), src = fModel.Name(ctSrc, SrcId);
    if (!fbActive || dst.isEmpty() || src.isEmpty()) return false;
    const int rc = bOn ? fDriver->Connect(src, dst) : fDriver->Disconnect(src, dst);
    if (rc == 0) {
        fModel.NoteOwn(src, dst, bOn);
    } else {
        // Made or broken already (another program was quicker): what was asked for holds, and no
        // report of it is to come.
        if (fDriver->IsConnected(src, dst) != bOn) return false;
        fModel.Settle(src, dst, bOn);
    }
    if (fWatch) fWatch->OwnEdit(src, dst, bOn);
    return true;
}

int TRtgIfcGraph::ConnectPorts(const QString& Src, const QString& Dst, bool bOn) {
    if (!fbActive) return ENOTCONN;
    TakeReading();
    const int rc = bOn ? fDriver->Connect(Src, Dst) : fDriver->Disconnect(Src, Dst);
    if (rc == 0)
        fModel.NoteOwn(Src, Dst, bOn);
    else if (fDriver->IsConnected(Src, Dst) == bOn)
        fModel.Settle(Src, Dst, bOn);
    else
        return rc;
    if (bInEvents)
        bWatchChanged = true;
    else if (const TNotifyEvent h = fOnRoutingChanged)
        h(this);
    return 0;
}

void TRtgIfcGraph::Batch(const std::function<void()>& Fn) {
    if (bInEvents) return Fn();
    bInEvents = true;
    bWatchChanged = false;
    try {
        Fn();
    } catch (...) {
        bInEvents = false;
        throw;
    }
    bInEvents = false;
    if (bWatchChanged)
        if (const TNotifyEvent h = fOnRoutingChanged) h(this);
}

void TRtgIfcGraph::Watch(const std::vector<TGraphEvent>& Events, bool bAll) {
    QStringList arrived;
    if (bAll) arrived = fModel.Ports().keys();
    for (const TGraphEvent& e : Events) {
        if (!bAll && (e.Kind == TGraphEvent::geAdded || e.Kind == TGraphEvent::geRenamed) &&
            fModel.HasPort(e.Port.Name))
            arrived << e.Port.Name;
        // Still there after the round: a connection of another program, or the echo of one of
        // the program's own, which the watch knows from its edits.
        if (e.Kind == TGraphEvent::geConnected && fModel.Connected(e.Port.Name, e.Other))
            fWatch->OutsideConnected(e.Port.Name, e.Other);
    }
    if (!arrived.isEmpty()) fWatch->PortsArrived(arrived);
}

QString TRtgIfcGraph::PortName(TChnType Side, int16_t Id) const {
    return fModel.Name(Side, Id);
}

int16_t TRtgIfcGraph::PortId(TChnType Side, const QString& Port) const {
    return fModel.Id(Side, Port);
}

QString TRtgIfcGraph::GeneratedLayoutFile() const {
    return QDir(fWorkPath).filePath(PortType() == ptMidi ? MidiLayoutFileName : LayoutFileName);
}

QString TRtgIfcGraph::RegistryFile() const {
    if (fWorkPath.isEmpty()) return {};
    return QDir(fWorkPath).filePath(PortType() == ptMidi ? MidiRegistryFileName : RegistryFileName);
}

// Each type's registry was saved whenever it changed: the switch reads the other one.
void TRtgIfcGraph::SetPortType(TPortType Type) {
    if (Type == PortType()) return;
    fModel.SetShownType(Type);
    if (!fbActive) return;
    fRegistry.Load(RegistryFile());
    Arrange();
}

// Arranged afresh when the slot count changed with the clock mode, or when ports changed and the
// settling has not run yet.
std::optional<TGraphPorts> TRtgIfcGraph::LayoutPorts() {
    if (!fbActive) return std::nullopt;
    if (bArrangeDue || fArrangedFor != MaxDestinations()) Arrange();
    return fModel.Shown();
}

QString TRtgIfcGraph::LayoutWarning() const {
    QStringList parts;
    if (!fRegistryError.isEmpty()) parts << QStringLiteral("Error: %1.").arg(fRegistryError);
    if (fModel.OmittedSources() != 0 || fModel.OmittedDests() != 0)
        parts
            << QStringLiteral(
                   "Warning: %1 source and %2 destination ports exceed the device limits and are not shown.")
                   .arg(fModel.OmittedSources())
                   .arg(fModel.OmittedDests());
    return parts.join(QLatin1Char(' '));
}
