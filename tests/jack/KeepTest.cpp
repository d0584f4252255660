// SPDX-License-Identifier: GPL-3.0-or-later
// Keep Connections on a real server: held connections come back when a client restarts, when
// the server restarts and when the program starts again; Exclusive takes other programs'
// connections to held inputs away, and never fights one in a loop.

#include "GraphFixture.h"

#include "app/KeepConnections.h"
#include "app/ViewAids.h"
#include "config/CfgHdl.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

class KeepTest : public GraphTest {
protected:
    TKeepConnections& Keep() const { return *W->KeepConnections(); }
    void RestartSrc() {
        Src.reset();
        ASSERT_TRUE(WaitFor([&] { return !Ifc().Model().HasPort(Out(1)); }));
        Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                            Numbered(QStringLiteral("out_"), 4), QStringList());
    }
    bool StatusSays(const QString& Part, int Ms = 2000) const {
        return WaitFor([&] { return W->StatusText().contains(Part); }, Ms);
    }
    // Keep Connections has had its chance to act on everything the server reported so far: it
    // acts as the window takes a report, or when a refused connection is tried again.
    ::testing::AssertionResult KeepHadItsChance() {
        if (::testing::AssertionResult r = CaughtUp(); !r) return r;
        if (WaitFor([&] { return Keep().Pending() == 0; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Keep().Pending() << " connections are still tried again";
    }
};

TEST_F(KeepTest, KeptConnectionsReturnWhenTheClientAndWhenTheServerRestart) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    // The toggles sit in the View button's menu, off by default.
    ASSERT_NE(W->KeepConnections(), nullptr);
    EXPECT_TRUE(W->ViewAids().ViewMenu()->actions().contains(Keep().actKeep));
    EXPECT_TRUE(W->ViewAids().ViewMenu()->actions().contains(Keep().actExclusive));
    EXPECT_EQ(Keep().actKeep->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_FALSE(Keep().actKeep->isChecked());

    // Held: what the graph has when it is turned on, whoever made it.
    Route(rmSet, {{Out(1), In(1)}});
    ASSERT_TRUE(Src->Connect(Out(2), In(2)));
    ASSERT_TRUE(WaitFor([&] { return Ifc().Model().Connected(Out(2), In(2)); }));
    QTest::keyClick(W.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(Keep().On());
    EXPECT_TRUE(Keep().actKeep->isChecked());
    // Then the user's edits count, other programs' do not.
    Route(rmSet, {{Out(3), In(3)}});
    Route(rmRemove, {{Out(1), In(1)}});
    Route(rmSet, {{Out(1), In(4)}});
    W->actUndo->trigger(); // out_1 -> in_4 undone
    ASSERT_TRUE(Src->Connect(Out(4), In(4)));
    ASSERT_TRUE(Fed(In(4), QStringList{Out(4)}));

    RestartSrc();
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));
    EXPECT_TRUE(Fed(In(3), QStringList{Out(3)}));
    EXPECT_TRUE(Fed(In(1), QStringList()));
    EXPECT_TRUE(Fed(In(4), QStringList()));
    // Told once for the client (PipeWire may announce its ports over several rounds).
    EXPECT_TRUE(StatusSays(QStringLiteral("connections restored")));
    // The grid shows them.
    EXPECT_TRUE(WaitFor([&] { return Dot(Out(3), In(3)) != TMatrix::dkNA; }));
    // Without Exclusive, others add freely, and a connection another program takes away stays
    // away until its ports come back.
    ASSERT_TRUE(Src->Connect(Out(4), In(2)));
    ASSERT_TRUE(Src->Disconnect(Out(3), In(3)));
    EXPECT_TRUE(Fed(In(2), (QStringList{Out(2), Out(4)})));
    ASSERT_TRUE(KeepHadItsChance());
    EXPECT_TRUE(Fed(In(3), QStringList()));

    // The server restarts: both clients come back, and so does everything held.
    Marker.reset();
    Src.reset();
    Dst.reset();
    Srv.Stop();
    ASSERT_TRUE(WaitFor([&] { return !W->RoutingInterface()->bActive(); }));
    Srv.Start();
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        Numbered(QStringLiteral("in_"), 4));
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        Numbered(QStringLiteral("out_"), 4), QStringList());
    EXPECT_TRUE(WaitFor([&] { return Feeds(In(3)) == QStringList{Out(3)}; }, 5000));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));
    EXPECT_TRUE(Fed(In(1), QStringList()));
}

