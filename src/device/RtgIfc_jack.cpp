// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc_jack.h"

#include "layout/NaturalOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <jack/jack.h>

// Presents the audio ports of a JACK server as routing slots and keeps the two in step. Connect
// opens the client, registers the callbacks and reads the graph; BuildModel turns port names into
// IDs, slot words and connection lists, which MemRead, MemWrite and the lookups use. The callbacks
// run on JACK's threads and only queue reports under fEventLock and set bits in fChanges;
// ServeChanges picks both up on the main thread. MemWrite updates the model at once and notes its
// changes in fOwnPending, so that their later reports are not applied again.
Q_LOGGING_CATEGORY(lcJack, "tarvo.jack", QtWarningMsg)

namespace {

constexpr uint32_t IdMask = 0x7FFu;
constexpr uint32_t Bit31 = 0x80000000u;

bool ValidId(int id) {
    return id >= 0 && id <= MaxChnId;
}

// The library prints its complaints (no server, a refused connection) on stderr; they belong
// in the log, the user sees the status line.
void JackError(const char* Msg) {
    qCDebug(lcJack) << Msg;
}

QStringList PortNames(jack_client_t* C, unsigned long Flags) {
    QStringList out;
    if (const char** ports = jack_get_ports(C, nullptr, JACK_DEFAULT_AUDIO_TYPE, Flags)) {
        for (const char** p = ports; *p; ++p)
            out << QString::fromUtf8(*p);
        jack_free(ports);
    }
    return out;
}

// The clients with IDs; ports without one, and destinations past Limit, are left out (counted
// in Omitted). Ports follow their IDs inside a client.
std::vector<TGraphClient> Arrange(const TClientPorts& Clients, const QHash<QString, int16_t>& Ids, int Limit,
                                  int& Omitted) {
    std::vector<TGraphClient> out;
    int total = 0;
    Omitted = 0;
    for (const auto& [name, ports] : Clients) {
        TGraphClient c{name, {}};
        for (const QString& p : ports) {
            const int16_t id = Ids.value(p, NoChn);
            // The total runs across all clients, and ports are taken in the order given, before
            // the sort by ID. With Limit 2 and clients of two ports and one port, the second
            // client's port is omitted and that client drops out of the result.
            if (!ValidId(id) || total >= Limit) {
                ++Omitted;
                continue;
            }
            ++total;
            c.Ports.push_back({p, p.mid(name.size() + 1), id});
        }
        std::stable_sort(c.Ports.begin(), c.Ports.end(),
                         [](const TGraphPort& a, const TGraphPort& b) { return a.Id < b.Id; });
        if (!c.Ports.empty()) out.push_back(std::move(c));
    }
    return out;
}

} // namespace

TRtgIfcJack::TRtgIfcJack(const QString& Device, int32_t Instance, const QString& ServerName)
    : TRtgIfc(Device, Instance), fServerName(ServerName) {
    // Both handlers are process-wide. They are set before this object opens a client, so the
    // complaints of a failed first attempt already go to the log.
    jack_set_error_function(JackError);
    jack_set_info_function(JackError);
    fShown.fill(NoChn);
    fMem.fill(EmptySlotWord);
}

TRtgIfcJack::~TRtgIfcJack() {
    fRetry.reset();
    // Closing stops the library's threads, so no callback outlives the object.
    if (fClient) jack_client_close(fClient);
}

void TRtgIfcJack::Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
                       TNotifyEvent OnClockModeChanged) {
    TRtgIfc::Init(std::move(OnDeviceAvailable), std::move(OnDeviceUnAvailable),
                  std::move(OnClockModeChanged));
    fRetry = std::make_unique<QTimer>();
    fRetry->setInterval(RetryMs);
    QObject::connect(fRetry.get(), &QTimer::timeout, [this] { TryReconnect(); });
    if (Connect()) {
        if (const TNotifyEvent h = fOnDeviceAvailable) h(this);
        SetSampleRate(SampleRate(), true);
        return;
    }
    if (const TNotifyEvent h = fOnDeviceUnAvailable) h(this);
    fRetry->start();
}

