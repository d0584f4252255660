// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-graph device against a private dummy server (or, run through pw-jack, a private
// headless PipeWire): opening a graph of 64 clients with 1600 ports to the first painted matrix,
// a 64-route diagonal until the server has reported every connection, a connection made by
// another program until the matrix shows it, a 2-port client arriving and leaving until the grid
// is repainted, and the program's CPU time while a client starts and ends ten times a second.
#include "app/KeepConnections.h"
#include "app/Program.h"
#include "app/frm_Main.h"
#include "bench/common/BenchApp.h"
#include "device/RtgIfc_graph.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"
#include "tests/jack/JackTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <jack/jack.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A profile folder, the shipped archive, a server with 64 clients of 25 ports each (13 outputs,
// 12 inputs: 1600 ports in all) and one more client to act as "another program".
struct TGraphEnv {
    QTemporaryDir Home, Start;
    std::unique_ptr<TGraphServer> Srv;
    std::vector<std::unique_ptr<TJackClient>> Clients;
    std::unique_ptr<TJackClient> Other;
    explicit TGraphEnv(int NumClients = 64, int Outs = 13, int Ins = 12) {
        qputenv("HOME", QFile::encodeName(Home.path()));
        QFile::copy(QStringLiteral(TARVO_ARCHIVE),
                    QDir(Start.path()).filePath(QStringLiteral("QxRtgCfg.zip")));
        QDir::setCurrent(Start.path());
        Srv = std::make_unique<TGraphServer>();
        for (int c = 0; c < NumClients; ++c)
            Clients.push_back(std::make_unique<TJackClient>(Srv->Name(), QStringLiteral("app%1").arg(c),
                                                            Numbered(QStringLiteral("out_"), Outs),
                                                            Numbered(QStringLiteral("in_"), Ins)));
        Other = std::make_unique<TJackClient>(Srv->Name(), QStringLiteral("zz_other"), QStringList(),
                                              QStringList(), true);
        TProgram::SetArguments(
            {QStringLiteral("jack_bench"), QStringLiteral("1: Tarvo"), Srv->DeviceParam()});
    }
    ~TGraphEnv() {
        TProgram::SetArguments({});
        Clients.clear();
        Other.reset();
    }
};

THdrNode* Port(const TBaseHeader& Hdr, int16_t Id) {
    std::function<THdrNode*(THdrNode*)> walk = [&](THdrNode* n) -> THdrNode* {
        for (THdrNode* s : n->Subs()) {
            if (s->Subs().empty()) continue;
            if (s->Data.Chn.NumChn == 1 && s->Data.Chn.ChnId == Id) return s;
            if (THdrNode* f = walk(s)) return f;
        }
        return nullptr;
    };
    return walk(Hdr.Node());
}

struct TOpenWindow {
    std::unique_ptr<TfrmMain> W;
    TOpenWindow() {
        W = std::make_unique<TfrmMain>();
        W->FormCreate();
        ShowAndWaitForPaint(*W, *W->Matrix());
    }
    TRtgIfcGraph& Ifc() const { return *static_cast<TRtgIfcGraph*>(W->RoutingInterface()); }
    TBaseHeader& Dest() const {
        return W->SectionHorizontal() == TfrmMain::SecDestinations ? *W->HeaderH() : *W->HeaderV();
    }
    TBaseHeader& Src() const {
        return W->SectionHorizontal() == TfrmMain::SecSources ? *W->HeaderH() : *W->HeaderV();
    }
};

