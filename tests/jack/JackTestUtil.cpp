// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <jack/jack.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Runs real audio servers, clients and a windowed program for tests, and reads the resulting graph
// back through libjack or command line tools. A graph server chooses between JACK and PipeWire
// once, when constructed, and forwards later starts and stops to that choice. Server processes are
// held as pids, where zero or less means nothing is running, so stopping twice or starting a
// running server does nothing. Set-up failures mostly throw, while queries answer with false or an
// empty result. A server must be up before a client is opened, since opening never launches one.
extern char** environ;

namespace {

// Returns null when no server answers, because JackNoStartServer forbids launching one, and also
// when the name is taken, because JackUseExactName forbids renaming. libjack reads the trailing
// server name only if JackServerName is set, so an empty Server means the default server.
jack_client_t* Open(const QString& Server, const QString& Name) {
    jack_status_t st{};
    const int named = Server.isEmpty() ? 0 : JackServerName;
    return jack_client_open(Name.toUtf8().constData(),
                            static_cast<jack_options_t>(JackNoStartServer | named | JackUseExactName), &st,
                            Server.toUtf8().constData());
}

// Given to libjack as its message handler, since probing a server that is still starting would
// otherwise print an error for each failed try.
void Silent(const char*) {}

// Asks a process to end and reaps it, killing it after five seconds.
void StopPid(pid_t& Pid) {
    // kill() treats zero and negative pids as process groups or as every process, so an unset pid
    // must never get that far.
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has been
        // reaped.
        if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
            Pid = -1;
            return;
        }
        QThread::msleep(10);
    }
    kill(Pid, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie.
    waitpid(Pid, nullptr, 0);
    Pid = -1;
}
} // namespace

TJackServer::TJackServer(int Rate) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter separates servers within
    // one: process 812 gets tarvo-test-812-0, then tarvo-test-812-1. The name outlives Stop, so a
    // restarted server is found under the same one.
    fName = QStringLiteral("tarvo-test-%1-%2").arg(getpid()).arg(counter++);
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    Start(Rate);
}

TJackServer::~TJackServer() {
    Stop();
}

void TJackServer::Start(int Rate, bool bSystemPorts) {
    if (fPid > 0) return;
    // A loaded machine (or a server of the same name still going down) now and then keeps the
    // first one from coming up: one more try, and what jackd said if that fails as well.
    QString said;
    // A failed Spawn has already ended its process and reset fPid, so the second try starts
    // afresh. A jackd that cannot be executed at all throws from Spawn and is not retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Spawn(Rate, bSystemPorts, said)) return;
    }
    throw std::runtime_error("jackd did not come up: " + said.toStdString());
}

