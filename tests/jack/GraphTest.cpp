// SPDX-License-Identifier: GPL-3.0-or-later
// The audio graph as a routing device: routes reach the server, changes made elsewhere reach the
// matrix, connections the matrix does not show survive, and the server may come and go.

#include "GraphFixture.h"

#include "app/ViewAids.h"
#include "config/CfgHdl.h"

#include <QProcess>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

namespace {

using TFeeds = std::vector<std::pair<QString, QStringList>>;

} // namespace

TEST_F(GraphTest, SetAddsRemoveTakesOneAndUndoRedoRestoreTheGraphExactly) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->StatusText(), QString());
    // A port's group shows its short name and, on hover, its full name.
    auto* in2 = qobject_cast<TSubHeader*>(DestNode(In(2))->Data.C);
    ASSERT_NE(in2, nullptr);
    EXPECT_EQ(in2->GetCaption(), QStringLiteral("in_2"));
    EXPECT_EQ(in2->btnName->toolTip(), In(2));

    Route(rmSet, {{Out(1), In(1)}});
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    // Setting a second source adds it: nothing is disconnected.
    Route(rmSet, {{Out(2), In(1)}});
    EXPECT_TRUE(Fed(In(1), (QStringList{Out(1), Out(2)})));
    EXPECT_NE(Dot(Out(1), In(1)), TMatrix::dkNA);
    EXPECT_NE(Dot(Out(2), In(1)), TMatrix::dkNA);
    // A diagonal line is one undo step.
    Route(rmSet, {{Out(2), In(2)}, {Out(3), In(3)}, {Out(4), In(4)}});
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(Fed(In(i), QStringList{Out(i)})) << i;
    // Removing takes exactly that connection away; the row still shows the other.
    Route(rmRemove, {{Out(2), In(1)}});
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    EXPECT_EQ(Dot(Out(2), In(1)), TMatrix::dkNA);
    EXPECT_NE(Dot(Out(1), In(1)), TMatrix::dkNA);

    const TFeeds afterAll = {{In(1), {Out(1)}}, {In(2), {Out(2)}}, {In(3), {Out(3)}}, {In(4), {Out(4)}}};
    const TFeeds beforeLine = {{In(1), {Out(1), Out(2)}}, {In(2), {}}, {In(3), {}}, {In(4), {}}};
    const auto check = [&](const TFeeds& Want, const char* When) {
        for (const auto& [d, s] : Want)
            EXPECT_TRUE(Fed(d, s)) << When;
    };
    W->actUndo->trigger(); // the removal
    W->actUndo->trigger(); // the line
    check(beforeLine, "undone");
    W->actUndo->trigger();
    W->actUndo->trigger();
    check({{In(1), {}}, {In(2), {}}}, "all undone");
    for (int i = 0; i < 4; ++i)
        W->actRedo->trigger();
    check(afterAll, "redone");
    // The window's own changes come back from the server as reports: nothing moves. Another
    // client's change made after them comes back after them, so once the window has seen that
    // one come and go, it has met its own.
    const int16_t slot = DestNode(In(1))->Data.Chn.IntNr;
    const int16_t out2 = Ifc().SourceId(Out(2));
    const auto fedBy2 = [&] {
        const auto s = R().SlotSources(slot);
        return std::find(s.begin(), s.end(), out2) != s.end();
    };
    ASSERT_TRUE(Src->Connect(Out(2), In(1)));
    ASSERT_TRUE(WaitFor(fedBy2));
    ASSERT_TRUE(Src->Disconnect(Out(2), In(1)));
    ASSERT_TRUE(WaitFor([&] { return !fedBy2(); }));
    check(afterAll, "settled");
    EXPECT_EQ(R().SlotSources(DestNode(In(1))->Data.Chn.IntNr), std::vector<int16_t>{Ifc().SourceId(Out(1))});
}

