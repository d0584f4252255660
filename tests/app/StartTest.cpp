// SPDX-License-Identifier: GPL-3.0-or-later
// Program start: the exception routes, the single-instance lock and the start-up sequence.
#include "AppTestUtil.h"

#include "app/Application.h"
#include "app/Program.h"
#include "app/QxRtgFmxExcpt.h"
#include "app/SingleInstance.h"
#include "app/frm_Main.h"
#include "device/RtgIfc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Its handler runs Throw when a QEvent::User arrives, so the exception starts inside Qt's event
// delivery and has to pass through the application's notify. Other events go straight to QObject.
class TThrowingObject : public QObject {
public:
    // Must be set before a User event is sent: calling an empty std::function throws
    // std::bad_function_call instead of the intended exception.
    std::function<void()> Throw;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) Throw();
        return QObject::event(e);
    }
};

// The handler gets the exception by reference, so the message is copied out here to be compared
// after the handler has returned.
struct TRecordedException {
    QObject* Sender = nullptr;
    QString Message;
};

class StartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three layouts have no groups. The readme is there for the test that looks for its
        // content in the user folder.
        MakeZip(Env.ArchivePath(), {{QStringLiteral("readme.txt"), "defaults"},
                                    {QStringLiteral("matrix_48k~.wcf"), MiniLayout({}, {})},
                                    {QStringLiteral("matrix_96k~.wcf"), MiniLayout({}, {})},
                                    {QStringLiteral("matrix_192k~.wcf"), MiniLayout({}, {})}});
    }
    // Arguments and exception handler belong to the whole process and would otherwise carry over
    // into the next test.
    void TearDown() override {
        TProgram::SetArguments({});
        TApplication::Instance()->SetOnException(nullptr);
    }
    // Puts the program name in front, so that A's first entry becomes Param(1) and its second
    // Param(2).
    static void Args(const QStringList& A) {
        TProgram::SetArguments(QStringList{QStringLiteral("prog")} + A);
    }

    TTestEnv Env;
    TFakeDialogs Dlg;
};

} // namespace

TEST(ApplicationTest, NotifyHandsEveryExceptionToTheHandlerInstalledAtThatMoment) {
    TApplication* app = TApplication::Instance();
    ASSERT_NE(app, nullptr);
    std::vector<TRecordedException> first, second;
    TThrowingObject obj;

    app->SetOnException([&](QObject* S, const Exception& E) { first.push_back({S, E.Message()}); });
    obj.Throw = [] { throw EConvertError(QStringLiteral("bad number")); };
    QEvent ev(QEvent::User);
    // An event whose handler threw counts as not handled, hence false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&obj, &ev));

    // Swapped between two events: the counts below, one for the first handler and two for the
    // second, show that the handler is looked up at each exception.
    app->SetOnException([&](QObject* S, const Exception& E) { second.push_back({S, E.Message()}); });
    obj.Throw = [] { throw std::runtime_error("plain std"); };
    QCoreApplication::sendEvent(&obj, &ev);
    // An int carries no text, so the handler receives the fixed message "Unknown exception.".
    obj.Throw = [] { throw 42; };
    QCoreApplication::sendEvent(&obj, &ev);

    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Sender, &obj);
    EXPECT_EQ(first[0].Message, QStringLiteral("bad number"));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].Message, QStringLiteral("plain std"));
    EXPECT_EQ(second[1].Message, QStringLiteral("Unknown exception."));

    // A failing handler and no handler at all are absorbed as well.
    app->SetOnException([](QObject*, const Exception&) { throw std::runtime_error("handler broke"); });
    // Throw still holds the lambda that throws 42, so here the handler throws while that exception
    // is being dealt with.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&obj, &ev));
    app->SetOnException(nullptr);
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&obj, &ev));
}

TEST(QxRtgFmxExcptTest, ShowsTheMessageUnchangedInAMessageBox) {
    TFakeDialogs dlg;
    // The quotes and the %s would come out changed if the text were escaped or used as a format
    // string.
    QxRtgFmxExcpt->OnException(nullptr, Exception(QStringLiteral("PrepareWorkPath FAILED. x \"y\" %s")));
    EXPECT_EQ(dlg.Messages, QStringList{QStringLiteral("PrepareWorkPath FAILED. x \"y\" %s")});
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    // Held by pointer so that its life, and with it the lock, can end in the middle of the test.
    auto first = std::make_unique<TSingleInstance>(dir.path());
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->FileName().endsWith(QStringLiteral("7C41D0B3-2E95-4F1A-9B6C-E83A51F0D247.lock")));
    TSingleInstance second(dir.path());
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.Held());
    first.reset();
    // The same object that was refused before: a failed Acquire does not stop it from trying
    // again.
    EXPECT_TRUE(second.Acquire());
}