bool TJackServer::Spawn(int Rate, bool bSystemPorts, QString& Said) {
    // These arrays must stay alive until the process is spawned, because argv only points into
    // them.
    const QByteArray name = fName.toUtf8(), rate = QByteArray::number(Rate);
    const QByteArray log = QDir::temp().filePath(fName + QStringLiteral(".log")).toUtf8();
    // With no channels the dummy driver registers no system ports, and the graph holds just what
    // the tests add.
    const char* chn = bSystemPorts ? "2" : "0";
    // Options before -d belong to jackd and those after it to the dummy driver, hence the two
    // meanings of -p: 4096 ports at most, then 256 frames per period.
    const char* argv[] = {"jackd", "--no-realtime",
                          "-n",    name.constData(),
                          "-p",    "4096",
                          "-d",    "dummy",
                          "-r",    rate.constData(),
                          "-p",    "256",
                          "-C",    chn,
                          "-P",    chn,
                          nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // O_TRUNC empties the log on each attempt, so Said never mixes the messages of two tries.
    posix_spawn_file_actions_addopen(&fa, 2, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawnp(&fPid, "jackd", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        fPid = -1;
        throw std::runtime_error("jackd cannot be started");
    }
    QElapsedTimer t;
    t.start();
    bool up = false;
    while (!up && t.elapsed() < 10000) {
        // Being able to open a client is the proof that the server is ready; a running process
        // alone is not.
        if (jack_client_t* c = Open(fName, QStringLiteral("probe"))) {
            jack_client_close(c);
            up = true;
        } else if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
            // waitpid has just reaped the process, so its pid must not reach Stop.
            fPid = -1; // it gave up: no point waiting for it
            break;
        } else {
            QThread::msleep(20);
        }
    }
    if (!up) Stop();
    QFile said(QString::fromUtf8(log));
    if (said.open(QIODevice::ReadOnly)) Said = QString::fromUtf8(said.readAll().right(400)).simplified();
    // The log goes whether or not the server came up. A running jackd keeps its open descriptor
    // and can still write to the unlinked file.
    said.remove();
    return up;
}

void TJackServer::Stop() {
    StopPid(fPid);
}

TJackClient::TJackClient(const QString& Server, const QString& Name, const QStringList& Outs,
                         const QStringList& Ins, bool bReports, const QStringList& MidiOuts,
                         const QStringList& MidiIns)
    : fName(Name) {
    fClient = Open(Server, Name);
    if (!fClient) throw std::runtime_error("test client cannot open");
    const auto add = [this](const QStringList& Names, const char* Type, unsigned long Flags) {
        for (const QString& n : Names)
            if (!jack_port_register(fClient, n.toUtf8().constData(), Type, Flags, 0))
                throw std::runtime_error("test client cannot register a port");
    };
    add(Outs, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    add(Ins, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    add(MidiOuts, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    add(MidiIns, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    // JACK wants callbacks set before the client is activated. This one runs on a libjack thread
    // and holds the object's address, so the object must stay where it is while the client is
    // open.
    if (bReports)
        jack_set_port_connect_callback(
            fClient,
            [](jack_port_id_t, jack_port_id_t, int, void* Arg) {
                auto* c = static_cast<TJackClient*>(Arg);
                c->LastReportNs = std::chrono::steady_clock::now().time_since_epoch().count();
                ++c->Reports;
            },
            this);
    jack_activate(fClient);
}

TJackClient::~TJackClient() {
    if (fClient) jack_client_close(fClient);
}

// Ports go by their full names, client:port. An existing connection also gives false, as libjack
// reports it with a nonzero code.
bool TJackClient::Connect(const QString& Src, const QString& Dst) {
    return jack_connect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData()) == 0;
}

bool TJackClient::Disconnect(const QString& Src, const QString& Dst) {
    return jack_disconnect(fClient, Src.toUtf8().constData(), Dst.toUtf8().constData()) == 0;
}

// An unknown port and a port without connections both give an empty list. Sorting makes the result
// independent of the order in which connections were made.
QStringList TJackClient::Connections(const QString& Port) const {
    QStringList out;
    if (jack_port_t* p = jack_port_by_name(fClient, Port.toUtf8().constData()))
        if (const char** c = jack_port_get_all_connections(fClient, p)) {
            for (const char** s = c; *s; ++s)
                out << QString::fromUtf8(*s);
            // libjack allocated the array, so it has to be released with jack_free.
            jack_free(c);
        }
    out.sort();
    return out;
}

TRealProgram::TRealProgram(const QString& Program, const QString& StartDir, const QStringList& Args)
    : fXvfb(std::make_unique<QProcess>()), fProg(std::make_unique<QProcess>()) {
    // An X server on a display number it picks itself.
    fXvfb->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    if (!fXvfb->waitForStarted(5000)) throw std::runtime_error("Xvfb does not start");
    QElapsedTimer t;
    t.start();
    // Xvfb writes the display number and a newline to descriptor 1 once it accepts clients, so a
    // whole line means it is ready.
    while (!fXvfb->canReadLine() && t.elapsed() < 10000)
        fXvfb->waitForReadyRead(50);
    fDisplay = QLatin1Char(':') + QString::fromLatin1(fXvfb->readLine()).trimmed();
    // A reply of 7 becomes ":7", two characters; no reply leaves the lone colon and fails here.
    if (fDisplay.size() < 2) throw std::runtime_error("Xvfb names no display");
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("DISPLAY"), fDisplay);
    // Overrides any platform inherited from the test's environment, since xdotool can only find
    // and click X11 windows.
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    fProg->setProcessEnvironment(pe);
    fProg->setWorkingDirectory(StartDir);
    fProg->start(Program, Args);
    // The --sync search blocks until a visible window matches, and the time limit in Xdotool
    // bounds that wait.
    if (!fProg->waitForStarted(5000) ||
        !Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), QStringLiteral("Routing Matrix")}))
        throw std::runtime_error("the program's window does not show");
}