TEST_F(GraphTest, EveryConnectionShowsAndGroupCellsReadAsConnected) {
    ASSERT_TRUE(Src->Connect(Out(1), In(1)));
    ASSERT_TRUE(Src->Connect(Out(2), In(1)));
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    ASSERT_TRUE(Src->Connect(Out(4), In(2)));
    Start();
    for (const auto& [s, d] : std::initializer_list<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}, {4, 2}})
        EXPECT_EQ(Dot(Out(s), In(d)), TMatrix::dkDOT) << s << "->" << d;
    EXPECT_EQ(Dot(Out(3), In(1)), TMatrix::dkNA);

    // Removing one leaves the other, shown.
    Route(rmRemove, {{Out(1), In(1)}});
    EXPECT_TRUE(Fed(In(1), QStringList{Out(2)}));
    EXPECT_EQ(Dot(Out(2), In(1)), TMatrix::dkDOT);

    // Collapsed, the client's cell reads "connected": src feeds part of dst (a ring).
    Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(false);
    Group(DestHdr(), QStringLiteral("dst"))->SetExpanded(false);
    ASSERT_TRUE(WaitFor([&] { return M().Nodes(M().DimRD()).Count() > 0; }));
    const THdrNode* dst = Find(DestHdr(), -1, QStringLiteral("dst"));
    const THdrNode* src = Find(SrcHdr(), -1, QStringLiteral("src"));
    EXPECT_EQ(M().GetDot(Index(M().DimRD(), dst), Index(M().DimRS(), src)), TMatrix::dkCIRCLE);
    // Fed in step, channel by channel: a dot.
    Route(rmRemove, {{Out(2), In(1)}, {Out(3), In(2)}, {Out(4), In(2)}});
    Route(rmSet, {{Out(1), In(1)}, {Out(2), In(2)}, {Out(3), In(3)}, {Out(4), In(4)}});
    EXPECT_EQ(M().GetDot(Index(M().DimRD(), dst), Index(M().DimRS(), src)), TMatrix::dkDOT);
}

TEST_F(GraphTest, AConnectionMadeElsewhereShowsWithoutUserAction) {
    Start();
    EXPECT_EQ(Dot(Out(3), In(2)), TMatrix::dkNA);
    ASSERT_TRUE(Src->Connect(Out(3), In(2)));
    EXPECT_TRUE(WaitFor([&] { return Dot(Out(3), In(2)) != TMatrix::dkNA; }, 1000));
    ASSERT_TRUE(Src->Disconnect(Out(3), In(2)));
    EXPECT_TRUE(WaitFor([&] { return Dot(Out(3), In(2)) == TMatrix::dkNA; }, 1000));
    // No undo step was recorded for it.
    EXPECT_EQ(R().GraphUnReDo().Count(), 0);
}

TEST_F(GraphTest, PortChurnRegeneratesTheLayoutAndKeepsCollapseState) {
    Start();
    TSubHeader* dst = Group(DestHdr(), QStringLiteral("dst"));
    ASSERT_NE(dst, nullptr);
    dst->SetExpanded(false);
    EXPECT_EQ(Group(DestHdr(), QStringLiteral("late")), nullptr);

    // "late" sorts between "dst" and nothing; "aaa" before both, moving "dst" to another place.
    auto late =
        std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("aaa"), QStringList{QStringLiteral("o")},
                                      Numbered(QStringLiteral("in_"), 2));
    // Its ports are announced one by one: the layout follows each.
    ASSERT_TRUE(WaitFor([&] {
        return W->LayoutOpen() && Group(DestHdr(), QStringLiteral("aaa")) && SrcNode(QStringLiteral("aaa:o"));
    }));
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("dst"))->Expanded());
    EXPECT_TRUE(Group(DestHdr(), QStringLiteral("aaa"))->Expanded());
    EXPECT_NE(SrcNode(QStringLiteral("aaa:o")), nullptr);

    late.reset();
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && !Group(DestHdr(), QStringLiteral("aaa")); }));
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("dst"))->Expanded());
    EXPECT_TRUE(QFileInfo(Env.UserFile(QStringLiteral("matrix_graph~.wcf"))).isFile());
}

