// SPDX-License-Identifier: GPL-3.0-or-later
// Routing from the command line: the real program applies and saves the graph's routing without
// a window, beside a running instance, and says by its exit code and on standard error what it
// could not do.

#include "GraphFixture.h"

#include "app/InstanceChannel.h"
#include "app/KeepConnections.h"
#include "app/SingleInstance.h"
#include "app/StatusLine.h"
#include "routing/GraphRouting.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

namespace {

struct TRun {
    int Code = -1;
    QString Out;
    QString Err;
};

// The program with no display at all: a window could not open.
QProcessEnvironment Headless() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return e;
}

// DefaultServer: what JACK_DEFAULT_SERVER names, when anything.
void StartProgram(QProcess& P, const QStringList& Args, const QString& DefaultServer = QString()) {
    QProcessEnvironment e = Headless();
    if (!DefaultServer.isEmpty()) e.insert(QStringLiteral("JACK_DEFAULT_SERVER"), DefaultServer);
    P.setProcessEnvironment(e);
    P.start(QStringLiteral(TARVO_PROGRAM), Args);
}

TRun Finish(QProcess& P, int Ms = 15000) {
    TRun r;
    if (P.state() != QProcess::NotRunning && !P.waitForFinished(Ms)) {
        P.kill();
        P.waitForFinished();
        return r;
    }
    r.Code = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(P.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(P.readAllStandardError());
    return r;
}

// Finish for a program that talks to the window of this process: its events go on meanwhile.
TRun FinishBesideWindow(QProcess& P, int Ms = 15000) {
    if (!QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, Ms)) return Finish(P, 0);
    return Finish(P);
}

TRun RunProgram(const QStringList& Args, const QString& DefaultServer = QString()) {
    QProcess p;
    StartProgram(p, Args, DefaultServer);
    return Finish(p);
}

} // namespace

class CommandLineTest : public GraphTest {
protected:
    QString File(const QString& Name) const { return QDir(Env.StartDir()).filePath(Name); }
    QStringList Args(const QStringList& Options) const {
        return QStringList{QStringLiteral("1: Studio"), Srv.DeviceParam()} + Options;
    }
};

TEST_F(CommandLineTest, SaveThenApplyBringsTheRoutingBackExactlyBesideARunningInstance) {
    // A window holds the single-instance lock: routing from the command line runs all the same.
    TSingleInstance running;
    ASSERT_TRUE(running.Acquire());
    ASSERT_TRUE(Src->Connect(Out(1), In(1)));
    ASSERT_TRUE(Src->Connect(Out(2), In(1)));
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    const QString file = File(QStringLiteral("studio.rtg"));
    TRun r = RunProgram(Args({QStringLiteral("--save"), file}));
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const TGraphRouting saved = TGraphRouting::Parse(ReadFile(file));
    const auto sourcesOf = [&](const QString& In) {
        for (const auto& i : saved.Inputs)
            if (i.Name == In) return i.Sources;
        return QStringList{QStringLiteral("<not listed>")};
    };
    EXPECT_EQ(sourcesOf(In(1)), (QStringList{Out(1), Out(2)}));
    EXPECT_EQ(sourcesOf(In(2)), QStringList{Out(3)});
    EXPECT_EQ(sourcesOf(In(4)), QStringList()); // inputs without a connection are listed too

    // Others change the graph; applying the file makes each input it names exactly as saved.
    ASSERT_TRUE(Src->Disconnect(Out(1), In(1)));
    ASSERT_TRUE(Src->Disconnect(Out(3), In(2)));
    ASSERT_TRUE(Src->Connect(Out(4), In(1)));
    ASSERT_TRUE(Src->Connect(Out(4), In(4)));
    r = RunProgram(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Err, QString());
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(3)}));
    EXPECT_TRUE(Fed(In(4), QStringList()));
}