bool TRtgIfcJack::Connect() {
    const QString server = fServerName.isEmpty() ? QStringLiteral("default") : fServerName;
    const QByteArray serverUtf8 = fServerName.toUtf8();
    jack_status_t status{};
    // JackNoStartServer keeps the library from launching a server itself. The name passed below is
    // read only when JackServerName is set, so an empty one is ignored.
    const auto options =
        static_cast<jack_options_t>(JackNoStartServer | (fServerName.isEmpty() ? 0 : JackServerName));
    jack_client_t* c =
        jack_client_open(ClientName.toUtf8().constData(), options, &status, serverUtf8.constData());
    if (!c) {
        if (fUnavailable.isEmpty())
            fUnavailable =
                QStringLiteral("JACK server \"%1\" not running. Waiting for it to start").arg(server);
        return false;
    }
    try {
        ApplySampleRate(jack_get_sample_rate(c));
    } catch (const Exception& E) {
        jack_client_close(c);
        fUnavailable = E.Message();
        if (fUnavailable.endsWith(QLatin1Char('.'))) fUnavailable.chop(1);
        return false;
    }
    // JACK takes callbacks only while the client is inactive, so they are all set before
    // jack_activate.
    jack_on_info_shutdown(
        c,
        [](jack_status_t Code, const char* Reason, void* Arg) {
            JackShutdown(static_cast<int>(Code), Reason, Arg);
        },
        this);
    jack_set_port_registration_callback(c, JackPortRegistration, this);
    jack_set_port_rename_callback(c, JackPortRename, this);
    jack_set_port_connect_callback(c, JackPortConnect, this);
    jack_set_sample_rate_callback(c, JackSampleRate, this);
    fClient = c; // the callbacks look ports up through it
    {
        // Reports and pending notes of an earlier connection are dropped before activation lets
        // new callbacks in; a leftover note would swallow a genuine report from the new server.
        const std::lock_guard<std::mutex> lock(fEventLock);
        fEvents.clear();
    }
    fOwnPending.clear();
    if (jack_activate(c) != 0) {
        fClient = nullptr;
        jack_client_close(c);
        return false;
    }
    fUnavailable.clear();
    fChanges = 0;
    fRegistry.Load(QDir(fWorkPath).filePath(RegistryFileName));
    // With the lists empty, ReadPorts sees a difference even when the server returns with the same
    // ports, so the model is rebuilt from the registry just loaded.
    fSrcNamesRead.clear();
    fDstNamesRead.clear();
    ReadPorts();
    InvalidateCache();
    fbActive = true;
    return true;
}

// Reached through ServeChanges on the main thread, because a client must not be closed from a JACK
// callback. The handle still has to be closed after the server has gone.
void TRtgIfcJack::Lost() {
    if (fClient) jack_client_close(fClient);
    fClient = nullptr;
    fbActive = false;
    InvalidateCache();
    fUnavailable = QStringLiteral("JACK server \"%1\" stopped. Waiting for it to return")
                       .arg(fServerName.isEmpty() ? QStringLiteral("default") : fServerName);
    if (const TNotifyEvent h = fOnDeviceUnAvailable) h(this);
    if (fRetry) fRetry->start();
}

void TRtgIfcJack::TryReconnect() {
    if (fClient || !Connect()) return;
    fRetry->stop();
    if (const TNotifyEvent h = fOnDeviceAvailable) h(this);
    SetSampleRate(SampleRate(), true);
}

void TRtgIfcJack::Notify(uint32_t Changes) {
    // The bits are set before fPosted is tested, so a call already queued will find them. Ten
    // reports before the main thread wakes lead to one ServeChanges.
    fChanges.fetch_or(Changes);
    if (fPosted.exchange(true)) return;
    PostToMain([](TRtgIfc* Self) { static_cast<TRtgIfcJack*>(Self)->ServeChanges(); });
}