// A client arriving and leaving changes the headers and the grid where they stand: the same
// router with its undo, the same grid, the view where the user left it.
TEST_F(GraphTest, PortChurnUpdatesTheViewInPlace) {
    const TJackClient wide(Srv.Name(), QStringLiteral("wide"), Numbered(QStringLiteral("o"), 40),
                           Numbered(QStringLiteral("i"), 40));
    Start();
    W->resize(500, 400);
    W->ViewAids().SetZoom(200);
    Route(rmSet, {{Out(1), In(1)}});
    const auto bh = [&] { return W->ScrollBoxH()->horizontalScrollBar(); };
    const auto bv = [&] { return W->ScrollBoxV()->verticalScrollBar(); };
    ASSERT_TRUE(WaitFor([&] { return bh()->maximum() > 200 && bv()->maximum() > 200; }));
    bh()->setValue(150);
    bv()->setValue(120);
    Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(false);
    W->ViewAids().FindText(In(3));
    ASSERT_EQ(W->ViewAids().FoundNode(), DestNode(In(3)));
    const int x = bh()->value(), y = bv()->value();
    const QPointer<TMatrix> grid = W->Matrix();
    // Hears of changes as long as the router lives.
    int heard = 0;
    const TRouter::TListener listener = R().ListenRoutingChanged([&] { ++heard; });

    std::unique_ptr<TJackClient> late;
    for (const bool arrive : {true, false}) {
        if (arrive)
            late = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("aaa"),
                                                 QStringList{QStringLiteral("o")},
                                                 QStringList{QStringLiteral("i")});
        else
            late.reset();
        ASSERT_TRUE(WaitFor([&] { return (Group(DestHdr(), QStringLiteral("aaa")) != nullptr) == arrive; }))
            << arrive;
        EXPECT_EQ(W->Matrix(), grid.data());
        EXPECT_EQ(R().GraphUnReDo().Count(), 1);
        EXPECT_EQ(W->ViewAids().Zoom(), 200);
        EXPECT_FLOAT_EQ(DestHdr().Zoom(), 2);
        EXPECT_EQ(bh()->value(), x);
        EXPECT_EQ(bv()->value(), y);
        EXPECT_FALSE(Group(SrcHdr(), QStringLiteral("src"))->Expanded());
        EXPECT_EQ(W->ViewAids().FoundNode(), DestNode(In(3)));
        EXPECT_EQ(Dot(Out(1), In(2)), TMatrix::dkNA);
        Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(true);
        EXPECT_EQ(Dot(Out(1), In(1)), TMatrix::dkDOT);
        Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(false);
    }
    // The generated layout matches the graph.
    QFile layout(Env.UserFile(QStringLiteral("matrix_graph~.wcf")));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    EXPECT_FALSE(layout.readAll().contains("aaa:"));
    heard = 0;
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(1), {}));
    EXPECT_GE(heard, 1);
}

// While clients come and go the generated layout is written at most once a second, and when the
// window closes: a storm of clients costs no write each.
TEST_F(GraphTest, TheGeneratedLayoutIsWrittenAtMostOnceASecond) {
    Start();
    const QString file = Env.UserFile(QStringLiteral("matrix_graph~.wcf"));
    const auto written = [&](const char* Client) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(Client);
    };
    const TJackClient a(Srv.Name(), QStringLiteral("aaa"), {QStringLiteral("o")}, {QStringLiteral("i")});
    ASSERT_TRUE(WaitFor([&] { return Group(DestHdr(), QStringLiteral("aaa")) != nullptr; }));
    EXPECT_FALSE(written("aaa:"));
    EXPECT_TRUE(WaitFor([&] { return written("aaa:"); }, 1500));
    const TJackClient b(Srv.Name(), QStringLiteral("bbb"), {QStringLiteral("o")}, {QStringLiteral("i")});
    ASSERT_TRUE(WaitFor([&] { return Group(DestHdr(), QStringLiteral("bbb")) != nullptr; }));
    Close();
    EXPECT_TRUE(written("bbb:"));
}