TEST(SingleInstanceTest, ALaterStartWakesTheHolderEveryTime) {
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    ASSERT_TRUE(first.Acquire());
    int woken = 0;
    first.Listen([&] { ++woken; });
    // Two rounds, because a listener that worked only once would pass the first and fail the
    // second.
    for (int n = 1; n <= 2; ++n) {
        TSingleInstance later(dir.path());
        ASSERT_FALSE(later.Acquire());
        later.Wake();
        // Waiting this way keeps the event loop running, which a plain sleep would not do.
        EXPECT_TRUE(QTest::qWaitFor([&] { return woken == n; }, 5000)) << n;
    }
    // No holder listening: the wake is a no-op, and nothing is created.
    QTemporaryDir other;
    TSingleInstance lone(other.path());
    lone.Wake();
    EXPECT_FALSE(QFile::exists(lone.WakeFileName()));
}

TEST(SingleInstanceTest, LockOfAProcessThatNoLongerRunsIsTakenOver) {
    QTemporaryDir dir, model;
    QProcess p;
    p.start(QStringLiteral("true"), {});
    ASSERT_TRUE(p.waitForStarted());
    // Read while QProcess still knows the process; processId() gives 0 once it has finished.
    const qint64 deadPid = p.processId();
    ASSERT_TRUE(p.waitForFinished());
    // A lock file as this program writes it, with the PID of a process that has ended.
    QByteArray content;
    {
        // Made in a folder of its own and released at the end of the block; only the content is
        // carried over to the other folder.
        TSingleInstance real(model.path());
        ASSERT_TRUE(real.Acquire());
        content = ReadFile(real.FileName());
    }
    // The PID is the first line. Everything from the first newline on is kept, so "4711\nrest"
    // with a dead PID of 9000 becomes "9000\nrest".
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    TSingleInstance guard(dir.path());
    WriteFile(guard.FileName(), content);
    EXPECT_TRUE(guard.Acquire());
}

TEST_F(StartTest, ParametersGiveCaptionDeviceAndClockMode) {
    // Only %20 turns into a blank: "x%2y%41%20" gives "x%2y%41 ". A lone "/Emu:96000" is the
    // device name, so the clock mode stays at cm48; a rate of 44100 gives cm48 too.
    struct TCase {
        QStringList Args;
        QString Caption;
        TClockMode CM;
    } cases[] = {
        {{}, QStringLiteral("Routing Matrix 1: Tarvo"), cm48},
        {{QStringLiteral("2:%20Studio")}, QStringLiteral("Routing Matrix 2: Studio"), cm48},
        {{QStringLiteral("/Emu:96000")}, QStringLiteral("Routing Matrix /Emu:96000"), cm48},
        {{QStringLiteral("%20a%20%20b%20"), QStringLiteral("/Emu:96000")},
         QStringLiteral("Routing Matrix  a  b "),
         cm96},
        {{QStringLiteral("x%2y%41%20"), QStringLiteral("Dev:192000")},
         QStringLiteral("Routing Matrix x%2y%41 "),
         cm192},
        {{QStringLiteral("x"), QStringLiteral("/Emu:44100")}, QStringLiteral("Routing Matrix x"), cm48},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
        Args(c.Args);
        TfrmMain frm;
        frm.FormCreate();
        EXPECT_EQ(frm.windowTitle(), c.Caption);
        EXPECT_EQ(frm.ClockMode(), c.CM);
        ASSERT_NE(frm.RoutingInterface(), nullptr);
        EXPECT_TRUE(frm.RoutingInterface()->bActive());
    }
}

TEST_F(StartTest, BadParametersAndFailuresRaiseTheMessageThatEndsTheProgram) {
    const QString paramMsg = QStringLiteral(
        "TRtgIfcEmu: Parameter 2 required format: \"/Emu:<Samplerate(Hz)>\" containing a valid samplerate.");
    struct TCase {
        // 210001 is well formed but one above the maximum, so it gets past the format check and
        // fails the range check with a message of its own.
        QString Rate;
        QString Message;
    } cases[] = {
        {QStringLiteral("/Emu:4x"), paramMsg},
        {QStringLiteral("48000"), paramMsg},
        {QStringLiteral("/Emu:"), paramMsg},
        {QStringLiteral("/Emu:210001"),
         QStringLiteral("TRtgIfc.SetSampleRate: Samplerate 210001 Hz is out of range. Maximum: 210000 Hz.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rate.toStdString());
        Args({QStringLiteral("x"), c.Rate});
        TfrmMain frm;
        try {
            // Called directly and not from an event, so the exception reaches this catch and not
            // the application's handler.
            frm.FormCreate();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), c.Message);
        }
    }
}

