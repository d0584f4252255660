// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphCommandLine.h"

#include "GraphArgs.h"
#include "InstanceChannel.h"
#include "SingleInstance.h"
#include "SnapshotFiles.h"
#include "WorkFolder.h"
#include "config/CfgHdl.h"
#include "config/SafeFile.h"
#include "device/JackDriver.h"
#include "device/PortRegistry.h"
#include "device/RtgIfc.h"
#include "device/RtgIfc_graph.h"
#include "routing/GraphApply.h"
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

TFeedMap FeedsOf(const TJackDriver& Driver) {
    TFeedMap feeds;
    for (const auto& [src, dst] : Driver.Connections())
        feeds[dst].insert(src);
    return feeds;
}

// A port of another type than the file names counts as absent: the server would refuse it.
QSet<QString> PortsOf(const TJackDriver& Driver, TPortType Type) {
    QSet<QString> ports;
    for (const TGraphPortInfo& p : Driver.Ports())
        if (p.Type == Type) ports.insert(p.Name);
    return ports;
}

// A file of the emulated device's form names channel IDs: the IDs the window gave the graph's
// ports (kept in the user folder) name them.
TGraphRouting FromSlotFile(const QString& File, QStringList& Unknown) {
    const std::unique_ptr<TConfig> store = TConfig::CreateRO(File, TRouter::RoutingSection, nullptr);
    if (!store->Document().SectionExists(TRouter::RoutingSection))
        throw Exception(QStringLiteral("\"%1\" holds no routing data.").arg(QDir::toNativeSeparators(File)));
    TPortRegistry ids;
    ids.Load(QDir(DefaultUserPath()).filePath(TRtgIfcGraph::RegistryFileName));
    QStringList lines;
    store->ReadEntries(lines);
    TGraphRouting r;
    for (const QString& line : lines) {
        const QString k = line.section(QLatin1Char('='), 0, 0).trimmed();
        int32_t dest = -1, src = -1;
        if (!TryStrToInt(k, dest) || dest < 0 || dest > MaxChnId) continue;
        const bool hasSrc = TryStrToInt(store->ReadString(k, QString()), src) && src >= 0 && src <= MaxChnId;
        const QString d = ids.Port(TPortRegistry::psDest, static_cast<int16_t>(dest));
        const QString s = hasSrc ? ids.Port(TPortRegistry::psSrc, static_cast<int16_t>(src)) : QString();
        if (d.isEmpty() || (hasSrc && s.isEmpty())) {
            if (hasSrc)
                Unknown << QStringLiteral("channel ID %1 (destination) or %2 (source)").arg(dest).arg(src);
            continue;
        }
        r.Inputs.push_back({d, s.isEmpty() ? QStringList() : QStringList{s}});
    }
    return r;
}

// A file of that name first; otherwise the snapshot of that name, when there is one.
QString RoutingFile(const QString& Name) {
    if (QFileInfo::exists(Name)) return Name;
    const QString snapshot = SnapshotFiles::FileOf(DefaultUserPath(), Name);
    return !snapshot.isEmpty() && QFileInfo::exists(snapshot) ? snapshot : Name;
}

TGraphRouting ReadRouting(const QString& Name, QStringList& Unknown) {
    const QString File = RoutingFile(Name);
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(File), f.errorString()));
    const QByteArray bytes = f.readAll();
    if (!TGraphRouting::Recognise(bytes)) return FromSlotFile(File, Unknown);
    QString refusal;
    TGraphRouting r = TGraphRouting::Parse(bytes, &refusal);
    if (!refusal.isEmpty())
        throw Exception(QStringLiteral("\"%1\", %2.").arg(QDir::toNativeSeparators(File), refusal));
    return r;
}

class TApplyRun {
public:
    TApplyRun(TJackDriver& Driver, TGraphRouting Routing) : fDriver(Driver), fRouting(std::move(Routing)) {}

