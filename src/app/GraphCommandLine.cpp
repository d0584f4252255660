// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphCommandLine.h"

#include "GraphArgs.h"
#include "InstanceChannel.h"
#include "SingleInstance.h"
#include "SnapshotFiles.h"
#include "WorkFolder.h"
#include "config/CfgHdl.h"
#include "config/SafeFile.h"
#include "device/PortRegistry.h"
#include "device/RtgIfc.h"
#include "device/RtgIfc_graph.h"
#include "routing/GraphApply.h"
#include "routing/GraphRoutingService.h"
#include "routing/Router.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

const QString Program = QStringLiteral("tarvo-routing-matrix");
// A client of its own name, so that a window open beside it keeps its own.
const QString CliClientName = QStringLiteral("tarvo-routing-matrix");
constexpr int RetryMs = 50;
// An open window answers at once; a window that hangs must not hold a log-in script for long.
constexpr int WindowAnswerMs = 10000;
constexpr qint64 WindowFollowMs = 1000;

// The server named by the device parameter; a lone "/Jack..." is taken as meant.
std::optional<QString> ServerOf(const QStringList& Positional) {
    QString param;
    if (Positional.size() == 2)
        param = Positional[1];
    else if (Positional.size() == 1 && Positional[0].startsWith(QLatin1String("/Jack")))
        param = Positional[0];
    const TDeviceChoice c = TDeviceChoice::FromParam(param);
    if (!c.bGraph) return std::nullopt;
    return c.Server;
}

// A file of that name first; otherwise the snapshot of that name, when there is one.
QString RoutingFile(const QString& Name) {
    if (QFileInfo::exists(Name)) return Name;
    const QString snapshot = SnapshotFiles::FileOf(DefaultUserPath(), Name);
    return !snapshot.isEmpty() && QFileInfo::exists(snapshot) ? snapshot : Name;
}

TGraphRouting ReadRouting(const QString& Name, QStringList& Unknown) {
    // The IDs the window gave the graph's ports name them in a file of channel IDs.
    TPortRegistry ids;
    ids.Load(QDir(DefaultUserPath()).filePath(TRtgIfcGraph::RegistryFileName));
    return TGraphRoutingService::Read(RoutingFile(Name), ids, Unknown);
}

// The graph as the command line sees it: a device of its own, under a client name of its own, that
// keeps no port IDs. Nothing when the server is not there.
std::unique_ptr<TRtgIfcGraph> OpenGraph(const QString& Server, QString& Err) {
    auto graph = TRtgIfcGraph::Create(Program, 0, Server, CliClientName);
    graph->Init({}, {}, {});
    if (graph->bActive()) return graph;
    Err += QStringLiteral("%1: %2 %3.\n").arg(Program, graph->ServerTitle(), graph->Refusal());
    return nullptr;
}

class TApplyRun {
public:
    TApplyRun(TRtgIfcGraph& Graph, TGraphRouting Routing) : fGraph(Graph), fRouting(std::move(Routing)) {}

    // One attempt at everything the file asks; true when nothing is left to do.
    bool Pass() {
        fMade = TGraphRoutingService(fGraph).Make(fRouting, std::nullopt);
        return fMade.Plan.Absent.isEmpty() && fMade.Refused.isEmpty();
    }
    const TGraphApplyPlan& Plan() const { return fMade.Plan; }
    const QStringList& Refused() const { return fMade.Refused; }

private:
    TRtgIfcGraph& fGraph;
    TGraphRouting fRouting;
    TGraphRoutingService::TMade fMade;
};

// Pass makes what it can each time ports arrive (and while Retry, told how long ago ports last
// arrived, -1 for never, says it is worth another go), until everything is made, the time is up or
// the server stops (Lost). True when everything was made.
bool WaitAndApply(TRtgIfcGraph& Graph, const std::function<bool()>& Pass,
                  const std::function<bool(qint64 SincePortsMs)>& Retry, double WaitSec, bool& lost) {
    bool done = false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer retry;
    retry.setInterval(RetryMs);
    const auto again = [&] {
        if (Pass()) {
            done = true;
            loop.quit();
        }
    };
    QElapsedTimer sincePorts;
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        if (Retry(sincePorts.isValid() ? sincePorts.elapsed() : -1)) again();
    });
    Graph.SetOnDeviceUnAvailable([&](TRtgIfc*) {
        lost = true;
        loop.quit();
    });
    Graph.SetOnPortsChanged([&](TRtgIfc*) {
        sincePorts.start();
        again();
    });
    deadline.start(static_cast<int>(WaitSec * 1000));
    retry.start();
    loop.exec();
    Graph.SetOnDeviceUnAvailable({});
    Graph.SetOnPortsChanged({});
    return done;
}