void TRtgIfcJack::ServeChanges() {
    // Must come before the bits are fetched: a change that arrives later then posts a call of its
    // own. Cleared after the fetch, the flag could hide a bit set in between, and no call would
    // serve it.
    fPosted = false;
    const uint32_t changes = fChanges.exchange(0);
    if (changes & chShutdown) return Lost();
    if (!fClient) return;
    if (changes & chRate) SetSampleRate(jack_get_sample_rate(fClient), false);
    // Reports first: a fresh read of the graph already holds them and must not meet them again.
    const bool bRouted = ApplyConnectionEvents();
    // A changed port set raises only fOnPortsChanged, since BuildModel has reread the connections
    // too. When the names turn out the same, routing changes found above still get their event.
    if ((changes & chPorts) && ReadPorts()) {
        InvalidateCache();
        if (const TNotifyEvent h = fOnPortsChanged) h(this);
        return;
    }
    if (bRouted) {
        InvalidateCache();
        if (const TNotifyEvent h = fOnRoutingChanged) h(this);
    }
}

bool TRtgIfcJack::ReadPorts() {
    const QStringList src = PortNames(fClient, JackPortIsOutput);
    const QStringList dst = PortNames(fClient, JackPortIsInput);
    if (src == fSrcNamesRead && dst == fDstNamesRead) return false;
    fSrcNamesRead = src;
    fDstNamesRead = dst;
    BuildModel();
    return true;
}

// Works from the name lists ReadPorts stored. The lookups are emptied before they are refilled, so
// a port that has gone resolves to NoChn. Connections come last, because reading them needs the
// new IDs and client lists.
void TRtgIfcJack::BuildModel() {
    const auto srcClients = ByClient(fSrcNamesRead);
    const auto dstClients = ByClient(fDstNamesRead);
    std::vector<QStringList> s, d;
    for (const auto& c : srcClients)
        s.push_back(c.second);
    for (const auto& c : dstClients)
        d.push_back(c.second);
    const QHash<QString, int16_t> srcIds = fRegistry.Assign(TPortRegistry::psSrc, s);
    const QHash<QString, int16_t> dstIds = fRegistry.Assign(TPortRegistry::psDest, d);
    try {
        fRegistry.Save(QDir(fWorkPath).filePath(RegistryFileName));
    } catch (const Exception& E) {
        qCWarning(lcJack).noquote() << E.Message(); // the IDs hold for this run all the same
    }
    fSrcClients = Arrange(srcClients, srcIds, NumChnIds, fOmittedSrc);
    fDstClients = Arrange(dstClients, dstIds, MaxDestinations(), fOmittedDst);

    fSrcIds.clear();
    fDstIds.clear();
    for (QString& n : fSrcName)
        n.clear();
    for (QString& n : fDstName)
        n.clear();
    for (const TGraphClient& c : fSrcClients)
        for (const TGraphPort& p : c.Ports) {
            fSrcIds.insert(p.Name, p.Id);
            fSrcName[static_cast<size_t>(p.Id)] = p.Name;
        }
    // Slots follow the layout, so that the router finds every destination where it puts it.
    fMem.fill(EmptySlotWord);
    size_t slot = 0;
    for (const TGraphClient& c : fDstClients)
        for (const TGraphPort& p : c.Ports) {
            fDstIds.insert(p.Name, p.Id);
            fDstName[static_cast<size_t>(p.Id)] = p.Name;
            // The source field is written as all ones, and MemRead fills in the shown source when
            // the word is read. Destination ID 5 gives 0x87FF0005.
            fMem[slot++] = Bit31 | (IdMask << 16) | static_cast<uint32_t>(p.Id);
        }
    // An ID without a port loses its connections and shown source, so a port that gets the ID
    // later does not inherit them. The other IDs keep fShown, which lets ShownOf hold on to the
    // source already shown.
    for (int d = 0; d < NumChnIds; ++d)
        if (fDstName[static_cast<size_t>(d)].isEmpty()) {
            fConn[static_cast<size_t>(d)].clear();
            fShown[static_cast<size_t>(d)] = NoChn;
        }
    ReadConnections();
    InvalidateCache();
}

// Read afresh when the window asks: the slot count may have changed with the clock mode.
std::optional<TGraphPorts> TRtgIfcJack::LayoutPorts() {
    if (!fClient) return std::nullopt;
    BuildModel();
    return TGraphPorts{fSrcClients, fDstClients};
}

