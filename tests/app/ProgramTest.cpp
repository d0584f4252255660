// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X server, driven by the keys and clicks a user would give: on a
// full disk (its user folder on a small tmpfs of the test's own), and with a layout that broke.
#include "AppTestUtil.h"

#include "app/frm_Main.h"
#include "tests/common/FullDisk.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString MainTitle = QStringLiteral("Routing Matrix 1: Tarvo");
const QStringList WorkFiles = {QStringLiteral("matrix_view.cfg"), QStringLiteral("matrix_lrtg~.rtg"),
                               QStringLiteral("matrix_lrtg_all~.rtg")};
const QByteArray OldBytes = "the user's file, as it was";

// The Down presses that reach the entry of the window's menu named Action once the menu opened:
// counted in a window of this build, whose menu is the program's. Every entry above it takes one
// (with a layout open all are enabled), a separator none.
int DownsTo(const QString& Action) {
    const TfrmMain window;
    int downs = 0;
    for (const QAction* a : window.findChild<QMenu*>(QStringLiteral("popMain"))->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        ++downs;
        if (a->objectName() == Action) return downs;
    }
    return 0;
}

// The program on a private X server.
class ProgramOnX : public ::testing::Test {
protected:
    void SetUp() override {
        MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), MiniLayout({}, {})}});
        Xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), Screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(Xvfb.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!Xvfb.canReadLine() && t.elapsed() < 10000)
            Xvfb.waitForReadyRead(100);
        ASSERT_TRUE(Xvfb.canReadLine()) << "Xvfb did not start";
        Display = QLatin1Char(':') + QString::fromLatin1(Xvfb.readLine()).trimmed();
    }
    void TearDown() override {
        if (Prog.state() != QProcess::NotRunning) {
            Prog.kill();
            Prog.waitForFinished(10000);
        }
        if (Xvfb.state() != QProcess::NotRunning) {
            Xvfb.terminate();
            Xvfb.waitForFinished(5000);
        }
    }

    QProcessEnvironment XEnv() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), Display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const QString& v : ExtraEnv)
            e.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        return e;
    }
    // A helper program on the X server; its output, or a null text when it failed.
    QString Run(const QString& Program, const QStringList& Args) const {
        QProcess p;
        p.setProcessEnvironment(XEnv());
        p.start(Program, Args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QStringLiteral(" ");
    }
    // The id of the viewable window with that title, or an empty text.
    QString Window(const QString& Title, int Seconds) const {
        return Run(QStringLiteral(TARVO_XWIN), {QStringLiteral("find"), Title, QString::number(Seconds)})
            .trimmed();
    }
    bool CloseWindow(const QString& Id) const {
        return !Run(QStringLiteral(TARVO_XWIN), {QStringLiteral("close"), Id}).isNull();
    }
    bool Xdo(const QStringList& Args) const { return !Run(QStringLiteral("xdotool"), Args).isNull(); }
    void Pause(int Ms) const { QThread::msleep(static_cast<unsigned long>(Ms)); }

    // Starts the program and waits for its window.
    QString StartProgram() {
        Prog.setProcessEnvironment(XEnv());
        Prog.setWorkingDirectory(Env.StartDir());
        Prog.start(QStringLiteral(TARVO_PROGRAM), {});
        if (!Prog.waitForStarted(10000)) return {};
        return Window(MainTitle, 60);
    }
    // Viewable windows with that title.
    int WindowCount(const QString& Title) const {
        const QString ids = Run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--name"), QLatin1Char('^') + Title + QLatin1Char('$')});
        return ids.isNull() ? 0 : static_cast<int>(ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }
    bool WaitForWindows(const QString& Title, int Count) const {
        QElapsedTimer t;
        t.start();
        while (WindowCount(Title) != Count) {
            if (t.elapsed() > 60000) return false;
            Pause(200);
        }
        return true;
    }
    // Answers the save dialog titled Title with File, and its question (titled alike) whether to
    // replace it.
    void SaveAs(const QString& Title, const QString& File) {
        ASSERT_TRUE(WaitForWindows(Title, 1)) << "no dialog " << Title.toStdString();
        Pause(300);
        ASSERT_TRUE(Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), File}));
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitForWindows(Title, 2)) << "no question whether to replace the file";
        Pause(300);
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("alt+y")}));
        ASSERT_TRUE(WaitForWindows(Title, 0)) << "the dialog is still open";
        // The file is written once the dialog is gone.
        Pause(1500);
    }
    // With TARVO_SHOT_DIR set, the screen as a user would see it, for a look by eye.
    void Shot(const QString& Name) const {
        const QString dir = qEnvironmentVariable("TARVO_SHOT_DIR");
        if (!dir.isEmpty())
            Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                           QDir(dir).filePath(Name + QStringLiteral(".png"))});
    }
    void ExpectNoTemporary() const {
        QStringList expected = QStringList{QStringLiteral(".filler")} + Kept;
        expected.sort();
        EXPECT_EQ(AllFiles(Env.UserPath()), expected);
    }

    TTestEnv Env;
    QProcess Xvfb, Prog;
    QString Display;
    QString Screen = QStringLiteral("1024x768x24");
    QStringList ExtraEnv; // NAME=VALUE for the program
    QStringList Kept;     // the files the user folder is to hold besides the filler
};

