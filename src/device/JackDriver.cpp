// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <jack/jack.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcJackDriver, "tarvo.jack", QtWarningMsg)

namespace {

constexpr int WatchMs = 250;

// The library prints its complaints (no server, a refused connection) on stderr; they belong
// in the log, the user sees the status line.
void JackLog(const char* Msg) {
    qCDebug(lcJackDriver) << Msg;
}

TPortType TypeOf(const char* Type) {
    if (!Type) return ptOther;
    const QByteArray t(Type);
    if (t == JACK_DEFAULT_AUDIO_TYPE) return ptAudio;
    if (t == JACK_DEFAULT_MIDI_TYPE) return ptMidi;
    return ptOther;
}

TGraphPortInfo InfoOf(const jack_port_t* P) {
    return {QString::fromUtf8(jack_port_name(P)), (jack_port_flags(P) & JackPortIsOutput) != 0,
            TypeOf(jack_port_type(P))};
}

// Where PipeWire's server keeps its socket, and so the lock it holds while it runs.
QString PipeWireLock() {
    QString dir = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (dir.isEmpty()) dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty()) return {};
    QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE");
    if (remote.isEmpty()) remote = QStringLiteral("pipewire-0");
    return QDir(dir).filePath(remote + QStringLiteral(".lock"));
}

// True while some process holds the lock: a running server.
bool LockHeld(const QString& File) {
    const int fd = ::open(QFile::encodeName(File).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (free) ::flock(fd, LOCK_UN);
    ::close(fd);
    return !free;
}

} // namespace

struct TJackDriver::TCallbacks {
    std::shared_ptr<TGraphEventQueue> Queue;
    jack_client_t* Client = nullptr; // set before activation
    void Post(TGraphEvent Event) const { Queue->Post(std::move(Event)); }
};

QString TJackDriver::ServerLabel(const QString& ServerName) {
    if (!ServerName.isEmpty()) return ServerName;
    const QString env = qEnvironmentVariable("JACK_DEFAULT_SERVER");
    return env.isEmpty() ? QStringLiteral("default") : env;
}

TJackDriver::TJackDriver(const QString& ClientName, const QString& ServerName)
    : fClientName(ClientName), fServerName(ServerName) {
    jack_set_error_function(JackLog);
    jack_set_info_function(JackLog);
}

TJackDriver::~TJackDriver() {
    CloseClient(false);
}

bool TJackDriver::Open(QString& Why) {
    if (fClient) return true;
    const QByteArray serverUtf8 = fServerName.toUtf8();
    jack_status_t status{};
    const auto options =
        static_cast<jack_options_t>(JackNoStartServer | (fServerName.isEmpty() ? 0 : JackServerName));
    jack_client_t* c =
        jack_client_open(fClientName.toUtf8().constData(), options, &status, serverUtf8.constData());
    if (!c) {
        Why = QStringLiteral("not running");
        return false;
    }
    fCallbacks = std::make_unique<TCallbacks>();
    fCallbacks->Queue = std::make_shared<TGraphEventQueue>([this](std::vector<TGraphEvent> Events) {
        if (fOnEvents) fOnEvents(std::move(Events));
    });
    fCallbacks->Client = c;
    void* arg = fCallbacks.get();
    jack_on_shutdown(c, OnShutdown, arg);
    jack_on_info_shutdown(
        c,
        [](jack_status_t Code, const char* Reason, void* Arg) {
            OnInfoShutdown(static_cast<int>(Code), Reason, Arg);
        },
        arg);
    jack_set_port_registration_callback(c, OnRegistration, arg);
    jack_set_port_rename_callback(c, OnRename, arg);
    jack_set_port_connect_callback(c, OnConnect, arg);
    jack_set_sample_rate_callback(c, OnRate, arg);
    if (jack_activate(c) != 0) {
        fCallbacks->Queue->Stop();
        jack_client_close(c);
        fCallbacks.reset();
        Why = QStringLiteral("refused the connection");
        return false;
    }
    fClient = c;
    fSocketLock.clear();
    if (OnPipeWire()) {
        const QString lock = PipeWireLock();
        if (!lock.isEmpty() && LockHeld(lock)) fSocketLock = lock;
    }
    if (!fSocketLock.isEmpty()) {
        fWatch = std::make_unique<QTimer>();
        fWatch->setInterval(WatchMs);
        QObject::connect(fWatch.get(), &QTimer::timeout, [this] { Watch(); });
        fWatch->start();
    }
    return true;
}

