// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: its three kinds, the information's timer, the queue of errors, and the
// read-out of the cell under the pointer.
#include "ShellFixture.h"
#include "app/Program.h"

#include "app/ElidedLabel.h"

#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>

// The line alone, on a bare frame: it needs nothing of the window but a place at its bottom.
TEST(StatusLineTest, KindsTimerAndErrorQueue) {
    QMainWindow frame;
    TStatusLine line(&frame);
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QLabel* lb = line.Label();
    const auto colour = [lb] { return lb->styleSheet(); };
    const auto click = [lb] { QTest::mouseClick(lb, Qt::LeftButton, Qt::NoModifier, QPoint(20, 8)); };
    QTimer* tm = frame.findChild<QTimer*>(QStringLiteral("tmStatus"));
    ASSERT_EQ(tm, line.Timer());
    EXPECT_EQ(tm->interval(), 3000);
    EXPECT_FALSE(tm->isActive());
    EXPECT_EQ(frame.statusBar(), line.Bar());
    EXPECT_EQ(line.Bar()->height(), 22);

    line.ShowStatus(stInfo, QStringLiteral("Routing saved successfully."), nullptr);
    EXPECT_EQ(line.CurrentStatusType(), stInfo);
    EXPECT_TRUE(colour().contains(QStringLiteral("#008000")));
    EXPECT_TRUE(tm->isActive());
    // A read-out and a click while the information shows change nothing.
    line.ShowStatus(stNormal, QStringLiteral("Source x >> Destination y"), nullptr);
    click();
    EXPECT_EQ(line.Text(), QStringLiteral("Routing saved successfully."));

    tm->setInterval(5);
    QTRY_COMPARE(line.CurrentStatusType(), stNormal);
    EXPECT_EQ(line.Text(), QStringLiteral("Ready."));
    EXPECT_TRUE(colour().contains(QStringLiteral("#000000")));
    EXPECT_FALSE(tm->isActive());
    line.ShowStatus(stNormal, QStringLiteral("read-out"), nullptr);
    EXPECT_EQ(line.Text(), QStringLiteral("read-out"));
    EXPECT_FALSE(lb->font().bold());
    EXPECT_FALSE(lb->font().italic());

    // Errors wait in the order they came; each click shows the next, the last click "Ready.".
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        for (int i = 1; i <= n; ++i)
            line.ShowStatus(stError, QStringLiteral("Error: %1.").arg(i), nullptr);
        line.ShowStatus(stInfo, QStringLiteral("dropped"), nullptr);
        line.ShowStatus(stNormal, QStringLiteral("dropped"), nullptr);
        EXPECT_EQ(line.QueuedErrors(), n - 1);
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(line.CurrentStatusType(), stError);
            EXPECT_EQ(line.Text(), QStringLiteral("Error: %1. (Click to remove message)").arg(i));
            EXPECT_TRUE(colour().contains(QStringLiteral("#FF0000")));
            click();
        }
        EXPECT_EQ(line.CurrentStatusType(), stNormal);
        EXPECT_EQ(line.Text(), QStringLiteral("Ready."));
    }

    // An error that comes while an information shows replaces it; the timer's tick then does
    // nothing.
    QSignalSpy ticks(tm, &QTimer::timeout);
    line.ShowStatus(stInfo, QStringLiteral("info"), nullptr);
    line.ShowStatus(stError, QStringLiteral("Error: late."), nullptr);
    ASSERT_TRUE(ticks.wait(1000));
    EXPECT_EQ(line.Text(), QStringLiteral("Error: late. (Click to remove message)"));
    click();

    // An error's action runs on its click, after the next message is up; an error taken back
    // goes from the queue or from the line.
    QAction act(nullptr);
    QSignalSpy ran(&act, &QAction::triggered);
    line.ShowStatus(stError, QStringLiteral("Error: with action."), &act);
    line.ShowStatus(stError, QStringLiteral("Error: plain."), nullptr);
    line.ShowStatus(stError, QStringLiteral("Error: withdrawn."), nullptr);
    line.WithdrawStatus(QStringLiteral("Error: withdrawn."));
    EXPECT_EQ(line.QueuedErrors(), 1);
    click();
    EXPECT_EQ(ran.count(), 1);
    EXPECT_EQ(line.Text(), QStringLiteral("Error: plain. (Click to remove message)"));
    line.WithdrawStatus(QStringLiteral("Error: plain."));
    EXPECT_EQ(line.Text(), QStringLiteral("Ready."));
    EXPECT_EQ(ran.count(), 1);
}

TEST_F(ShellTest, ExceptionsWhileRunningGoToTheStatusLine) {
    Start();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    // A routing file in a folder that does not exist cannot be written; the window goes on.
    Dlg.Answers << QDir(Env.Home()).filePath(QStringLiteral("no/such/folder/x.rtg"));
    QTest::keyClick(W.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Dlg.Asked.size(), 1u);
    EXPECT_EQ(W->CurrentStatusType(), stError);
    EXPECT_TRUE(W->StatusText().startsWith(QStringLiteral("Error: Cannot create file")))
        << W->StatusText().toStdString();
    // From the menu as well: the failure stops at the status line and queues behind the first.
    Dlg.Answers << QDir(Env.Home()).filePath(QStringLiteral("no/such/folder/y.rtg"));
    EXPECT_NO_THROW(W->actSaveRtg->trigger());
    ClickStatus();
    EXPECT_TRUE(W->StatusText().contains(QStringLiteral("y.rtg"))) << W->StatusText().toStdString();
}