// An open window on the same server makes the routing itself: applied behind its back, Keep
// Connections would take it for another program's. Nothing when no such window answers.
std::optional<QJsonObject> AskWindow(const QString& Server, const TGraphRouting& Routing) {
    namespace IR = InstanceRequest;
    const TSingleInstance lock;
    if (!lock.HeldElsewhere()) return std::nullopt;
    const QJsonObject request{{IR::Kind, IR::Apply},
                              {IR::Server, TDeviceChoice{true, Server}.ServerLabel()},
                              {IR::Routing, QString::fromUtf8(Routing.Text())}};
    std::optional<QJsonObject> answer = TInstanceChannel(lock.FileName()).Ask(request, WindowAnswerMs);
    if (!answer || !answer->value(IR::Taken).toBool()) return std::nullopt;
    return answer;
}

// The window's answer, and with --wait, its answers as the absent ports appear: the window makes
// the file again each time, as one more step of its own.
int ThroughWindow(const QString& Server, const TGraphArgs& A, const TGraphRouting& Routing,
                  QJsonObject Answer, const QStringList& Unknown, QString& Err) {
    namespace IR = InstanceRequest;
    const auto code = [&] { return Answer.value(IR::Code).toInt(TGraphCommandLine::exError); };
    if (code() == TGraphCommandLine::exAbsent && A.WaitSec > 0) {
        bool lost = false;
        QString stopped;
        if (const std::unique_ptr<TRtgIfcGraph> graph = OpenGraph(Server, Err)) {
            WaitAndApply(
                *graph,
                [&] {
                    // A window that went away in between leaves the rest to the next run.
                    if (std::optional<QJsonObject> a = AskWindow(Server, Routing)) Answer = *a;
                    return code() != TGraphCommandLine::exAbsent;
                },
                // The window may see the ports a little after this client does.
                [](qint64 Since) { return Since >= 0 && Since < WindowFollowMs; }, A.WaitSec, lost);
            stopped = graph->ServerTitle();
        } else {
            return TGraphCommandLine::exError;
        }
        if (lost) {
            Err += QStringLiteral("%1: %2 stopped.\n").arg(Program, stopped);
            return TGraphCommandLine::exError;
        }
    }
    for (const QString& u : Unknown)
        Err += QStringLiteral("%1: unknown %2\n").arg(Program, u);
    if (const QString m = Answer.value(IR::Message).toString(); !m.isEmpty())
        Err += QStringLiteral("%1: %2\n").arg(Program, m);
    for (const QJsonValue p : Answer.value(IR::Absent).toArray())
        Err += QStringLiteral("%1: absent port: %2\n").arg(Program, p.toString());
    if (code() == TGraphCommandLine::exDone && !Unknown.isEmpty()) return TGraphCommandLine::exAbsent;
    return code();
}

int Apply(const QString& Server, const TGraphArgs& A, QString& Err) {
    QStringList unknown;
    TGraphRouting routing;
    try {
        routing = ReadRouting(A.Apply, unknown);
    } catch (const Exception& E) {
        Err += QStringLiteral("%1: %2\n").arg(Program, E.Message());
        return TGraphCommandLine::exError;
    }
    if (std::optional<QJsonObject> answer = AskWindow(Server, routing))
        return ThroughWindow(Server, A, routing, *answer, unknown, Err);
    const std::unique_ptr<TRtgIfcGraph> graph = OpenGraph(Server, Err);
    if (!graph) return TGraphCommandLine::exError;
    TApplyRun run(*graph, std::move(routing));
    bool done = run.Pass();
    bool lost = false;
    if (!done && A.WaitSec > 0)
        done = WaitAndApply(
            *graph, [&] { return run.Pass(); }, [&](qint64) { return !run.Refused().isEmpty(); }, A.WaitSec,
            lost);
    if (lost) {
        Err += QStringLiteral("%1: %2 stopped.\n").arg(Program, graph->ServerTitle());
        return TGraphCommandLine::exError;
    }
    for (const QString& u : std::as_const(unknown))
        Err += QStringLiteral("%1: unknown %2\n").arg(Program, u);
    for (const QString& r : run.Refused())
        Err += QStringLiteral("%1: refused: %2\n").arg(Program, r);
    for (const QString& p : run.Plan().Absent)
        Err += QStringLiteral("%1: absent port: %2\n").arg(Program, p);
    if (!run.Refused().isEmpty()) return TGraphCommandLine::exError;
    return done && unknown.isEmpty() ? TGraphCommandLine::exDone : TGraphCommandLine::exAbsent;
}