// "Save Layout ..." on the graph copies the generated layout as it stands after the graph changed.
TEST_F(GraphTest, SaveLayoutCopiesTheGeneratedLayout) {
    Start();
    const TJackClient late(Srv.Name(), QStringLiteral("late"), QStringList{QStringLiteral("o")},
                           QStringList{QStringLiteral("i")});
    ASSERT_TRUE(WaitFor([&] { return Group(DestHdr(), QStringLiteral("late")) != nullptr; }));
    ASSERT_TRUE(W->actSaveCfg->isEnabled());
    const QString saved = QDir(Env.Home()).filePath(QStringLiteral("graph.cfg"));
    Dlg.Answers << saved;
    W->actSaveCfg->trigger();
    QFile copy(saved), generated(Env.UserFile(QStringLiteral("matrix_graph~.wcf")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
    const QByteArray text = copy.readAll();
    EXPECT_EQ(text, generated.readAll());
    EXPECT_TRUE(text.contains("late:o")) << text.toStdString();
    EXPECT_TRUE(text.contains("late:i")) << text.toStdString();
}

TEST_F(GraphTest, ChannelIdsHoldAcrossStartsAndASavedRoutingComesBack) {
    Start();
    const int16_t idIn3 = Ifc().DestId(In(3)), idOut2 = Ifc().SourceId(Out(2));
    Route(rmSet, {{Out(2), In(3)}, {Out(1), In(4)}});
    const QString saved = QDir(Env.Home()).filePath(QStringLiteral("graph.rtg"));
    W->SaveRouting(saved, true);
    // Ports by name, inputs with no connection listed too.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\ndst:in_3\n\tsrc:out_2\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\ndst:in_1\n")) << text.toStdString();
    file.close();
    Close();

    // Next run: a new client registered first, "dst" reregistered with its ports in another
    // order, and out_1 absent.
    Dst.reset();
    Src.reset();
    TJackClient early(Srv.Name(), QStringLiteral("early"), Numbered(QStringLiteral("o"), 3),
                      Numbered(QStringLiteral("i"), 3));
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        QStringList{QStringLiteral("in_4"), QStringLiteral("in_3"),
                                                    QStringLiteral("in_2"), QStringLiteral("in_1")});
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        QStringList{QStringLiteral("out_2")}, QStringList());
    Start();
    EXPECT_EQ(Ifc().DestId(In(3)), idIn3);
    EXPECT_EQ(Ifc().SourceId(Out(2)), idOut2);
    EXPECT_TRUE(Fed(In(3), {}));

    Dlg.Answers << saved;
    W->actLoadRtg->trigger();
    EXPECT_TRUE(Fed(In(3), QStringList{Out(2)}));
    EXPECT_TRUE(Fed(In(4), {}));
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Routing loaded; 1 route skipped because its ports are absent."));
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(3), {}));
}

TEST_F(GraphTest, TheServerMayBeAbsentStopAndReturn) {
    Src.reset();
    Dst.reset();
    Srv.Stop();
    Start();
    EXPECT_FALSE(W->LayoutOpen());
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Error: JACK server \"%1\" not running. Waiting for it to start. "
                             "(Click to remove message)")
                  .arg(Srv.Label()));

    Srv.Start(48000);
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        Numbered(QStringLiteral("out_"), 2), QStringList());
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        Numbered(QStringLiteral("in_"), 2));
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && DestNode(In(1)) && SrcNode(Out(1)); }, 3000));
    EXPECT_TRUE(W->StatusText().isEmpty() || W->StatusText() == QStringLiteral("Ready."))
        << W->StatusText().toStdString();
    Route(rmSet, {{Out(1), In(1)}});
    ASSERT_TRUE(Fed(In(1), QStringList{Out(1)}));
    ASSERT_EQ(Dot(Out(1), In(1)), TMatrix::dkDOT);
    // The cells stay where they are while the server is away; the ports' IDs do not.
    const int row = Index(M().DimRD(), DestNode(In(1))), col = Index(M().DimRS(), SrcNode(Out(1)));
    THdrNode* in2 = DestNode(In(2));
    THdrNode* out2 = SrcNode(Out(2));

    // Stopped (on PipeWire no shutdown report may come): said within two seconds.
    Src.reset();
    Dst.reset();
    Srv.Stop();
    ASSERT_TRUE(WaitFor([&] { return W->StatusText().contains(QStringLiteral("stopped")); }, 2000));
    const QString stopped =
        QStringLiteral("Error: JACK server \"%1\" stopped. Waiting for it to return.").arg(Srv.Label());
    EXPECT_EQ(W->StatusText(), stopped + QStringLiteral(" (Click to remove message)"));
    // The window goes on; the grid shows no routes, and a click says why.
    EXPECT_TRUE(W->LayoutOpen());
    EXPECT_FALSE(W->RoutingInterface()->bActive());
    EXPECT_EQ(M().GetDot(row, col), TMatrix::dkNA);
    QTest::mouseClick(W->findChild<QStatusBar*>(), Qt::LeftButton);
    EXPECT_NE(W->StatusText(), stopped + QStringLiteral(" (Click to remove message)"));
    R().NewRouteAction();
    R().SetRouteMode(rmSet);
    R().SetRoute(in2, out2);
    R().SetRouteMode(rmNone);
    EXPECT_EQ(W->StatusText(), stopped + QStringLiteral(" (Click to remove message)"));

    // It returns (on jackd at another rate: the clock-mode path reopens the layout for it) and
    // the graph is read afresh.
    const int rate = Srv.OnPipeWire() ? 48000 : 96000;
    Srv.Start(rate);
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        Numbered(QStringLiteral("in_"), 2));
    ASSERT_TRUE(WaitFor([&] { return W->RoutingInterface()->bActive(); }, 3000));
    if (!Srv.OnPipeWire()) {
        EXPECT_TRUE(WaitFor([&] { return W->ClockMode() == cm96; }, 3000));
    }
    EXPECT_TRUE(WaitFor([&] { return W->LayoutOpen() && DestNode(In(1)) != nullptr; }, 3000));
    EXPECT_FALSE(W->StatusText().contains(QStringLiteral("Error")));
}