    // One attempt at everything the file asks; true when nothing is left to do.
    bool Pass() {
        const TFeedMap feeds = FeedsOf(fDriver);
        fPlan = TGraphApplyPlan::Make(fRouting.OfType(false), PortsOf(fDriver, ptAudio), feeds);
        const TGraphApplyPlan midi =
            TGraphApplyPlan::Make(fRouting.OfType(true), PortsOf(fDriver, ptMidi), feeds);
        fPlan.Connect.insert(fPlan.Connect.end(), midi.Connect.begin(), midi.Connect.end());
        fPlan.Disconnect.insert(fPlan.Disconnect.end(), midi.Disconnect.begin(), midi.Disconnect.end());
        for (const QString& p : midi.Absent)
            if (!fPlan.Absent.contains(p)) fPlan.Absent << p;
        fPlan.Skipped += midi.Skipped;
        fRefused.clear();
        for (const auto& [src, dst] : fPlan.Disconnect)
            if (fDriver.Disconnect(src, dst) != 0 && fDriver.IsConnected(src, dst))
                fRefused << QStringLiteral("%1 from %2 not disconnected").arg(src, dst);
        // A client that has not yet activated refuses connections to its ports: tried again.
        for (const auto& [src, dst] : fPlan.Connect)
            if (const int rc = fDriver.Connect(src, dst); rc != 0 && rc != EEXIST)
                fRefused << QStringLiteral("%1 to %2 not connected").arg(src, dst);
        return fPlan.Absent.isEmpty() && fRefused.isEmpty();
    }
    const TGraphApplyPlan& Plan() const { return fPlan; }
    const QStringList& Refused() const { return fRefused; }

private:
    TJackDriver& fDriver;
    TGraphRouting fRouting;
    TGraphApplyPlan fPlan;
    QStringList fRefused;
};

// Pass makes what it can each time ports arrive (and while Retry, told how long ago ports last
// arrived, -1 for never, says it is worth another go), until everything is made, the time is up or
// the server stops (Lost). True when everything was made.
bool WaitAndApply(TJackDriver& driver, const std::function<bool()>& Pass,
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
    driver.SetOnEvents([&](const std::vector<TGraphEvent>& Events) {
        bool ports = false;
        for (const TGraphEvent& e : Events) {
            if (e.Kind == TGraphEvent::geLost) {
                lost = true;
                loop.quit();
                return;
            }
            ports = ports || e.Kind == TGraphEvent::geAdded || e.Kind == TGraphEvent::geRenamed;
        }
        if (!ports) return;
        sincePorts.start();
        again();
    });
    deadline.start(static_cast<int>(WaitSec * 1000));
    retry.start();
    loop.exec();
    driver.SetOnEvents(nullptr);
    return done;
}

// An open window on the same server makes the routing itself: applied behind its back, Keep
// Connections would take it for another program's. Nothing when no such window answers.
std::optional<QJsonObject> AskWindow(const QString& Server, const TGraphRouting& Routing) {
    namespace IR = InstanceRequest;
    const TSingleInstance lock;
    if (!lock.HeldElsewhere()) return std::nullopt;
    const QJsonObject request{{IR::Kind, IR::Apply},
                              {IR::Server, TJackDriver::ServerLabel(Server)},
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
        TJackDriver driver(CliClientName, Server);
        QString why;
        bool lost = false;
        if (driver.Open(why)) {
            WaitAndApply(
                driver,
                [&] {
                    // A window that went away in between leaves the rest to the next run.
                    if (std::optional<QJsonObject> a = AskWindow(Server, Routing)) Answer = *a;
                    return code() != TGraphCommandLine::exAbsent;
                },
                // The window may see the ports a little after this client does.
                [](qint64 Since) { return Since >= 0 && Since < WindowFollowMs; }, A.WaitSec, lost);
            if (lost) driver.Close(true);
        }
        if (lost) {
            Err += QStringLiteral("%1: JACK server \"%2\" stopped.\n")
                       .arg(Program, TJackDriver::ServerLabel(Server));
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
    TJackDriver driver(CliClientName, Server);
    QString why;
    if (!driver.Open(why)) {
        Err += QStringLiteral("%1: JACK server \"%2\" %3.\n")
                   .arg(Program, TJackDriver::ServerLabel(Server), why);
        return TGraphCommandLine::exError;
    }
    TApplyRun run(driver, std::move(routing));
    bool done = run.Pass();
    bool lost = false;
    if (!done && A.WaitSec > 0)
        done = WaitAndApply(
            driver, [&] { return run.Pass(); }, [&](qint64) { return !run.Refused().isEmpty(); }, A.WaitSec,
            lost);
    if (lost) {
        driver.Close(true);
        Err += QStringLiteral("%1: JACK server \"%2\" stopped.\n")
                   .arg(Program, TJackDriver::ServerLabel(Server));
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
    TJackDriver driver(CliClientName, Server);
    QString why;
    if (!driver.Open(why)) {
        Err += QStringLiteral("%1: JACK server \"%2\" %3.\n")
                   .arg(Program, TJackDriver::ServerLabel(Server), why);
        return TGraphCommandLine::exError;
    }
    QStringList inputs;
    QSet<QString> midi;
    for (const TGraphPortInfo& p : driver.Ports()) {
        if (p.bOutput || p.Type == ptOther) continue;
        inputs << p.Name;
        if (p.Type == ptMidi) midi.insert(p.Name);
    }
    const TGraphRouting routing = GraphRoutingOf(inputs, FeedsOf(driver), midi);
    driver.Close(false);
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