int Save(const QString& Server, const TGraphArgs& A, QString& Err) {
    TGraphRouting routing;
    {
        const std::unique_ptr<TRtgIfcGraph> graph = OpenGraph(Server, Err);
        if (!graph) return TGraphCommandLine::exError;
        routing = TGraphRoutingService(*graph).Whole();
    }
    try {
        WriteFileAtomic(A.Save, routing.Text());
    } catch (const Exception& E) {
        Err += QStringLiteral("%1: %2\n").arg(Program, E.Message());
        return TGraphCommandLine::exError;
    }
    return TGraphCommandLine::exDone;
}

} // namespace

bool TGraphCommandLine::Wanted(const QStringList& Args) {
    return WantsCommandLine(Args);
}

QString TGraphCommandLine::Usage() {
    return QStringLiteral(
        "Usage: tarvo-routing-matrix [DEVICE [/Emu:RATE | /Jack[:SERVER]]]\n"
        "       tarvo-routing-matrix DEVICE /Jack[:SERVER] --apply FILE|SNAPSHOT [--wait SECONDS]\n"
        "       tarvo-routing-matrix DEVICE /Jack[:SERVER] --save FILE\n"
        "       tarvo-routing-matrix --help\n"
        "\n"
        "Without options, opens the routing matrix of DEVICE (default \"1: Tarvo\"; %20 stands\n"
        "for a blank): the emulated device at RATE Hz (default /Emu:48000), or the audio graph of\n"
        "the default JACK server (/Jack) or of a named one (/Jack:SERVER).\n"
        "\n"
        "  --apply FILE     make each input FILE names exactly as saved, as \"Load Routing ...\"\n"
        "                   does, and end; no window opens\n"
        "  --apply SNAPSHOT the snapshot of that name, when no file has it\n"
        "  --wait SECONDS   with --apply: wait up to SECONDS for absent ports to appear (default 0)\n"
        "  --save FILE      write the graph's connections to FILE and end\n"
        "  --help           show this text\n"
        "\n"
        "Exit status of --apply and --save: 0 everything made, 1 some ports absent (named on\n"
        "standard error), 2 an error (no server, a file not read or written, a refused connection).\n");
}

int TGraphCommandLine::Run(const QStringList& Args, QString& Out, QString& Err) {
    TGraphArgs a;
    try {
        a = ParseGraphArgs(Args);
    } catch (const EUsage& E) {
        Err += E.bUsage ? QStringLiteral("%1: %2\n\n").arg(Program, E.Text) + Usage()
                        : QStringLiteral("%1: %2\nTry \"%1 --help\".\n").arg(Program, E.Text);
        return exError;
    }
    if (a.bHelp) {
        Out += Usage();
        return exDone;
    }
    const std::optional<QString> server = ServerOf(a.Positional);
    if (!server) {
        Err +=
            QStringLiteral("%1: --apply and --save route the audio graph: give /Jack or /Jack:SERVER as the "
                           "second parameter.\n")
                .arg(Program);
        return exError;
    }
    return a.Apply.isEmpty() ? Save(*server, a, Err) : Apply(*server, a, Err);
}

int TGraphCommandLine::Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The refusals are reported here, once, in the form of this command.
    QLoggingCategory::setFilterRules(QStringLiteral("tarvo.jack.warning=false"));
    QString out, err;
    const int rc = Run(QCoreApplication::arguments().mid(1), out, err);
    std::fputs(out.toLocal8Bit().constData(), stdout);
    std::fputs(err.toLocal8Bit().constData(), stderr);
    return rc;
}