TEST_F(KeepTest, ExclusiveTakesOutsideConnectionsAwayAndStopsFightingALoop) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    Route(rmSet, {{Out(1), In(1)}});
    Keep().actKeep->trigger();
    Keep().actExclusive->trigger();
    ASSERT_TRUE(Keep().Exclusive());

    // Taken away again, and said so; the held connection stays.
    ASSERT_TRUE(Src->Connect(Out(2), In(1)));
    EXPECT_TRUE(StatusSays(QStringLiteral("taken away")));
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    // An input that was not there when the routing was held is anyone's.
    TJackClient extra(Srv.Name(), QStringLiteral("extra"), QStringList(), {QStringLiteral("in_1")});
    ASSERT_TRUE(extra.Connect(Out(2), QStringLiteral("extra:in_1"))); // the newer client knows both
    EXPECT_TRUE(
        WaitFor([&] { return extra.Connections(QStringLiteral("extra:in_1")) == QStringList{Out(2)}; }));
    ASSERT_TRUE(KeepHadItsChance());
    EXPECT_TRUE(Fed(QStringLiteral("extra:in_1"), QStringList{Out(2)}));

    // A program that connects again at once: taken away twice within a second, then let be with
    // a warning.
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    ASSERT_TRUE(Fed(In(2), QStringList()));
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    ASSERT_TRUE(Fed(In(2), QStringList()));
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    EXPECT_TRUE(StatusSays(QStringLiteral("keeps connecting")));
    EXPECT_EQ(W->CurrentStatusType(), stError);
    ASSERT_TRUE(KeepHadItsChance());
    EXPECT_TRUE(Fed(In(2), QStringList{Out(3)}));

    // Exclusive off: others add freely.
    Keep().actExclusive->trigger();
    ASSERT_TRUE(Src->Connect(Out(4), In(1)));
    ASSERT_TRUE(KeepHadItsChance());
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(4)})));
}

TEST_F(KeepTest, TheHeldRoutingAndTheTogglesLastAcrossAProgramRestart) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    Route(rmSet, {{Out(1), In(1)}, {Out(2), In(2)}});
    Keep().actKeep->trigger();
    Keep().actExclusive->trigger();
    Close();
    const QByteArray view = ReadFile(Env.UserFile(TfrmMain::ViewFileName));
    EXPECT_TRUE(view.contains("KeepConnections=True")) << view.toStdString();
    EXPECT_TRUE(view.contains("KeepExclusive=True"));
    const TGraphRouting held = TGraphRouting::Parse(ReadFile(Env.UserFile(TKeepConnections::HeldFileName)));
    EXPECT_FALSE(held.Inputs.empty());

    // While the program is away the graph loses them.
    ASSERT_TRUE(Src->Disconnect(Out(1), In(1)));
    ASSERT_TRUE(Src->Disconnect(Out(2), In(2)));
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    ASSERT_TRUE(Fed(In(1), QStringList()));
    Start();
    EXPECT_TRUE(Keep().actKeep->isChecked());
    EXPECT_TRUE(Keep().actExclusive->isChecked());
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    // Made again at start-up; Exclusive holds from the start: what another program connected to
    // a held input while the program was closed is taken away, and the status line counts both.
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));
    EXPECT_TRUE(
        StatusSays(QStringLiteral("Keep Connections: 2 connections restored, 1 taken away (Exclusive).")));
    // A client that starts later gets its held connections as its ports appear.
    RestartSrc();
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));

    // Off, and the next start writes nothing to the graph.
    Keep().actKeep->trigger();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Keep Connections: off, connections no longer held."));
    Close();
    ASSERT_TRUE(Src->Disconnect(Out(1), In(1)));
    ASSERT_TRUE(Fed(In(1), QStringList()));
    Start();
    EXPECT_FALSE(Keep().actKeep->isChecked());
    ASSERT_TRUE(KeepHadItsChance());
    EXPECT_TRUE(Fed(In(1), QStringList()));
}