// The user folder on a small tmpfs of the test's own.
class ProgramFullDiskTest : public ProgramOnX {
protected:
    void SetUp() override {
        Disk = std::make_unique<TSmallDisk>(512 * 1024, Env.UserPath());
        if (!Disk->Mounted()) GTEST_SKIP() << Disk->Why().toStdString();
        ProgramOnX::SetUp();
    }
    void TearDown() override {
        ProgramOnX::TearDown();
        Disk.reset();
    }

    std::unique_ptr<TSmallDisk> Disk;
};

} // namespace

TEST_F(ProgramFullDiskTest, SaveRoutingOverAFileKeepsItAndTheProgramGoesOn) {
    const QString file = Env.UserFile(QStringLiteral("studio.rtg"));
    const QString main = StartProgram();
    ASSERT_FALSE(main.isEmpty());
    const auto save = [&] {
        ASSERT_TRUE(Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main}));
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        SaveAs(QStringLiteral("Save Routing"), file);
    };
    // The same steps with room on the disk write the file.
    WriteFile(file, OldBytes);
    save();
    const QByteArray saved = ReadFile(file);
    ASSERT_TRUE(saved.startsWith("[Tarvo Routing Matrix Data]")) << saved.toStdString();

    Kept = AllFiles(Env.UserPath());
    ASSERT_TRUE(Disk->Fill());
    save();
    Shot(QStringLiteral("save-routing-on-a-full-disk"));
    EXPECT_EQ(Prog.state(), QProcess::Running);
    EXPECT_EQ(ReadFile(file), saved);
    ExpectNoTemporary();
}

TEST_F(ProgramFullDiskTest, PictureExportsOverFilesKeepThem) {
    const QString main = StartProgram();
    ASSERT_FALSE(main.isEmpty());
    const QStringList files = {Env.UserFile(QStringLiteral("sheet.png")),
                               Env.UserFile(QStringLiteral("sheet.pdf"))};
    for (const QString& f : files)
        WriteFile(f, OldBytes);
    Kept = AllFiles(Env.UserPath());
    ASSERT_TRUE(Disk->Fill());
    QStringList keys = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")};
    const int downs = DownsTo(QStringLiteral("actExportPicture"));
    ASSERT_GT(downs, 0);
    for (int i = 0; i < downs; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");

    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        // The menu button in the window's corner, then "Export Picture ...".
        ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("20"),
                         QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")}));
        Pause(1500);
        ASSERT_TRUE(Xdo(keys));
        SaveAs(QStringLiteral("Export Picture"), f);
        EXPECT_EQ(Prog.state(), QProcess::Running);
        EXPECT_EQ(ReadFile(f), OldBytes);
    }
    ExpectNoTemporary();
}

