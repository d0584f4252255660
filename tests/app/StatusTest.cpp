// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: its three kinds, the information's timer, the queue of errors, and the
// read-out of the cell under the pointer.
#include "ShellFixture.h"
#include "app/Program.h"

#include "app/ElidedLabel.h"

TEST_F(ShellTest, StatusLineKindsTimerAndErrorQueue) {
    Start();
    QTimer* tm = W->findChild<QTimer*>(QStringLiteral("tmStatus"));
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->interval(), 3000);
    EXPECT_FALSE(tm->isActive());

    W->ShowStatus(stInfo, QStringLiteral("Routing saved successfully."), nullptr);
    EXPECT_EQ(W->CurrentStatusType(), stInfo);
    EXPECT_TRUE(StatusColour().contains(QStringLiteral("#008000")));
    EXPECT_TRUE(tm->isActive());
    // A read-out and a click while the information shows change nothing.
    W->ShowStatus(stNormal, QStringLiteral("Source x >> Destination y"), nullptr);
    ClickStatus();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing saved successfully."));

    tm->setInterval(5);
    QTRY_COMPARE(W->CurrentStatusType(), stNormal);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Ready."));
    EXPECT_TRUE(StatusColour().contains(QStringLiteral("#000000")));
    EXPECT_FALSE(tm->isActive());
    W->ShowStatus(stNormal, QStringLiteral("read-out"), nullptr);
    EXPECT_EQ(W->StatusText(), QStringLiteral("read-out"));
    EXPECT_FALSE(W->StatusLabel()->font().bold());
    EXPECT_FALSE(W->StatusLabel()->font().italic());

    // Errors wait in the order they came; each click shows the next, the last click "Ready.".
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        for (int i = 1; i <= n; ++i)
            W->ShowStatus(stError, QStringLiteral("Error: %1.").arg(i), nullptr);
        W->ShowStatus(stInfo, QStringLiteral("dropped"), nullptr);
        W->ShowStatus(stNormal, QStringLiteral("dropped"), nullptr);
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(W->CurrentStatusType(), stError);
            EXPECT_EQ(W->StatusText(), QStringLiteral("Error: %1. (Click to remove message)").arg(i));
            EXPECT_TRUE(StatusColour().contains(QStringLiteral("#FF0000")));
            ClickStatus();
        }
        EXPECT_EQ(W->CurrentStatusType(), stNormal);
        EXPECT_EQ(W->StatusText(), QStringLiteral("Ready."));
    }

    // An error that comes while an information shows replaces it; the timer's tick then does
    // nothing.
    W->ShowStatus(stInfo, QStringLiteral("info"), nullptr);
    W->ShowStatus(stError, QStringLiteral("Error: late."), nullptr);
    QTest::qWait(30);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Error: late. (Click to remove message)"));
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
        EXPECT_EQ(TShellWindow::ChnText(QString::fromLatin1(t.Kind), c), QString::fromLatin1(t.Text));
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
    W->ShowStatus(stInfo, QStringLiteral("Routing loaded successfully."), nullptr);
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
    auto* lb = qobject_cast<TElidedLabel*>(W->StatusLabel());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->mapTo(W.get(), QPoint(0, 0)).x(), 8);
    EXPECT_EQ(lb->toolTip(), W->StatusText());
    ClickStatus();
    EXPECT_EQ(lb->ShownText(), QStringLiteral("Ready.")) << "a short text shows whole";

    const QString path = QStringLiteral("/home/") + QStringLiteral("a-rather-long-folder-name/").repeated(40);
    W->ShowStatus(stError, QStringLiteral("Error: \"%1matrix_96k~.wcf\" not found.").arg(path), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(W->width(), width);
    EXPECT_LE(W->minimumSizeHint().width(), width);
    EXPECT_LE(W->minimumWidth(), width);
    EXPECT_EQ(lb->mapTo(W.get(), QPoint(0, 0)).x(), 8);
    EXPECT_EQ(lb->width(), width - 8);
    EXPECT_TRUE(lb->ShownText().endsWith(QChar(0x2026))) << lb->ShownText().toStdString();
    EXPECT_LE(lb->fontMetrics().horizontalAdvance(lb->ShownText()), lb->width());
    EXPECT_TRUE(W->StatusText().endsWith(QStringLiteral("not found. (Click to remove message)")));
    EXPECT_EQ(lb->toolTip(), W->StatusText());
    // The label follows the window's width.
    W->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(lb->width(), 600 - 8);
    ClickStatus();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Ready."));
}