void TRtgIfcJack::ReadConnections() {
    for (const TGraphClient& c : fDstClients)
        for (const TGraphPort& p : c.Ports) {
            std::vector<int16_t> now;
            if (jack_port_t* port = jack_port_by_name(fClient, p.Name.toUtf8().constData()))
                if (const char** conns = jack_port_get_all_connections(fClient, port)) {
                    for (const char** s = conns; *s; ++s)
                        if (const int16_t id = fSrcIds.value(QString::fromUtf8(*s), NoChn); id >= 0)
                            now.push_back(id);
                    jack_free(conns);
                }
            // SetConnected and ShownOf use binary searches on these lists, so they must be
            // ascending.
            std::sort(now.begin(), now.end());
            fConn[static_cast<size_t>(p.Id)] = std::move(now);
        }
    // What the window did itself and the server has not reported yet may be missing from what
    // it shows.
    for (auto it = fOwnPending.constBegin(); it != fOwnPending.constEnd(); ++it) {
        // The key splits into source, destination and 1 for made or 0 for broken. A name no longer
        // in the layout gives NoChn, which SetConnected ignores. This runs before the shown
        // sources are chosen, so they reflect the window's own changes.
        const QStringList k = it.key().split(QLatin1Char('\n'));
        SetConnected(fDstIds.value(k[1], NoChn), fSrcIds.value(k[0], NoChn), k[2] == QLatin1String("1"));
    }
    for (const TGraphClient& c : fDstClients)
        for (const TGraphPort& p : c.Ports)
            fShown[static_cast<size_t>(p.Id)] = ShownOf(p.Id, fConn[static_cast<size_t>(p.Id)]);
}

// Keeps the list ascending and free of duplicates: adding 5 to {2, 7} gives {2, 5, 7}, and a
// repeated report changes nothing. Invalid IDs are ignored, so callers can pass failed lookups
// straight on.
void TRtgIfcJack::SetConnected(int16_t DestId, int16_t SrcId, bool bConnected) {
    if (!ValidId(DestId) || !ValidId(SrcId)) return;
    std::vector<int16_t>& conn = fConn[static_cast<size_t>(DestId)];
    const auto at = std::lower_bound(conn.begin(), conn.end(), SrcId);
    const bool has = at != conn.end() && *at == SrcId;
    if (bConnected && !has) conn.insert(at, SrcId);
    if (!bConnected && has) conn.erase(at);
}

// Called only after the library accepted a change. It counts instead of setting a flag, since the
// same link can be made, broken and made again before the first report arrives; each report then
// takes one off its own key.
void TRtgIfcJack::NoteOwn(const QString& Src, const QString& Dst, bool bConnected) {
    ++fOwnPending[Src + QLatin1Char('\n') + Dst + QLatin1Char('\n') +
                  (bConnected ? QLatin1Char('1') : QLatin1Char('0'))];
}

bool TRtgIfcJack::ApplyConnectionEvents() {
    std::vector<TConnEvent> events;
    {
        const std::lock_guard<std::mutex> lock(fEventLock);
        events.swap(fEvents);
    }
    std::vector<int16_t> touched;
    for (const TConnEvent& e : events) {
        const QString key = e.Src + QLatin1Char('\n') + e.Dst + QLatin1Char('\n') +
                            (e.bConnected ? QLatin1Char('1') : QLatin1Char('0'));
        // ShowSource has already brought the model in line with the window's own change. Applying
        // the late report could undo a newer change, so it is only counted off.
        if (const auto own = fOwnPending.find(key); own != fOwnPending.end()) {
            if (--*own <= 0) fOwnPending.erase(own);
            continue;
        }
        const int16_t d = fDstIds.value(e.Dst, NoChn);
        SetConnected(d, fSrcIds.value(e.Src, NoChn), e.bConnected);
        if (ValidId(d)) touched.push_back(d);
    }
    bool changed = false;
    // Judged after all reports are in, so only the net result counts. With 3 shown and sources {3,
    // 7}, breaking 3 makes 7 the shown source and returns true; breaking 7 leaves 3 shown and
    // returns false.
    for (const int16_t d : touched) {
        const int16_t shown = ShownOf(d, fConn[static_cast<size_t>(d)]);
        changed = changed || shown != fShown[static_cast<size_t>(d)];
        fShown[static_cast<size_t>(d)] = shown;
    }
    return changed;
}