// The program ends before its X server, so it can close down while its display still exists.
TRealProgram::~TRealProgram() {
    fProg->terminate();
    if (!fProg->waitForFinished(10000)) fProg->kill();
    fXvfb->terminate();
    fXvfb->waitForFinished(5000);
}

bool TRealProgram::Xdotool(const QStringList& Args) const {
    QProcess x;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), fDisplay);
    x.setProcessEnvironment(e);
    x.start(QStringLiteral("xdotool"), Args);
    return x.waitForFinished(10000) && x.exitCode() == 0;
}

// Screen position of the window, to be added to positions inside it before calling Click. With
// --shell the tool prints lines such as X=40, and cutting two characters leaves 40. A coordinate
// that is not printed stays 0.
QPoint TRealProgram::WindowPos() const {
    QProcess geo;
    QProcessEnvironment ge = QProcessEnvironment::systemEnvironment();
    ge.insert(QStringLiteral("DISPLAY"), fDisplay);
    geo.setProcessEnvironment(ge);
    geo.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("Routing Matrix"),
                                          QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
    geo.waitForFinished(10000);
    QPoint at;
    for (const QByteArray& line : geo.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X=")) at.setX(line.mid(2).toInt());
        if (line.startsWith("Y=")) at.setY(line.mid(2).toInt());
    }
    return at;
}

bool TRealProgram::Click(const QPoint& At) const {
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(At.x()),
                    QString::number(At.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// jack_lsp prints each port at the start of a line and its connections indented below. A
// connection therefore appears under both of its ends, and a port without any gets no key.
QHash<QString, QStringList> ListConnections(const QString& Server) {
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), Server, QStringLiteral("-c")});
    lsp.waitForFinished(5000);
    QHash<QString, QStringList> out;
    QString port;
    for (const QString& line : QString::fromUtf8(lsp.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Skipping blank lines first also keeps front() from being called on an empty string.
        if (line.trimmed().isEmpty()) continue;
        if (!line.front().isSpace())
            port = line.trimmed();
        else
            out[port] << line.trimmed();
    }
    return out;
}

// Counts N names up from First: prefix in_, N 3 and First 1 give in_1, in_2, in_3.
QStringList Numbered(const QString& Prefix, int N, int First) {
    QStringList out;
    for (int i = First; i < First + N; ++i)
        out << Prefix + QString::number(i);
    return out;
}

// ---------------------------------------------------------------------------------------------
// PipeWire