void TJackDriver::Close(bool bServerLost) {
    CloseClient(bServerLost);
}

void TJackDriver::CloseClient(bool bServerLost) {
    fWatch.reset();
    if (!fClient) return;
    jack_client_t* c = std::exchange(fClient, nullptr);
    fCallbacks->Queue->Stop();
    // Closed here even when the server is gone: a close on a thread of its own raced the library's
    // global state against the next open (a reconnect) and crashed. Closing stops the library's
    // threads, and what they are given lives until then, so no callback outlives it.
    QElapsedTimer took;
    took.start();
    jack_client_close(c);
    fCallbacks.reset();
    if (bServerLost) qCDebug(lcJackDriver) << "closed after the server was lost in" << took.elapsed() << "ms";
}

void TJackDriver::Watch() {
    if (fClient && !fSocketLock.isEmpty() && !LockHeld(fSocketLock)) {
        fWatch->stop();
        fCallbacks->Post({TGraphEvent::geLost, {}, {}});
    }
}

// --- Callbacks, on the library's threads. Arg is the driver's TCallbacks, alive as long as the
// client that calls back.

void TJackDriver::OnShutdown(void* Arg) {
    static_cast<const TCallbacks*>(Arg)->Post({TGraphEvent::geLost, {}, {}});
}

void TJackDriver::OnInfoShutdown(int, const char*, void* Arg) {
    static_cast<const TCallbacks*>(Arg)->Post({TGraphEvent::geLost, {}, {}});
}

void TJackDriver::OnRegistration(uint32_t Port, int Registered, void* Arg) {
    auto* s = static_cast<const TCallbacks*>(Arg);
    const jack_port_t* p = jack_port_by_id(s->Client, Port);
    if (!p) return s->Post({TGraphEvent::geResync, {}, {}});
    s->Post({Registered ? TGraphEvent::geAdded : TGraphEvent::geRemoved, InfoOf(p), {}});
}

void TJackDriver::OnRename(uint32_t Port, const char* OldName, const char* NewName, void* Arg) {
    auto* s = static_cast<const TCallbacks*>(Arg);
    const jack_port_t* p = jack_port_by_id(s->Client, Port);
    TGraphPortInfo info = p ? InfoOf(p) : TGraphPortInfo();
    info.Name = QString::fromUtf8(NewName);
    if (!p) return s->Post({TGraphEvent::geResync, {}, {}});
    s->Post({TGraphEvent::geRenamed, info, QString::fromUtf8(OldName)});
}

void TJackDriver::OnConnect(uint32_t A, uint32_t B, int Connected, void* Arg) {
    auto* s = static_cast<const TCallbacks*>(Arg);
    const jack_port_t* a = jack_port_by_id(s->Client, A);
    const jack_port_t* b = jack_port_by_id(s->Client, B);
    if (!a || !b) return s->Post({TGraphEvent::geResync, {}, {}});
    if (!(jack_port_flags(a) & JackPortIsOutput)) std::swap(a, b);
    s->Post({Connected ? TGraphEvent::geConnected : TGraphEvent::geDisconnected, InfoOf(a),
             QString::fromUtf8(jack_port_name(b))});
}

int TJackDriver::OnRate(uint32_t, void* Arg) {
    static_cast<const TCallbacks*>(Arg)->Post({TGraphEvent::geRate, {}, {}});
    return 0;
}