TEST_F(StartTest, MissingArchiveEndsTheStartWithPrepareWorkPathFailed) {
    QFile::remove(Env.ArchivePath());
    TfrmMain frm;
    try {
        frm.FormCreate();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("PrepareWorkPath FAILED. "))) << E.what();
        EXPECT_TRUE(E.Message().contains(QStringLiteral("QxRtgCfg.zip"))) << E.what();
    }
}

TEST_F(StartTest, WhileRunningExceptionsGoToTheStatusLineAndTheWindowGoesOn) {
    auto frm = std::make_unique<TfrmMain>();
    frm->FormCreate();
    TThrowingObject obj;
    obj.Throw = [] { throw Exception(QStringLiteral("command failed")); };
    QEvent ev(QEvent::User);
    QCoreApplication::sendEvent(&obj, &ev);
    EXPECT_EQ(frm->CurrentStatusType(), stError);
    // Only the beginning is compared, because the status line appends its hint about clicking to
    // an error.
    EXPECT_TRUE(frm->StatusText().startsWith(QStringLiteral("Error: command failed.")))
        << frm->StatusText().toStdString();
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    // Once the window is gone, its handler is too.
    frm.reset();
    // An empty handler converts to false. One left behind would still refer to the destroyed
    // window.
    EXPECT_FALSE(TApplication::Instance()->OnException());
}

TEST_F(StartTest, UserFolderIsCreatedUnderTheProfileFolder) {
    TfrmMain frm;
    frm.FormCreate();
    EXPECT_EQ(frm.UserFolder(), Env.UserPath());
    EXPECT_EQ(frm.WorkFolder(), Env.UserPath());
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("readme.txt"))), QByteArray("defaults"));
}

TEST(ProgramTest, SecondStartEndsAtOnceAndSilentlyWhileTheFirstRuns) {
    TTestEnv env;
    MakeZip(env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), MiniLayout({}, {})}});
    // Starts from this process's environment, so that the child sees the same XDG_RUNTIME_DIR from
    // which the lock's path is built below.
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto start = [&](QProcess& p) {
        p.setProcessEnvironment(pe);
        p.setWorkingDirectory(env.StartDir());
        p.start(QStringLiteral(TARVO_PROGRAM), {});
        return p.waitForStarted();
    };
    QProcess first;
    ASSERT_TRUE(start(first));
    // The first instance holds the lock once its lock file exists.
    const QString lock = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                             .filePath(QStringLiteral("7C41D0B3-2E95-4F1A-9B6C-E83A51F0D247.lock"));
    // Polls for at most 200 x 50 ms = 10 s. Without the wait the second process could take the
    // lock first.
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    QProcess second;
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    // Ended and waited for here, while the folders of env still exist.
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

TEST(Program, ParamDefaultsAndPositions) {
    // Missing positions are filled one by one: the first two have defaults, the third is empty.
    TProgram::SetArguments({"prog"});
    EXPECT_EQ(TProgram::Param(1), "1: Tarvo");
    EXPECT_EQ(TProgram::Param(2), "/Emu:48000");
    EXPECT_EQ(TProgram::Param(3), "");
    TProgram::SetArguments({"prog", "/Emu:96000"});
    EXPECT_EQ(TProgram::Param(1), "/Emu:96000"); // a lone rate is the device name
    EXPECT_EQ(TProgram::Param(2), "/Emu:48000");
    TProgram::SetArguments({});
}

// "/Jack" counts only when it stands alone or a colon follows, the rest being the server's name;
// "/Jackson" is therefore no graph device.
TEST(Program, DeviceChoiceFromParameterTwo) {
    const struct {
        const char* param;
        bool graph;
        const char* server;
    } cases[] = {
        {"/Emu:96000", false, ""}, {"/Jack", true, ""},  {"/Jack:studio", true, "studio"},
        {"/Jackson", false, ""},   {"bogus", false, ""},
    };
    for (const auto& c : cases) {
        TProgram::SetArguments({"prog", "1: Tarvo", c.param});
        const TDeviceChoice d = TProgram::DeviceChoice();
        EXPECT_EQ(d.bGraph, c.graph) << c.param;
        EXPECT_EQ(d.Server, QString(c.server)) << c.param;
        // Without a graph the parameter is handed on unchanged, even "bogus": the choice does not
        // check the rate, and a bad one fails later, in FormCreate.
        if (!c.graph) {
            EXPECT_EQ(d.RateParam, QString(c.param)) << c.param;
        }
    }
    TProgram::SetArguments({});
}