TEST_F(CommandLineTest, AbsentPortsAreNamedAndTheRestIsMade) {
    const QString file = File(QStringLiteral("absent.rtg"));
    TGraphRouting r;
    r.Inputs = {{In(1), {Out(1), QStringLiteral("late:out_1")}},
                {QStringLiteral("gone:in_1"), {Out(2)}},
                {QStringLiteral("gone:in_2"), {}}};
    WriteFile(file, r.Text());
    const TRun run = RunProgram(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("absent port: late:out_1"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("absent port: gone:in_1"))) << run.Err.toStdString();
    // An absent input that is to stay unconnected is as the file wants it.
    EXPECT_FALSE(run.Err.contains(QStringLiteral("gone:in_2")));
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
}

TEST_F(CommandLineTest, AFileOfTheEmulatedDevicesFormNamesPortsByTheWindowsChannelIds) {
    // The window gives the ports their IDs and keeps them in the user folder.
    Start();
    const int16_t in2 = Ifc().DestId(In(2)), out3 = Ifc().SourceId(Out(3)), in1 = Ifc().DestId(In(1));
    ASSERT_GE(in2, 0);
    ASSERT_GE(out3, 0);
    Close();
    ASSERT_TRUE(Src->Connect(Out(1), In(1)));
    const QString file = File(QStringLiteral("slots.rtg"));
    WriteFile(file, QStringLiteral("[Tarvo Routing Matrix Data]\r\n%1=%2\r\n%3=2047\r\n")
                        .arg(in2)
                        .arg(out3)
                        .arg(in1)
                        .toUtf8());
    const TRun r = RunProgram(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(Fed(In(2), QStringList{Out(3)}));
    EXPECT_TRUE(Fed(In(1), QStringList())); // no source: the input is emptied
}

TEST_F(CommandLineTest, WaitMakesTheConnectionsOfAClientThatStartsLater) {
    const QString file = File(QStringLiteral("late.rtg"));
    TGraphRouting r;
    r.Inputs = {{In(3), {QStringLiteral("late:out_1")}}, {In(4), {QStringLiteral("late:out_2")}}};
    WriteFile(file, r.Text());
    QProcess p;
    QElapsedTimer t;
    t.start();
    StartProgram(p, Args({QStringLiteral("--apply"), file, QStringLiteral("--wait"), QStringLiteral("10")}));
    ASSERT_TRUE(p.waitForStarted(5000));
    QTest::qWait(500);
    EXPECT_EQ(p.state(), QProcess::Running);
    TJackClient late(Srv.Name(), QStringLiteral("late"), Numbered(QStringLiteral("out_"), 2), {});
    const TRun run = Finish(p);
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_LT(t.elapsed(), 8000); // it ends once everything is made, not at the deadline
    EXPECT_TRUE(Fed(In(3), QStringList{QStringLiteral("late:out_1")}));
    EXPECT_TRUE(Fed(In(4), QStringList{QStringLiteral("late:out_2")}));

    // A client that never comes: the wait ends at its deadline, and the port is named.
    t.restart();
    r.Inputs = {{In(1), {QStringLiteral("never:out_1")}}};
    WriteFile(file, r.Text());
    const TRun never =
        RunProgram(Args({QStringLiteral("--apply"), file, QStringLiteral("--wait"), QStringLiteral("0.5")}));
    EXPECT_EQ(never.Code, 1);
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_TRUE(never.Err.contains(QStringLiteral("absent port: never:out_1")));
}

TEST_F(CommandLineTest, ErrorsEndWithCodeTwoAndHelpPrintsTheUsage) {
    const QString good = File(QStringLiteral("good.rtg"));
    WriteFile(good, TGraphRouting{}.Text());
    const QString text = File(QStringLiteral("text.rtg"));
    WriteFile(text, "no routing here\n");
    const QString notes = File(QStringLiteral("notes.rtg"));
    WriteFile(notes, "# nothing but a comment\n\n");
    struct TCase {
        const char* What;
        QStringList Args;
        int Code;
        QString ErrHas;
        QString DefaultServer = QString();
    };
    const QString missing = File(QStringLiteral("missing.rtg"));
    std::vector<TCase> cases = {
        {"unreadable file", Args({QStringLiteral("--apply"), missing}), 2,
         QStringLiteral("Cannot open file")},
        {"not a routing file", Args({QStringLiteral("--apply"), text}), 2,
         QStringLiteral("line 1: \"no routing here\" is no port name (client:port).")},
        {"comments alone", Args({QStringLiteral("--apply"), notes}), 2,
         QStringLiteral("holds no routing data")},
        {"emulated device",
         {QStringLiteral("1: Studio"), QStringLiteral("/Emu:48000"), QStringLiteral("--apply"), good},
         2,
         QStringLiteral("/Jack")},
        {"wait without a number", Args({QStringLiteral("--apply"), good, QStringLiteral("--wait")}), 2,
         QStringLiteral("--wait needs a value")},
        {"save into a missing folder",
         Args({QStringLiteral("--save"), File(QStringLiteral("no/such/dir.rtg"))}), 2,
         QStringLiteral("Cannot create file")},
        {"help", {QStringLiteral("--help")}, 0, QString()},
    };
    // PipeWire's library finds its server whatever name it is given.
    if (!Srv.OnPipeWire()) {
        const QString none = QStringLiteral("tarvo-none-%1").arg(getpid());
        cases.push_back(
            {"no server",
             {QStringLiteral("1: Studio"), QStringLiteral("/Jack:") + none, QStringLiteral("--apply"), good},
             2,
             QStringLiteral("not running")});
        // The default server is the one the environment names.
        cases.push_back(
            {"no default server",
             {QStringLiteral("1: Studio"), QStringLiteral("/Jack"), QStringLiteral("--save"), good},
             2,
             QStringLiteral("JACK server \"%1\" not running").arg(none),
             none});
    }
    for (const TCase& c : cases) {
        const TRun r = RunProgram(c.Args, c.DefaultServer);
        EXPECT_EQ(r.Code, c.Code) << c.What << ": " << r.Err.toStdString();
        if (!c.ErrHas.isEmpty()) {
            EXPECT_TRUE(r.Err.contains(c.ErrHas)) << c.What << ": " << r.Err.toStdString();
        }
        if (c.Code == 0) {
            EXPECT_TRUE(r.Out.startsWith(QStringLiteral("Usage: tarvo-routing-matrix"))) << c.What;
        }
    }
}

// A file names audio and MIDI ports each under its type: --save writes both, --apply makes both,
// and a port of the other type than the file names counts as absent.
TEST_F(CommandLineTest, SaveAndApplyCoverMidiPortsBesideAudioOnes) {
    const QString seqOut = QStringLiteral("seq:midi_out"), synthIn = QStringLiteral("synth:midi_in");
    TJackClient seq(Srv.Name(), QStringLiteral("seq"), {}, {}, false, {QStringLiteral("midi_out")});
    TJackClient synth(Srv.Name(), QStringLiteral("synth"), {}, {}, false, {}, {QStringLiteral("midi_in")});
    // Made by the later client: PipeWire shows a client the ports of one that came after it only
    // some rounds later.
    ASSERT_TRUE(synth.Connect(seqOut, synthIn));
    ASSERT_TRUE(Src->Connect(Out(1), In(1)));
    const QString file = File(QStringLiteral("both.rtg"));
    TRun r = RunProgram(Args({QStringLiteral("--save"), file}));
    ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
    const TGraphRouting saved = TGraphRouting::Parse(ReadFile(file));
    EXPECT_TRUE(
        std::ranges::count(saved.OfType(true).Inputs, TGraphRouting::TInput{synthIn, {seqOut}, true}) == 1)
        << ReadFile(file).toStdString();
    EXPECT_TRUE(
        std::ranges::count(saved.OfType(false).Inputs, TGraphRouting::TInput{In(1), {Out(1)}, false}) == 1);

    ASSERT_TRUE(seq.Disconnect(seqOut, synthIn));
    ASSERT_TRUE(Src->Disconnect(Out(1), In(1)));
    r = RunProgram(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    EXPECT_TRUE(WaitFor([&] { return synth.Connections(synthIn) == QStringList{seqOut}; }, 1000));

    TGraphRouting wrong;
    wrong.Inputs = {{In(2), {seqOut}, true}};
    WriteFile(file, wrong.Text());
    r = RunProgram(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(r.Code, 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("absent port: ") + In(2))) << r.Err.toStdString();
}

// An option the program does not know ends it with the usage, wherever it stands, and opens no
// window (there is no display for one: the start would fail otherwise).
TEST_F(CommandLineTest, AnUnknownOptionEndsWithTheUsage) {
    const QString good = File(QStringLiteral("good.rtg"));
    WriteFile(good, TGraphRouting{}.Text());
    const QStringList lines[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("1: Studio"), QStringLiteral("/Emu:48000"), QStringLiteral("--bogus")},
        Args({QStringLiteral("--apply"), good, QStringLiteral("--bogus")}),
        Args({QStringLiteral("--bogus"), QStringLiteral("--save"), good}),
    };
    for (const QStringList& args : lines) {
        const TRun r = RunProgram(args);
        EXPECT_EQ(r.Code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith(QStringLiteral("tarvo-routing-matrix: unknown option \"--bogus\".\n")))
            << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("\nUsage: tarvo-routing-matrix"))) << r.Err.toStdString();
        EXPECT_EQ(r.Out, QString());
    }
    EXPECT_EQ(ReadFile(good), TGraphRouting{}.Text());
}