// One close: the window goes, a message box names every file not written, and after it the
// program ends; the files an earlier close wrote stay whole.
TEST_F(ProgramFullDiskTest, ClosingEndsTheProgramAtTheFirstCloseAndNamesTheFiles) {
    QString main = StartProgram();
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(CloseWindow(main));
    ASSERT_TRUE(Prog.waitForFinished(30000));
    ASSERT_EQ(Prog.exitCode(), 0);
    QList<QByteArray> earlier;
    for (const QString& n : WorkFiles)
        earlier << ReadFile(Env.UserFile(n));

    main = StartProgram();
    ASSERT_FALSE(main.isEmpty());
    Kept = AllFiles(Env.UserPath());
    ASSERT_TRUE(Disk->Fill());
    ASSERT_TRUE(CloseWindow(main));
    const QString box = Window(QStringLiteral("Tarvo Routing Matrix"), 30);
    ASSERT_FALSE(box.isEmpty()) << "no message box";
    Shot(QStringLiteral("closing-on-a-full-disk"));
    EXPECT_TRUE(Window(MainTitle, 0).isEmpty()) << "the window is still there";
    ASSERT_TRUE(CloseWindow(box));
    ASSERT_TRUE(Prog.waitForFinished(30000)) << "a second close was needed";
    EXPECT_EQ(Prog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Prog.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(Prog.readAllStandardError());
    for (int i = 0; i < WorkFiles.size(); ++i) {
        SCOPED_TRACE(WorkFiles[i].toStdString());
        EXPECT_TRUE(err.contains(QStringLiteral("Cannot create file \"%1\". No space left on device")
                                     .arg(Env.UserFile(WorkFiles[i]))))
            << err.toStdString();
        EXPECT_EQ(ReadFile(Env.UserFile(WorkFiles[i])), earlier[i]);
    }
    ExpectNoTemporary();
}

// A layout of the user's that the view file remembers and that broke (a text file, a layout
// nested without end) no longer ends every start: the window opens on the working layout, the
// name is forgotten at the close, and the user's file stays as it was.
TEST_F(ProgramOnX, ARememberedLayoutThatBrokeGivesWayToTheWorkingLayout) {
    QByteArray deep = MiniLayout({}, {});
    QByteArray path = "Matrix\\Sources\\0";
    for (int d = 0; d < 2500; ++d) {
        path += "\\0";
        deep += "[" + path + "]\r\nChns=1\r\n";
    }
    for (const QByteArray& layout : {QByteArray("Not a layout at all.\n"), deep}) {
        SCOPED_TRACE(layout.size());
        const QString mine = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
        WriteFile(mine, layout);
        ASSERT_TRUE(QDir().mkpath(Env.UserPath()));
        WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")),
                  "[Matrix\\Window]\r\nUserCfgFln=" + mine.toUtf8() + "\r\n");
        const QString main = StartProgram();
        ASSERT_FALSE(main.isEmpty()) << "no window";
        EXPECT_TRUE(Window(QStringLiteral("Tarvo Routing Matrix"), 0).isEmpty()) << "a message box";
        Shot(QStringLiteral("start-with-a-broken-layout-%1").arg(layout.size()));
        ASSERT_TRUE(CloseWindow(main));
        ASSERT_TRUE(Prog.waitForFinished(30000));
        EXPECT_EQ(Prog.exitCode(), 0);
        EXPECT_TRUE(
            ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg"))).contains("\r\nUserCfgFln=\r\n"));
        EXPECT_EQ(ReadFile(mine), layout);
    }
}

namespace {

// A full-HD screen at twice the scale: 960 by 540 units for the window.
class ProgramScaledTest : public ProgramOnX {
protected:
    void SetUp() override {
        Screen = QStringLiteral("1920x1080x24");
        ExtraEnv << QStringLiteral("QT_SCALE_FACTOR=2");
        ProgramOnX::SetUp();
    }
};

} // namespace

// The first window and one restored from a view file written at another scale both fit the
// screen, status line included.
TEST_F(ProgramScaledTest, TheWindowFitsTheScreenAtTwiceTheScale) {
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored);
        if (restored)
            WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")),
                      "[Matrix\\Window]\r\nLeft=300\r\nTop=200\r\nWidth=1600\r\nHeight=1200\r\n");
        const QString main = StartProgram();
        ASSERT_FALSE(main.isEmpty()) << "no window";
        Pause(500);
        const QString geo = Run(QStringLiteral("xdotool"),
                                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), main});
        ASSERT_FALSE(geo.isNull());
        QHash<QString, int> g;
        for (const QString& line : geo.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        Shot(QStringLiteral("scale-2-%1")
                 .arg(restored ? QStringLiteral("restored") : QStringLiteral("first")));
        EXPECT_GE(g.value(QStringLiteral("X")), 0) << geo.toStdString();
        EXPECT_GE(g.value(QStringLiteral("Y")), 0) << geo.toStdString();
        EXPECT_LE(g.value(QStringLiteral("X")) + g.value(QStringLiteral("WIDTH")), 1920) << geo.toStdString();
        EXPECT_LE(g.value(QStringLiteral("Y")) + g.value(QStringLiteral("HEIGHT")), 1080)
            << geo.toStdString();
        EXPECT_GE(g.value(QStringLiteral("HEIGHT")), 800) << "the window uses the room it has";
        ASSERT_TRUE(CloseWindow(main));
        ASSERT_TRUE(Prog.waitForFinished(30000));
    }
}