namespace {

// Finds the program on the PATH and drops its output. A failed start gives -1, which StopPid
// ignores.
pid_t Spawn(const char* const* Argv) {
    pid_t pid = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, Argv[0], &fa, nullptr, const_cast<char* const*>(Argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

} // namespace

// PipeWire's replacement for libjack names itself in the version string, so this tells which
// library the test process has loaded, without needing a server.
bool TPipeWire::InUse() {
    const char* v = jack_get_version_string();
    return v && QByteArray(v).contains("PipeWire");
}

TPipeWire::TPipeWire() {
    static std::atomic<int> counter{0};
    fDir = QStringLiteral("/tmp/tarvo-pw-%1-%2").arg(getpid()).arg(counter++);
    QDir(fDir).removeRecursively();
    QDir().mkpath(fDir);
    QFile::setPermissions(fDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The environment must be set before anything is spawned, because the daemons and tools
    // inherit it and find each other's sockets through it. The two PIPEWIRE variables are cleared
    // because they would take precedence over this directory.
    qputenv("XDG_RUNTIME_DIR", fDir.toUtf8());
    qunsetenv("PIPEWIRE_RUNTIME_DIR");
    qunsetenv("PIPEWIRE_REMOTE");
    const QByteArray bus = "unix:path=" + fDir.toUtf8() + "/bus";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    const QByteArray addr = "--address=" + bus;
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", addr.constData(), nullptr};
    fBus = Spawn(argv);
    if (fBus <= 0) throw std::runtime_error("dbus-daemon cannot be started");
    Start();
}

// Clients go before what they connect to: session manager, server, bus, and last the directory
// holding their sockets.
TPipeWire::~TPipeWire() {
    Stop();
    StopPid(fBus);
    QDir(fDir).removeRecursively();
}

void TPipeWire::Start() {
    if (fPw > 0) return;
    const char* pw[] = {"pipewire", nullptr};
    fPw = Spawn(pw);
    QElapsedTimer t;
    t.start();
    // The socket must exist before the session manager starts, as that connects to it at once. The
    // same ten-second clock also covers the wait for the manager below.
    while (!QFileInfo::exists(fDir + QStringLiteral("/pipewire-0")) && t.elapsed() < 10000)
        QThread::msleep(20);
    const char* wp[] = {"wireplumber", nullptr};
    fWp = Spawn(wp);
    if (fPw <= 0 || fWp <= 0 || !QFileInfo::exists(fDir + QStringLiteral("/pipewire-0"))) {
        // Ends whichever of the two processes did start before the error leaves this method.
        Stop();
        throw std::runtime_error("pipewire did not come up");
    }
    // The session manager is ready when it answers through the server, as "WirePlumber".
    while (t.elapsed() < 10000 &&
           !Run(QStringLiteral("pw-cli"), {QStringLiteral("ls"), QStringLiteral("Client")})
                .contains(QLatin1String("wireplumber"), Qt::CaseInsensitive))
        QThread::msleep(50);
}

void TPipeWire::Stop() {
    StopPid(fWp);
    StopPid(fPw);
}

// A program that fails to start gives empty text, so callers that search the output read it as not
// there yet and ask again.
QString TPipeWire::Run(const QString& Program, const QStringList& Args) const {
    QProcess p;
    p.start(Program, Args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool TPipeWire::AddNullNode(const QString& Name, const QString& Channels, bool bSink) {
    // object.linger keeps the node alive after the pw-cli that created it exits. Channels given as
    // FL,FR become audio.position=[FL FR].
    const QString props =
        QStringLiteral(
            "{ factory.name=support.null-audio-sink node.name=%1 media.class=%2 object.linger=true "
            "audio.position=[%3] }")
            .arg(Name, bSink ? QStringLiteral("Audio/Sink") : QStringLiteral("Audio/Source/Virtual"),
                 QString(Channels).replace(QLatin1Char(','), QLatin1Char(' ')));
    Run(QStringLiteral("pw-cli"), {QStringLiteral("create-node"), QStringLiteral("adapter"), props});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        // A sink is looked for among input ports and a source among output ports. Ports are listed
        // as node:port, so the node counts as present only once it has a port.
        if (Run(QStringLiteral("pw-link"), {bSink ? QStringLiteral("-i") : QStringLiteral("-o")})
                .contains(Name + QLatin1Char(':')))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// pw-link shows each link at both ends, with |-> below the output and |<- below the input. Keeping
// only the first kind lists a link once: |-> b:in_1 below a:out_1 gives "a:out_1 -> b:in_1".
QStringList TPipeWire::Links() const {
    QStringList out;
    QString port;
    for (const QString& line :
         Run(QStringLiteral("pw-link"), {QStringLiteral("-l")}).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        if (!line.front().isSpace())
            port = line.trimmed();
        else if (line.trimmed().startsWith(QLatin1String("|->")))
            out << port + QStringLiteral(" -> ") + line.trimmed().mid(3).trimmed();
    }
    out.sort();
    return out;
}

// Exactly one of fJack and fPw is set here, and the other methods branch on fJack alone.
TGraphServer::TGraphServer() {
    if (!TPipeWire::InUse()) {
        fJack = std::make_unique<TJackServer>();
        return;
    }
    fPw = std::make_unique<TPipeWire>();
    AddNodes();
}

void TGraphServer::AddNodes() {
    fPw->AddNullNode(QStringLiteral("sink"), QStringLiteral("FL,FR"), true);
}

void TGraphServer::Start(int Rate, bool bPorts) {
    if (fJack) return fJack->Start(Rate, bPorts);
    fPw->Start();
    // Nodes vanish with the PipeWire server, so a restart has to create them again, whereas jackd
    // gets its system ports from its arguments. Rate has no effect on this path.
    if (bPorts) AddNodes();
}

void TGraphServer::Stop() {
    if (fJack) return fJack->Stop();
    fPw->Stop();
}