// A file written by hand (no title, tabs and blanks, comments) is applied; one with a stray line
// is refused by its line's number and changes nothing, from the command line and in the window.
TEST_F(CommandLineTest, HandWrittenFilesAreAppliedAndAStrayLineChangesNothing) {
    const QString hand = File(QStringLiteral("hand.rtg"));
    WriteFile(hand, "# my studio\n\n" + In(1).toUtf8() + "\n\t" + Out(1).toUtf8() + "\n    " +
                        Out(2).toUtf8() + "\n  # the second pair\n" + In(2).toUtf8() + "\n \t" +
                        Out(3).toUtf8() + "\n");
    TRun r = RunProgram(Args({QStringLiteral("--apply"), hand}));
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Err, QString());
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(3)}));

    const QString stray = File(QStringLiteral("stray.rtg"));
    WriteFile(stray, "# my studio\n" + In(3).toUtf8() + "\n\t" + Out(4).toUtf8() + "\n" + In(1).toUtf8() +
                         "\nthis line is no port\n");
    const QString refusal =
        QStringLiteral("\"%1\", line 5: \"this line is no port\" is no port name (client:port).")
            .arg(QDir::toNativeSeparators(stray));
    r = RunProgram(Args({QStringLiteral("--apply"), stray}));
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err, QStringLiteral("tarvo-routing-matrix: ") + refusal + QLatin1Char('\n'));
    QTest::qWait(100);
    EXPECT_TRUE(Fed(In(3), QStringList()));
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));

    Start();
    Dlg.Answers << stray;
    W->actLoadRtg->trigger();
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Error: ") + refusal + QStringLiteral(" (Click to remove message)"));
    QTest::qWait(100);
    EXPECT_TRUE(Fed(In(3), QStringList()));
    EXPECT_EQ(R().GraphUnReDo().Count(), 0);

    // A route to an absent port is told as one.
    QTest::mouseClick(W->StatusLine().Label(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    WriteFile(stray, In(3).toUtf8() + "\n\t" + Out(4).toUtf8() + "\n\tgone:out_1\n");
    Dlg.Answers << stray;
    W->actLoadRtg->trigger();
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Routing loaded; 1 route skipped because its ports are absent."));
    EXPECT_TRUE(Fed(In(3), QStringList{Out(4)}));
}

// The window of this process as a running instance: it holds the lock and answers later starts,
// as the program's own start sets it up.
class WindowRequestTest : public CommandLineTest {
protected:
    void Listen() {
        ASSERT_TRUE(Lock.Acquire());
        ASSERT_TRUE(Channel.Listen([this](const QJsonObject& R) { return W->AnswerRequest(R); }));
    }
    TRun Run(const QStringList& Args, const QProcessEnvironment& Env = Headless()) {
        QProcess p;
        p.setProcessEnvironment(Env);
        p.start(QStringLiteral(TARVO_PROGRAM), Args);
        return FinishBesideWindow(p);
    }
    TKeepConnections& Keep() const { return *W->KeepConnections(); }
    TSingleInstance Lock;
    TInstanceChannel Channel{Lock.FileName()};
};

// Applied behind the back of a keeping, exclusive window, the connections would be taken away
// at once: the window makes them itself, as one step of the user's, and answers for them.
TEST_F(WindowRequestTest, ApplyBesideAKeepingExclusiveWindowStaysMade) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    Listen();
    Keep().actKeep->trigger();
    Keep().actExclusive->trigger();
    ASSERT_TRUE(Keep().Exclusive());
    const QString file = File(QStringLiteral("studio.rtg"));
    TGraphRouting r;
    r.Inputs = {{In(1), {Out(1), Out(2)}}, {In(2), {QStringLiteral("late:out_1")}}};
    WriteFile(file, r.Text());

    TRun run = Run(Args({QStringLiteral("--apply"), file}));
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(run.Err, QStringLiteral("tarvo-routing-matrix: absent port: late:out_1\n"));
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    QTest::qWait(300);
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    EXPECT_TRUE(Keep().Keeper().Holds(Out(2), In(1)));
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Routing loaded; 1 route skipped because its ports are absent."));
    // One step, undone as one.
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(1), QStringList()));

    // --wait: the window makes the rest once the late client is there.
    QProcess p;
    p.setProcessEnvironment(Headless());
    p.start(QStringLiteral(TARVO_PROGRAM),
            Args({QStringLiteral("--apply"), file, QStringLiteral("--wait"), QStringLiteral("10")}));
    ASSERT_TRUE(p.waitForStarted(5000));
    QTest::qWait(500);
    EXPECT_EQ(p.state(), QProcess::Running);
    TJackClient late(Srv.Name(), QStringLiteral("late"), Numbered(QStringLiteral("out_"), 1), {});
    run = FinishBesideWindow(p);
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(Fed(In(2), QStringList{QStringLiteral("late:out_1")}));
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    QTest::qWait(300);
    EXPECT_TRUE(Fed(In(2), QStringList{QStringLiteral("late:out_1")}));

    // A window of another server is none of this: the command line goes there itself (PipeWire's
    // library finds its server whatever name it is given).
    if (!Srv.OnPipeWire()) {
        const TRun other =
            Run({QStringLiteral("1: Studio"), QStringLiteral("/Jack:tarvo-none-%1").arg(getpid()),
                 QStringLiteral("--apply"), file});
        EXPECT_EQ(other.Code, 2);
        EXPECT_TRUE(other.Err.contains(QStringLiteral("not running"))) << other.Err.toStdString();
    }
}

// A second start is told which device the running instance shows, when it is another; one for
// the same device only brings the window to the front.
TEST_F(WindowRequestTest, ASecondStartForAnotherServerSaysWhichOneRuns) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    Listen();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    TRun run = Run({QStringLiteral("2:%20Studio"), QStringLiteral("/Jack:elsewhere")}, e);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, QStringLiteral("tarvo-routing-matrix: one instance runs already, for \"1: Tarvo\" %1; "
                                      "\"2: Studio\" /Jack:elsewhere is not opened.\n")
                           .arg(Srv.DeviceParam()));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Another start asked for \"2: Studio\" /Jack:elsewhere: one "
                                              "instance runs, for \"1: Tarvo\" %1.")
                                   .arg(Srv.DeviceParam()));

    W->StatusLine().tmStatusTimer();
    const QString before = W->StatusText();
    run = Run({QStringLiteral("1: Tarvo"), Srv.DeviceParam()}, e);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, QString());
    EXPECT_EQ(W->StatusText(), before);
}