// The source shown stays while it is connected; otherwise the lowest channel ID shows.
int16_t TRtgIfcJack::ShownOf(int16_t DestId, const std::vector<int16_t>& Sources) const {
    const int16_t cur = fShown[static_cast<size_t>(DestId)];
    if (ValidId(cur) && std::binary_search(Sources.begin(), Sources.end(), cur)) return cur;
    return Sources.empty() ? NoChn : Sources.front();
}

bool TRtgIfcJack::MemRead(uint32_t Src, void* pDest, uint32_t nDW) {
    // Src is a byte address on a four-byte boundary: RmBaseAddr + 8 with nDW 2 covers slots 2 and
    // 3. The lower bound is tested before the subtraction, which would wrap for a smaller address.
    if (!fClient || Src < RmBaseAddr || Src % 4 != 0 || (Src - RmBaseAddr) / 4 + nDW > NumRtgSlots ||
        (nDW > 0 && !pDest))
        return false;
    auto* out = static_cast<uint32_t*>(pDest);
    const uint32_t first = (Src - RmBaseAddr) / 4;
    for (uint32_t i = 0; i < nDW; ++i) {
        uint32_t w = fMem[first + i];
        const auto d = static_cast<int>(w & IdMask);
        if (ValidId(d) && !fDstName[static_cast<size_t>(d)].isEmpty()) {
            const int16_t s = fShown[static_cast<size_t>(d)];
            // Clears bits 16 to 26 and puts the shown source there, or all ones for none:
            // 0x87FF0005 with source 3 shown reads as 0x80030005.
            w = (w & 0xF800FFFFu) | ((ValidId(s) ? static_cast<uint32_t>(s) : IdMask) << 16);
        }
        out[i] = w;
    }
    return true;
}

bool TRtgIfcJack::Disconnect(const QString& Src, const QString& Dst) {
    if (jack_disconnect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData()) == 0) {
        NoteOwn(Src, Dst, false);
        return true;
    }
    // Gone already (another program was quicker): what was asked for holds.
    jack_port_t* port = jack_port_by_name(fClient, Dst.toUtf8().constData());
    return port && !jack_port_connected_to(port, Src.toUtf8().constData());
}

// Words are applied in order and a refused one ends the write: its slot keeps the old word, while
// the words before it stay applied.
bool TRtgIfcJack::MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) {
    if (!fClient || Dest < RmBaseAddr || Dest % 4 != 0 || (Dest - RmBaseAddr) / 4 + nDW > NumRtgSlots ||
        (nDW > 0 && !pSrc))
        return false;
    const auto* in = static_cast<const uint32_t*>(pSrc);
    const uint32_t first = (Dest - RmBaseAddr) / 4;
    for (uint32_t i = 0; i < nDW; ++i) {
        const uint32_t w = in[i];
        uint32_t& mem = fMem[first + i];
        const auto d = static_cast<int16_t>(w & IdMask);
        // A slot taking another destination moves no connection: connections belong to ports.
        const bool bSameDest =
            (mem & IdMask) == (w & IdMask) && ValidId(d) && !fDstName[static_cast<size_t>(d)].isEmpty();
        const auto s = static_cast<int16_t>((w >> 16) & IdMask);
        if (bSameDest && !ShowSource(d, ValidId(s) ? s : NoChn)) return false;
        mem = w;
    }
    return true;
}