// A graph without inputs has no grid: a plain note says what is missing, and goes once there is.
TEST_F(GraphTest, AnEmptyGraphSaysSoUntilPortsCome) {
    Src.reset();
    Dst.reset();
    Srv.Stop();
    Srv.Start(48000, false);
    Start();
    EXPECT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->Matrix(), nullptr);
    EXPECT_EQ(W->CurrentStatusType(), stNormal);
    EXPECT_EQ(W->StatusText(), QStringLiteral("No audio ports in the graph yet."));
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        Numbered(QStringLiteral("out_"), 2), QStringList());
    EXPECT_TRUE(WaitFor([&] {
        return W->StatusText() == QStringLiteral("No audio inputs in the graph yet.");
    })) << W->StatusText().toStdString();
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        Numbered(QStringLiteral("in_"), 2));
    ASSERT_TRUE(WaitFor([&] { return W->Matrix() && DestNode(In(2)) && SrcNode(Out(2)); }));
    EXPECT_FALSE(W->StatusText().contains(QStringLiteral("graph yet"))) << W->StatusText().toStdString();
    EXPECT_FALSE(W->StatusText().contains(QStringLiteral("Error"))) << W->StatusText().toStdString();
}

TEST_F(GraphTest, PortsBeyondTheSlotsAreLeftOutWithAWarning) {
    if (Srv.OnPipeWire()) GTEST_SKIP() << "PipeWire keeps its own sample rate; the slot limit needs 192 kHz";
    Src.reset();
    Dst.reset();
    Srv.Stop();
    Srv.Start(192000); // 512 slots
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        Numbered(QStringLiteral("out_"), 2), QStringList());
    TJackClient big(Srv.Name(), QStringLiteral("big"), QStringList(), Numbered(QStringLiteral("in_"), 520));
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    // The dummy server's own two playback ports come first.
    EXPECT_EQ(Ifc().OmittedDests(), 2 + 520 - 512);
    EXPECT_EQ(R().RtgSlotCount(), 512);
    EXPECT_EQ(W->StatusText(),
              QStringLiteral("Warning: 0 source and 10 destination ports exceed the device limits and "
                             "are not shown. (Click to remove message)"));
}

TEST_F(GraphTest, PortsTakeTheirIdsInTheOrderAUserReadsTheirNames) {
    const QStringList read{QStringLiteral("in_1"), QStringLiteral("in_1b"), QStringLiteral("in_02"),
                           QStringLiteral("in_2"), QStringLiteral("In_3"),  QStringLiteral("in_10")};
    const TJackClient mix(Srv.Name(), QStringLiteral("mix"), QStringList(),
                          {read[5], read[4], read[3], read[2], read[1], read[0]});
    Start();
    const int16_t first = Ifc().DestId(QStringLiteral("mix:") + read[0]);
    ASSERT_GE(first, 0);
    for (int i = 0; i < read.size(); ++i)
        EXPECT_EQ(Ifc().DestId(QStringLiteral("mix:") + read[i]), first + i) << read[i].toStdString();
}