void BM_OpenGraphToFirstPaint(benchmark::State& State) {
    App();
    TGraphEnv env;
    for (auto _ : State) {
        TOpenWindow w;
        State.PauseTiming();
        w.W->close();
        w.W.reset();
        State.ResumeTiming();
    }
}
// Median of 5 runs on a loaded 2-core machine, wall / CPU: 315 / 157 ms while a port change
// rebuilt a whole header, 236 / 198 ms once it changes only the groups concerned (the open path
// itself is unchanged; the machine is noisy). Median of 3, measured side by side under load:
// 359 / 214 ms before, 271 / 152 ms with the ports read in lists by direction and type (each
// lookup by name searched the whole graph) and unchanged files left unwritten. On a quiet
// machine, 151 / 128 ms before the next round; then 134 / 113 ms (median of 3) with the old
// layout, the view file and the new layout each read once, label lengths measured once per text
// and the connections (a lookup by name for every input) read on a thread of their own while the
// headers are built.
BENCHMARK(BM_OpenGraphToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DiagonalCommit64(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    TRouter& r = *w.W->Router();
    // out_1 of app0..app63 onto in_1 of app63..app0: 64 ports on either side.
    std::vector<std::pair<THdrNode*, THdrNode*>> line;
    for (int c = 0; c < 64; ++c)
        line.emplace_back(Port(w.Dest(), w.Ifc().DestId(QStringLiteral("app%1:in_1").arg(63 - c))),
                          Port(w.Src(), w.Ifc().SourceId(QStringLiteral("app%1:out_1").arg(c))));
    for (auto _ : State) {
        const int before = env.Other->Reports;
        r.NewRouteAction();
        r.SetRouteMode(rmSet);
        for (const auto& [d, s] : line)
            r.SetRoute(d, s);
        r.SetRouteMode(rmNone);
        while (env.Other->Reports < before + 64) {
        }
        State.PauseTiming();
        r.UndoRouteAction();
        Spin([&] { return env.Other->Reports >= before + 128; });
        State.ResumeTiming();
    }
}
BENCHMARK(BM_DiagonalCommit64)->Unit(benchmark::kMillisecond)->Iterations(10);

// Notes when a widget paints, on the clock the test clients note the server's reports on.
class TPaintClock : public QObject {
public:
    int64_t PaintedNs = 0;
    bool eventFilter(QObject* W, QEvent* E) override {
        if (E->type() == QEvent::Paint && PaintedNs == 0)
            PaintedNs = std::chrono::steady_clock::now().time_since_epoch().count();
        return QObject::eventFilter(W, E);
    }
};

// Until the router has the connection; counter "program_ms": the program's share, from the
// server's report of the connection (as another client heard it) to the grid's repaint.
void BM_OutsideChangeShown(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    const QString src = QStringLiteral("app5:out_3"), dst = QStringLiteral("app40:in_7");
    const int16_t srcId = w.Ifc().SourceId(src);
    const int slot = Port(w.Dest(), w.Ifc().DestId(dst))->Data.Chn.IntNr;
    TRouter& r = *w.W->Router();
    std::vector<double> share;
    for (auto _ : State) {
        TPaintClock paint;
        w.W->Matrix()->installEventFilter(&paint);
        const int reports = env.Other->Reports;
        env.Other->Connect(src, dst);
        Spin([&] { return r.GetRoute(static_cast<int16_t>(slot)) == srcId; });
        State.PauseTiming();
        Spin([&] { return paint.PaintedNs != 0 && env.Other->Reports > reports; });
        w.W->Matrix()->removeEventFilter(&paint);
        share.push_back(static_cast<double>(paint.PaintedNs - env.Other->LastReportNs) / 1e6);
        env.Other->Disconnect(src, dst);
        Spin([&] { return r.GetRoute(static_cast<int16_t>(slot)) != srcId; });
        State.ResumeTiming();
    }
    std::sort(share.begin(), share.end());
    State.counters["program_ms"] = share.empty() ? 0 : share[share.size() / 2];
}
BENCHMARK(BM_OutsideChangeShown)->Unit(benchmark::kMillisecond)->Iterations(20);

bool HasGroup(const TBaseHeader& Hdr, const QString& Caption) {
    for (const THdrNode* s : Hdr.Node()->Subs())
        if (s->Data.Chn.Name == Caption) return true;
    return false;
}

// Waits until the window's grid shows the source port and its client's group (or neither) and
// is painted.
void WaitForGrid(TOpenWindow& W, const QString& Name, bool bShown) {
    const QString client = Name.section(QLatin1Char(':'), 0, 0);
    Spin([&] {
        TMatrix* m = W.W->Matrix();
        const int16_t id = W.Ifc().SourceId(Name);
        return m && (id >= 0) == bShown && (!bShown || Port(W.Src(), id)) &&
               HasGroup(W.Src(), client) == bShown && HasGroup(W.Dest(), client) == bShown;
    });
    TPaintProbe probe;
    W.W->Matrix()->installEventFilter(&probe);
    W.W->Matrix()->update();
    Spin([&] { return probe.bPainted; });
    W.W->Matrix()->removeEventFilter(&probe);
    // Painted means placed under the labels: a grid still to be re-placed is a fault.
    if (W.W->Matrix()->SyncGeometry()) std::abort();
}

// The grid's latency is timed from the moment the client's start (or end) returned: until then
// this thread was busy in the library and the program could not have heard of it. Counter
// "with_client_ms" adds that time.
void BM_ClientArrives(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    const QString port = QStringLiteral("zz_new:o");
    double withClient = 0;
    for (auto _ : State) {
        QElapsedTimer all;
        all.start();
        auto c = std::make_unique<TJackClient>(env.Srv->Name(), QStringLiteral("zz_new"), QStringList{"o"},
                                               QStringList{"i"});
        QElapsedTimer t;
        t.start();
        WaitForGrid(w, port, true);
        State.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        withClient += static_cast<double>(all.nsecsElapsed()) / 1e6;
        c.reset();
        WaitForGrid(w, port, false);
        // A client arriving on the heels of another change is shown later on purpose.
        Idle(TRtgIfcGraph::ArrivalsFollowMs + 20);
    }
    State.counters["with_client_ms"] = withClient / static_cast<double>(State.iterations());
}
// Median of 5 runs, wall / CPU: 342 / 186 ms rebuilding a whole header and reading the layout
// file back, 60 / 33 ms with only the client's groups built and the layout kept in memory (both
// with the client's start). Median of 3, measured side by side under load, from the start's
// return: 78 ms before (114 ms with the start), 30 ms (57 ms) with captions measured once, the
// IDs written only when they change, the generated layout written without a sync and the port
// reports taken together over 3 ms instead of 8.
BENCHMARK(BM_ClientArrives)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ClientLeaves(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    const QString port = QStringLiteral("zz_new:o");
    double withClient = 0;
    for (auto _ : State) {
        auto c = std::make_unique<TJackClient>(env.Srv->Name(), QStringLiteral("zz_new"), QStringList{"o"},
                                               QStringList{"i"});
        WaitForGrid(w, port, true);
        QElapsedTimer all;
        all.start();
        c.reset();
        QElapsedTimer t;
        t.start();
        WaitForGrid(w, port, false);
        State.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        withClient += static_cast<double>(all.nsecsElapsed()) / 1e6;
    }
    State.counters["with_client_ms"] = withClient / static_cast<double>(State.iterations());
}
// Median of 5 runs, wall / CPU: 329 / 192 ms before, 104 / 40 ms with only the client's groups
// taken out (both with the client's end). Median of 3 side by side, from the end's return: 73 ms
// before (91 ms with the end), 24 ms (39 ms) after the same changes.
BENCHMARK(BM_ClientLeaves)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A 2-port client (jack_metro's one output and the program's own handling of it) starting and
// ending ten times a second for ten seconds beside the 1600-port graph: the CPU time the program
// spends on it. Each client is waited for until the server shows its port (and then until it is
// gone), so that every one of the hundred counts; counter "active" tells how many came up. The
// graph's 65 clients live in this process too and are woken by every client that comes and goes,
// so only the program's threads are counted: the main thread, less its share in the same storm
// run without the window ("harness_s"), and the threads the window started.
struct TStorm {
    double MainSeconds = 0;    // this thread
    double ThreadsSeconds = 0; // the threads named
    int Active = 0;
};

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

QSet<QString> Threads() {
    const QStringList tids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {tids.begin(), tids.end()};
}

// User and system time of other threads of this process, from /proc (in clock ticks).
// User and system time of a process or thread from its stat file under /proc, in seconds.
double StatSeconds(const QString& StatFile) {
    QFile f(StatFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ThreadsSeconds(const QSet<QString>& Tids) {
    double s = 0;
    for (const QString& tid : Tids)
        s += StatSeconds(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    return s;
}

// This process's environment for the storm's clients, pointed at the server.
class TSpawnEnv {
public:
    explicit TSpawnEnv(const QString& Server) {
        for (char** e = environ; *e; ++e)
            fStrings.emplace_back(*e);
        if (!Server.isEmpty()) fStrings.push_back("JACK_DEFAULT_SERVER=" + Server.toUtf8());
        for (QByteArray& e : fStrings)
            fPtrs.push_back(e.data());
        fPtrs.push_back(nullptr);
    }
    char** Get() { return fPtrs.data(); }

private:
    std::vector<QByteArray> fStrings;
    std::vector<char*> fPtrs;
};

bool StormPort(jack_client_t* Probe) {
    return jack_port_by_name(Probe, "storm:120_bpm") != nullptr;
}

// The storm's clients are started and ended from a thread of their own: a fork of this process
// (its JACK clients lock their memory) costs more than what is measured, and is no part of it.
TStorm Storm(const QString& Server, jack_client_t* Probe, const QSet<QString>& Tids) {
    TSpawnEnv envp(Server);

    TStorm storm;
    const double main0 = ThreadSeconds(), threads0 = ThreadsSeconds(Tids);
    std::atomic<bool> done{false};
    std::thread runner([&] {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point t0 = Clock::now();
        const auto until = [&](int Ms) { std::this_thread::sleep_until(t0 + std::chrono::milliseconds(Ms)); };
        const auto before = [&](int Ms) { return Clock::now() < t0 + std::chrono::milliseconds(Ms); };
        char metro[] = "jack_metro", b[] = "-b", bpm[] = "120", n[] = "-n", name[] = "storm";
        char* argv[] = {metro, b, bpm, n, name, nullptr};
        for (int i = 0; i < 100; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, "jack_metro", nullptr, nullptr, argv, envp.Get()) != 0) continue;
            while (!StormPort(Probe) && before(i * 100 + 70))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            storm.Active += StormPort(Probe) ? 1 : 0;
            until(i * 100 + 50);
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            while (StormPort(Probe) && before((i + 1) * 100))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            until((i + 1) * 100);
        }
        done = true;
    });
    while (!done)
        Idle(50);
    runner.join();
    Idle(300); // the last reports
    storm.MainSeconds = ThreadSeconds() - main0;
    storm.ThreadsSeconds = ThreadsSeconds(Tids) - threads0;
    return storm;
}

void BM_ChurnStormCpu(benchmark::State& State) {
    App();
    TGraphEnv env;
    const QString server = env.Srv->OnPipeWire() ? QString() : env.Srv->Name();
    const TStorm harness = Storm(server, env.Other->Handle(), {});
    const QSet<QString> before = Threads();
    TOpenWindow w;
    const QSet<QString> program = Threads() - before;
    for (auto _ : State) {
        const TStorm total = Storm(server, env.Other->Handle(), program);
        State.counters["harness_s"] = harness.MainSeconds;
        State.counters["main_s"] = total.MainSeconds;
        State.counters["threads_s"] = total.ThreadsSeconds;
        State.counters["cpu_s"] = total.MainSeconds - harness.MainSeconds + total.ThreadsSeconds;
        // Of 100 each: a storm whose clients did not come up measures nothing.
        State.counters["active"] = total.Active;
        State.counters["harness_active"] = harness.Active;
    }
}
// cpu_s, median of 5 runs: 5.5 s with only the client's groups changing, when the figure still
// held the wait of this benchmark (the event loop spun) and the graph's clients. A quicker update
// is made for more of the storm's reports (a slow one had the client gone again before it ran),
// so the total does not fall with it. Counted as now, median of 3 side by side: 0.94 s before
// and 0.95 s after the changes above (single runs 0.3 to 1.2 s; harness_s 0.7 s): how many of
// the storm's clients leave inside one update decides it more than the update's cost.
// Counted as now (the program's threads only, every client seen active), the same code: 0.5 to
// 1.6 s, each update of the window 4 to 6 ms. With a client that arrives amid others coming and
// going shown 150 ms after it came (so that one living 50 ms never shows) and the model arranged
// once per change instead of once per report: 0.07 s in three of four runs, 0.15 s in the fourth.
BENCHMARK(BM_ChurnStormCpu)->Unit(benchmark::kSecond)->Iterations(1);

// The storm as a user's machine pays for it: the program in a process of its own over the
// 1600-port graph of another process, each storm client (jack_metro) a process too, started ten
// times a second for ten seconds and living Lives ms. Counted is the program's whole process,
// every thread, from /proc; "per_client_ms" divides it by the clients that came up ("active").
// The wall time from a client's arrival to the repainted, aligned grid is BM_ClientArrives'.
double ProcessSeconds(qint64 Pid) {
    return StatSeconds(QStringLiteral("/proc/%1/stat").arg(Pid));
}

void BM_StormWholeProcess(benchmark::State& State) {
    App();
    const int life = static_cast<int>(State.range(0));
    TGraphServer srv;
    const QString server = srv.OnPipeWire() ? QString() : srv.Name();
    QProcess graph;
    graph.start(QStringLiteral(TARVO_GRAPH_CLIENTS),
                {server.isEmpty() ? QStringLiteral("-") : server, QStringLiteral("app"), QStringLiteral("64"),
                 QStringLiteral("13"), QStringLiteral("12")});
    if (!graph.waitForReadyRead(30000)) {
        State.SkipWithError("the graph's clients did not come up");
        return;
    }
    const TJackClient probe(server, QStringLiteral("zz_probe"), {}, {});

    QTemporaryDir home, start;
    QFile::copy(QStringLiteral(TARVO_ARCHIVE), QDir(start.path()).filePath(QStringLiteral("QxRtgCfg.zip")));
    QProcess prog;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("HOME"), home.path());
    // A runtime folder of its own: its single-instance lock meets no other instance's. PipeWire's
    // socket stays where it is.
    if (pe.contains(QStringLiteral("XDG_RUNTIME_DIR")) &&
        !pe.contains(QStringLiteral("PIPEWIRE_RUNTIME_DIR")))
        pe.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), pe.value(QStringLiteral("XDG_RUNTIME_DIR")));
    pe.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    prog.setProcessEnvironment(pe);
    prog.setWorkingDirectory(start.path());
    prog.start(QStringLiteral(TARVO_PROGRAM), {QStringLiteral("1: Tarvo"), srv.DeviceParam()});
    prog.waitForStarted(10000);
    const QString layout =
        QDir(home.path()).filePath(QStringLiteral("QUORIX/Tarvo Routing Matrix/matrix_graph~.wcf"));
    QElapsedTimer up;
    up.start();
    const auto opened = [&] {
        QFile f(layout);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("app63:");
    };
    while (!opened() && up.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000)); // opened and painted
    const qint64 pid = prog.processId();
    if (prog.state() != QProcess::Running || !opened()) {
        State.SkipWithError(("the program did not open the graph: " + QFile::encodeName(layout) +
                             (QFileInfo::exists(layout) ? " holds no app63" : " missing") +
                             prog.readAllStandardError())
                                .constData());
        return;
    }

    TSpawnEnv envp(server);

    for (auto _ : State) {
        const double idle0 = ProcessSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double idle = (ProcessSeconds(pid) - idle0) / 2;
        const double cpu0 = ProcessSeconds(pid);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point t0 = Clock::now();
        struct TLiving {
            pid_t Pid;
            Clock::time_point Ends;
            std::string Port;
        };
        std::vector<TLiving> living;
        int active = 0;
        for (int i = 0; i < 100 || !living.empty();) {
            const Clock::time_point now = Clock::now();
            if (i < 100 && now >= t0 + std::chrono::milliseconds(100 * i)) {
                const std::string name = "storm" + std::to_string(i);
                std::string n = name;
                char metro[] = "jack_metro", b[] = "-b", bpm[] = "120", nf[] = "-n";
                char* argv[] = {metro, b, bpm, nf, n.data(), nullptr};
                pid_t p = 0;
                if (posix_spawnp(&p, "jack_metro", nullptr, nullptr, argv, envp.Get()) == 0)
                    living.push_back({p, now + std::chrono::milliseconds(life), name + ":120_bpm"});
                ++i;
            }
            for (auto it = living.begin(); it != living.end();) {
                if (!it->Port.empty() && jack_port_by_name(probe.Handle(), it->Port.c_str())) {
                    ++active;
                    it->Port.clear();
                }
                if (Clock::now() < it->Ends) {
                    ++it;
                    continue;
                }
                ::kill(it->Pid, SIGKILL);
                waitpid(it->Pid, nullptr, 0);
                it = living.erase(it);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the last reports
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = ProcessSeconds(pid) - cpu0;
        State.counters["cpu_s"] = cpu;
        State.counters["idle_share_s"] = idle * took;
        State.counters["active"] = active;
        State.counters["per_client_ms"] = active > 0 ? (cpu - idle * took) * 1000 / active : 0;
    }
    prog.terminate();
    if (!prog.waitForFinished(10000)) prog.kill();
    graph.closeWriteChannel();
    if (!graph.waitForFinished(10000)) graph.kill();
}
// First figures (jackd, a loaded machine): 0.58 s for lives of 0.1 s (58 of 100 clients came
// up), 0.70 s for lives of 1 s (27 came up), with clients never shown costing nothing.
BENCHMARK(BM_StormWholeProcess)->Arg(100)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

// Keep Connections holds 500 connections, 64 of them to a 64-port client that then restarts: the
// time from its ports' arrival (its start returned) until the server has reported all 64 made
// again. Beside it 8 clients of 64 ports, where the other 436 connections lie. Counters:
// "made_ms" until the last connect call returned, "from_start_ms" from the client's start to the
// last report, "direct_64_ms" the server's floor (a plain client making the 64 at once).
void BM_KeptClientReturns(benchmark::State& State) {
    App();
    TGraphEnv env(8, 32, 32);
    TOpenWindow w;
    const auto back = [&] {
        return std::make_unique<TJackClient>(env.Srv->Name(), QStringLiteral("zz_back"),
                                             Numbered(QStringLiteral("out_"), 32),
                                             Numbered(QStringLiteral("in_"), 32));
    };
    auto client = back();
    int made = 0;
    for (int i = 1; i <= 32; ++i) {
        const int c = (i - 1) % 8;
        made += env.Other->Connect(QStringLiteral("zz_back:out_%1").arg(i),
                                   QStringLiteral("app%1:in_%2").arg(c).arg(i));
        made += env.Other->Connect(QStringLiteral("app%1:out_%2").arg(c).arg(i),
                                   QStringLiteral("zz_back:in_%1").arg(i));
    }
    for (int c = 0; c < 8 && made < 500; ++c)
        for (int k = 1; k <= 32 && made < 500; ++k)
            for (const int to : {k, k % 32 + 1})
                if (made < 500)
                    made += env.Other->Connect(QStringLiteral("app%1:out_%2").arg(c).arg(k),
                                               QStringLiteral("app%1:in_%2").arg((c + 1) % 8).arg(to));
    const auto connections = [&] {
        int n = 0;
        for (const auto& feeds : w.Ifc().Model().Feeds())
            n += static_cast<int>(feeds.size());
        return n;
    };
    Spin([&] { return connections() == 500; });
    TKeepConnections& keep = *w.W->KeepConnections();
    keep.TurnOn(true);
    if (keep.Keeper().Size() != 500) State.SkipWithError("not all 500 connections held");
    const auto now = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    double fromStart = 0, restored = 0;
    for (auto _ : State) {
        const int gone = env.Other->Reports;
        client.reset();
        Spin([&] {
            return env.Other->Reports >= gone + 64 &&
                   !w.Ifc().Model().HasPort(QStringLiteral("zz_back:in_1"));
        });
        Spin([] { return false; }, 20);
        const int before = env.Other->Reports;
        const int64_t start = now();
        client = back();
        const int64_t arrived = now();
        if (!Spin([&] { return env.Other->Reports >= before + 64; })) State.SkipWithError("not all restored");
        State.SetIterationTime(static_cast<double>(env.Other->LastReportNs - arrived) / 1e9);
        fromStart += static_cast<double>(env.Other->LastReportNs - start) / 1e6;
        restored += static_cast<double>(keep.LastRestoredNs() - arrived) / 1e6;
    }
    State.counters["from_start_ms"] = fromStart / static_cast<double>(State.iterations());
    State.counters["made_ms"] = restored / static_cast<double>(State.iterations());
    // The server's own floor: the same 64 connections made by a plain client, one after another.
    keep.TurnOn(false);
    std::vector<std::pair<QString, QString>> links;
    for (const auto& [dst, feeds] : w.Ifc().Model().Feeds().asKeyValueRange())
        for (const QString& src : feeds)
            if (src.startsWith(QLatin1String("zz_back:")) || dst.startsWith(QLatin1String("zz_back:")))
                links.emplace_back(src, dst);
    for (const auto& [src, dst] : links)
        env.Other->Disconnect(src, dst);
    Spin([] { return false; }, 100);
    const int before = env.Other->Reports;
    const int64_t start = now();
    for (const auto& [src, dst] : links)
        env.Other->Connect(src, dst);
    Spin([&] { return env.Other->Reports >= before + static_cast<int>(links.size()); });
    State.counters["direct_64_ms"] = static_cast<double>(env.Other->LastReportNs - start) / 1e6;
}
BENCHMARK(BM_KeptClientReturns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
// Median of 5 runs on jackd (dummy), two cores under a load of 2: 42.6 ms (37-47 ms), the plain
// client's 64 in 51 ms (35-69 ms) beside it: the restore runs at the server's own pace.

} // namespace