// The order matters: an absent target is refused before the graph is touched, the old source is
// disconnected before the new one is connected, and the model changes only once both steps have
// succeeded. Other sources of the same destination stay connected.
bool TRtgIfcJack::ShowSource(int16_t DestId, int16_t Target) {
    const int16_t cur = fShown[static_cast<size_t>(DestId)];
    if (Target == cur) return true;
    if (Target >= 0 && fSrcName[static_cast<size_t>(Target)].isEmpty()) return false; // absent port
    const QString& dst = fDstName[static_cast<size_t>(DestId)];
    const QString curName = cur >= 0 ? fSrcName[static_cast<size_t>(cur)] : QString();
    if (!curName.isEmpty() && !Disconnect(curName, dst)) return false;
    if (Target >= 0 && !ConnectOrRestore(fSrcName[static_cast<size_t>(Target)], dst, curName)) return false;
    SetConnected(DestId, cur, false);
    SetConnected(DestId, Target, true);
    fShown[static_cast<size_t>(DestId)] = Target;
    return true;
}

// A refused connection puts Previous (when there is one) back, so the slot keeps its source.
bool TRtgIfcJack::ConnectOrRestore(const QString& Src, const QString& Dst, const QString& Previous) {
    const int rc = jack_connect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData());
    if (rc == 0) NoteOwn(Src, Dst, true);
    // EEXIST means the link was there already. That counts as success but is not noted, since this
    // call changed nothing and no report will follow from it.
    if (rc == 0 || rc == EEXIST) return true;
    // The restored link is noted as well, so its report is counted off just like that of the
    // disconnect before it.
    if (!Previous.isEmpty() &&
        jack_connect(fClient, Previous.toUtf8().constData(), Dst.toUtf8().constData()) == 0)
        NoteOwn(Previous, Dst, true);
    return false;
}

QString TRtgIfcJack::GeneratedLayoutFile() const {
    return QDir(fWorkPath).filePath(LayoutFileName);
}

QString TRtgIfcJack::LayoutWarning() const {
    if (fOmittedSrc == 0 && fOmittedDst == 0) return {};
    return QStringLiteral(
               "Warning: %1 source and %2 destination ports exceed the device limits and are not shown.")
        .arg(fOmittedSrc)
        .arg(fOmittedDst);
}

QString TRtgIfcJack::SourcePort(int16_t Id) const {
    return ValidId(Id) ? fSrcName[static_cast<size_t>(Id)] : QString();
}
QString TRtgIfcJack::DestPort(int16_t Id) const {
    return ValidId(Id) ? fDstName[static_cast<size_t>(Id)] : QString();
}

std::vector<int16_t> TRtgIfcJack::SourcesOf(int16_t DestId) const {
    return ValidId(DestId) ? fConn[static_cast<size_t>(DestId)] : std::vector<int16_t>();
}

void TRtgIfcJack::JackShutdown(int, const char*, void* Arg) {
    static_cast<TRtgIfcJack*>(Arg)->Notify(chShutdown);
}
void TRtgIfcJack::JackPortRegistration(uint32_t, int, void* Arg) {
    static_cast<TRtgIfcJack*>(Arg)->Notify(chPorts);
}
void TRtgIfcJack::JackPortRename(uint32_t, const char*, const char*, void* Arg) {
    static_cast<TRtgIfcJack*>(Arg)->Notify(chPorts);
}
// The two ports can come in either order, so they are swapped when the first is not an output.
// Names are copied here, since the ports may be gone by the time the main thread looks. The report
// is queued before Notify, so the call that serves it will find it.
void TRtgIfcJack::JackPortConnect(uint32_t A, uint32_t B, int Connected, void* Arg) {
    auto* self = static_cast<TRtgIfcJack*>(Arg);
    jack_port_t* a = jack_port_by_id(self->fClient, A);
    jack_port_t* b = jack_port_by_id(self->fClient, B);
    if (!a || !b) return;
    if (!(jack_port_flags(a) & JackPortIsOutput)) std::swap(a, b);
    {
        const std::lock_guard<std::mutex> lock(self->fEventLock);
        self->fEvents.push_back(
            {QString::fromUtf8(jack_port_name(a)), QString::fromUtf8(jack_port_name(b)), Connected != 0});
    }
    self->Notify(chConnections);
}
int TRtgIfcJack::JackSampleRate(uint32_t, void* Arg) {
    static_cast<TRtgIfcJack*>(Arg)->Notify(chRate);
    return 0;
}