// A client killed outright: the server's report of its ports going is enough, no other client
// has to arrive for the grid to follow.
TEST_F(GraphTest, AClientThatDiesIsGoneFromTheGridWithoutAnotherArriving) {
    Start();
    QProcess metro;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!Srv.OnPipeWire()) env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), Srv.Name());
    metro.setProcessEnvironment(env);
    metro.start(QStringLiteral("jack_metro"), {QStringLiteral("-b"), QStringLiteral("120")});
    ASSERT_TRUE(metro.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return SrcNode(QStringLiteral("metro:120_bpm")) != nullptr; }, 5000));
    TSubHeader* dst = Group(DestHdr(), QStringLiteral("dst"));
    ASSERT_NE(dst, nullptr);
    dst->SetExpanded(false);
    ::kill(static_cast<pid_t>(metro.processId()), SIGKILL);
    metro.waitForFinished(5000);
    EXPECT_TRUE(WaitFor([&] { return Group(SrcHdr(), QStringLiteral("metro")) == nullptr; }, 2000));
    EXPECT_EQ(Ifc().SourceId(QStringLiteral("metro:120_bpm")), NoChn);
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("dst"))->Expanded());
    // The generated layout follows the graph.
    QFile layout(Env.UserFile(QStringLiteral("matrix_graph~.wcf")));
    ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
    EXPECT_FALSE(layout.readAll().contains("metro"));
}

// Undo keeps its steps while clients come and go: they name ports.
TEST_F(GraphTest, UndoSurvivesClientsArrivingAndLeaving) {
    Start();
    Route(rmSet, {{Out(1), In(1)}});
    Route(rmSet, {{Out(2), In(2)}});
    ASSERT_TRUE(Fed(In(2), QStringList{Out(2)}));
    auto late =
        std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("late"), QStringList{QStringLiteral("o")},
                                      QStringList{QStringLiteral("i")});
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && Group(DestHdr(), QStringLiteral("late")); }));
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(2), {}));
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    // A step whose port is gone is skipped, and the status line says so.
    Route(rmSet, {{QStringLiteral("late:o"), In(3)}});
    ASSERT_TRUE(Fed(In(3), QStringList{QStringLiteral("late:o")}));
    W->actUndo->trigger();
    ASSERT_TRUE(Fed(In(3), {}));
    late.reset();
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && !Group(DestHdr(), QStringLiteral("late")); }));
    W->actRedo->trigger();
    EXPECT_EQ(W->StatusText(), QStringLiteral("1 connection skipped because its ports are absent."));
    W->actUndo->trigger();
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(1), {}));
}

// Find takes a port's full name as the hover text shows it, or a part of it with its ":".
TEST_F(GraphTest, FindAcceptsClientColonPort) {
    Start();
    W->ViewAids().FindText(QStringLiteral("dst:in_3"));
    ASSERT_EQ(W->ViewAids().MatchCount(), 1);
    EXPECT_EQ(W->ViewAids().FoundNode(), DestNode(In(3)));
    W->ViewAids().FindText(QStringLiteral("c:out_"));
    EXPECT_EQ(W->ViewAids().MatchCount(), 4);
    W->ViewAids().FindText(QStringLiteral("dst"));
    EXPECT_EQ(W->ViewAids().MatchCount(), 1); // the client's group, not each of its ports
}

// "Reset Layout" on the graph generates the layout anew from the ports present: the edges' swap
// and settings changed in the old file are gone, clients that came since are in it, and the
// routing of the graph is left alone.
TEST_F(GraphTest, ResetLayoutGeneratesTheLayoutAnew) {
    Start();
    W->actSwap->trigger();
    ASSERT_EQ(W->SectionHorizontal(), TfrmMain::SecDestinations);
    const QString file = Env.UserFile(QStringLiteral("matrix_graph~.wcf"));
    const TJackClient late(Srv.Name(), QStringLiteral("late"), QStringList{QStringLiteral("o")},
                           QStringList{QStringLiteral("i")});
    ASSERT_TRUE(WaitFor([&] { return Group(DestHdr(), QStringLiteral("late")) != nullptr; }));
    Route(rmSet, {{Out(1), In(1)}});
    ASSERT_TRUE(Fed(In(1), QStringList{Out(1)}));

    Dlg.bConfirm = false; // refused: nothing changes
    W->actResetLayout->trigger();
    ASSERT_EQ(Dlg.Questions.size(), 1);
    EXPECT_TRUE(Dlg.Questions.value(0).contains(QStringLiteral("graph")))
        << Dlg.Questions.value(0).toStdString();
    EXPECT_EQ(W->SectionHorizontal(), TfrmMain::SecDestinations);

    Dlg.bConfirm = true;
    W->actResetLayout->trigger();
    EXPECT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->StatusText(), QStringLiteral("Layout reset."));
    EXPECT_EQ(W->SectionHorizontal(), TfrmMain::SecSources);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("late:i")) << text.toStdString();
    EXPECT_NE(Group(DestHdr(), QStringLiteral("late")), nullptr);
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
}