TEST_F(ShellTest, ChannelTexts) {
    struct {
        const char* Kind;
        const char* Info;
        int UsrNr, NumChn;
        const char* Text;
    } table[] = {
        {"Source", "In 1-8", 1, 8, "Source In 1-8 "}, // the range is not repeated
        {"Destination", "Out L", 5, 1, "Destination Out L 5"},  {"Source", "Aux", 9, 8, "Source Aux 9-16"},
        {"Destination", "Bank 9", 9, 1, "Destination Bank 9 "}, {"Source", "Mic", 3, 0, "Source Mic 3"},
    };
    for (const auto& t : table) {
        TChnInfo c;
        c.Info = QString::fromLatin1(t.Info);
        c.UsrNr = static_cast<int16_t>(t.UsrNr);
        c.NumChn = static_cast<int16_t>(t.NumChn);
        EXPECT_EQ(TStatusLine::ChnText(QString::fromLatin1(t.Kind), c), QString::fromLatin1(t.Text));
    }
}

TEST_F(ShellTest, ReadOutFollowsThePointer) {
    Start();
    Move(&M(), Cell(D({0, 4}), S({0, 2})));
    // A top-level group's Info begins with a blank, and a channel's Info ends with its number,
    // which is therefore not repeated.
    EXPECT_EQ(W->StatusText(), QStringLiteral("Source  In 3  >> Destination  Out 5 "));
    EXPECT_TRUE(StatusColour().contains(QStringLiteral("#000000")));

    // A collapsed source group pairs its first channel with a single destination channel.
    qobject_cast<TSubHeader*>(S({1})->Data.C)->SetExpanded(false);
    Move(&M(), Cell(D({0, 6}), S({1})));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Source  Mic 1 >> Destination  Out 7 "))
        << W->StatusText().toStdString();

    // Off every cell the read-out empties; an information stays over a read-out.
    M().EvMouseLeave(&M());
    EXPECT_EQ(W->StatusText(), QString());
    W->StatusLine().ShowStatus(stInfo, QStringLiteral("Routing loaded successfully."), nullptr);
    Move(&M(), Cell(D({0, 4}), S({0, 2})));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing loaded successfully."));
}

TEST_F(ShellTest, ALongMessageIsElidedAndNeverWidensTheWindow) {
    // No layout at this rate: nothing else holds the window's width.
    TProgram::SetArguments(
        {QStringLiteral("prog"), QStringLiteral("1: Tarvo"), QStringLiteral("/Emu:96000")});
    Start();
    QCoreApplication::processEvents();
    ASSERT_FALSE(W->LayoutOpen());
    const int width = W->width();
    EXPECT_EQ(width, 800);
    auto* lb = qobject_cast<TElidedLabel*>(W->StatusLine().Label());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->mapTo(W.get(), QPoint(0, 0)).x(), 8);
    EXPECT_EQ(lb->toolTip(), W->StatusText());
    ClickStatus();
    EXPECT_EQ(lb->ShownText(), QStringLiteral("Ready.")) << "a short text shows whole";

    const QString path = QStringLiteral("/home/") + QStringLiteral("a-rather-long-folder-name/").repeated(40);
    W->StatusLine().ShowStatus(stError, QStringLiteral("Error: \"%1matrix_96k~.wcf\" not found.").arg(path),
                               nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(W->width(), width);
    EXPECT_LE(W->minimumSizeHint().width(), width);
    EXPECT_LE(W->minimumWidth(), width);
    EXPECT_EQ(lb->mapTo(W.get(), QPoint(0, 0)).x(), 8);
    // The message ends where the clock mode begins.
    const QWidget* fact = W->StatusLine().Bar()->findChild<QLabel*>(QStringLiteral("lbFact"));
    ASSERT_NE(fact, nullptr);
    ASSERT_TRUE(fact->isVisible());
    EXPECT_EQ(lb->geometry().right() + 1, fact->x());
    EXPECT_GT(lb->width(), width / 2);
    EXPECT_TRUE(lb->ShownText().endsWith(QChar(0x2026))) << lb->ShownText().toStdString();
    EXPECT_LE(lb->fontMetrics().horizontalAdvance(lb->ShownText()), lb->width());
    EXPECT_TRUE(W->StatusText().endsWith(QStringLiteral("not found. (Click to remove message)")));
    EXPECT_EQ(lb->toolTip(), W->StatusText());
    // The label follows the window's width.
    W->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(lb->geometry().right() + 1, fact->x());
    EXPECT_LE(fact->geometry().right(), 600 - W->StatusLine().Bar()->height());
    ClickStatus();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Ready."));
}