// --- Reads and writes, on the main thread.

uint32_t TJackDriver::SampleRate() const {
    return fClient ? jack_get_sample_rate(fClient) : 0;
}

// The library finds a port by name by searching the whole graph: on a graph of a thousand ports,
// asking for each one costs more than the rest of the start. The lists by direction and type
// tell both without a search; only ports of another type are looked up one by one.
std::vector<TGraphPortInfo> TJackDriver::Ports() const {
    std::vector<TGraphPortInfo> out;
    if (!fClient) return out;
    QSet<QByteArray> listed;
    for (const auto& kind : {std::pair{"^" JACK_DEFAULT_AUDIO_TYPE "$", ptAudio},
                             std::pair{"^" JACK_DEFAULT_MIDI_TYPE "$", ptMidi}}) {
        const TPortType type = kind.second;
        for (const bool bOutput : {true, false})
            ForEachPort(kind.first, bOutput ? JackPortIsOutput : JackPortIsInput, [&](const char* Name) {
                listed.insert(QByteArray(Name));
                out.push_back({QString::fromUtf8(Name), bOutput, type});
            });
    }
    ForEachPort(nullptr, 0, [&](const char* Name) {
        if (listed.contains(QByteArray::fromRawData(Name, static_cast<qsizetype>(std::strlen(Name))))) return;
        if (const jack_port_t* p = jack_port_by_name(fClient, Name)) out.push_back(InfoOf(p));
    });
    return out;
}

void TJackDriver::ForEachPort(const char* TypePattern, unsigned long Flags,
                              const std::function<void(const char*)>& Fn) const {
    const char** names = jack_get_ports(fClient, nullptr, TypePattern, Flags);
    if (!names) return;
    for (const char** n = names; *n; ++n)
        Fn(*n);
    jack_free(names);
}

IGraphDriver::TConnections TJackDriver::Connections() const {
    TConnections out;
    if (!fClient) return out;
    ForEachPort(nullptr, JackPortIsInput, [&](const char* Name) {
        const jack_port_t* p = jack_port_by_name(fClient, Name);
        // Most inputs of a desktop graph are free: their count is known without asking the server.
        if (!p || jack_port_connected(p) == 0) return;
        if (const char** conns = jack_port_get_all_connections(fClient, p)) {
            for (const char** c = conns; *c; ++c)
                out.emplace_back(QString::fromUtf8(*c), QString::fromUtf8(Name));
            jack_free(conns);
        }
    });
    return out;
}

int TJackDriver::Connect(const QString& Src, const QString& Dst) {
    if (!fClient) return ENOTCONN;
    const int rc = jack_connect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData());
    if (rc != 0 && rc != EEXIST)
        qCWarning(lcJackDriver).noquote()
            << QStringLiteral("Connecting %1 to %2 refused (%3).").arg(Src, Dst).arg(rc);
    return rc;
}

int TJackDriver::Disconnect(const QString& Src, const QString& Dst) {
    if (!fClient) return ENOTCONN;
    const int rc = jack_disconnect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData());
    if (rc != 0)
        qCWarning(lcJackDriver).noquote()
            << QStringLiteral("Disconnecting %1 from %2 refused (%3).").arg(Src, Dst).arg(rc);
    return rc;
}

bool TJackDriver::IsConnected(const QString& Src, const QString& Dst) const {
    if (!fClient) return false;
    const jack_port_t* p = jack_port_by_name(fClient, Dst.toUtf8().constData());
    return p && jack_port_connected_to(p, Src.toUtf8().constData());
}

QString TJackDriver::ServerTitle() const {
    return QStringLiteral("JACK server \"%1\"").arg(ServerLabel(fServerName));
}

bool TJackDriver::OnPipeWire() const {
    const char* v = jack_get_version_string();
    return v && QByteArray(v).contains("PipeWire");
}
