// SPDX-License-Identifier: GPL-3.0-or-later
// The graph device's timing, told by a scripted server and a clock the test moves: when ports
// show, when a client that only came and went costs nothing, how the server's loss and return
// are followed, and that connections read apart from the ports never undo a later report.

#include "FakeGraph.h"
#include "device/RtgIfc_graph.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

TGraphPortInfo Out(const QString& Name) {
    return {Name, true, ptAudio};
}
TGraphPortInfo In(const QString& Name) {
    return {Name, false, ptAudio};
}

class GraphDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Work.isValid());
        S->Server.Ports = {Out("a:out_1"), Out("a:out_2"), In("sys:in_1"), In("sys:in_2")};
    }
    void Start() {
        Ifc = std::make_unique<TRtgIfcGraph>(QStringLiteral("Tarvo"), 0, std::make_unique<TFakeDriver>(S),
                                             Clock);
        Ifc->SetWorkPath(Work.path());
        Ifc->SetOnPortsChanged([this](TRtgIfc*) { ++PortsChanged; });
        Ifc->SetOnRoutingChanged([this](TRtgIfc*) { ++RoutingChanged; });
        Ifc->Init([this](TRtgIfc*) { ++Available; }, [this](TRtgIfc*) { ++Unavailable; }, {});
    }
    // A client of Outputs outputs comes: the server has it and reports it, port by port.
    void Arrive(const QString& Client, int Outputs = 1) {
        for (int i = 1; i <= Outputs; ++i) {
            const TGraphPortInfo p = Out(QStringLiteral("%1:out_%2").arg(Client).arg(i));
            S->Server.Ports.push_back(p);
            S->OnEvents({{TGraphEvent::geAdded, p, {}}});
        }
    }
    void Leave(const QString& Client) {
        std::vector<TGraphEvent> gone;
        std::erase_if(S->Server.Ports, [&](const TGraphPortInfo& p) {
            if (!p.Name.startsWith(Client + QLatin1Char(':'))) return false;
            gone.push_back({TGraphEvent::geRemoved, p, {}});
            return true;
        });
        S->OnEvents(gone);
    }
    bool Shown(const QString& Port) const { return Ifc->SourceId(Port) >= 0; }
    QStringList FeedsOf(const QString& Input) const {
        QStringList out;
        for (const int16_t s : Ifc->SourcesOf(Ifc->DestId(Input)))
            out << Ifc->SourcePort(s);
        return out;
    }

    QTemporaryDir Work;
    std::shared_ptr<TFakeDriver::TState> S = std::make_shared<TFakeDriver::TState>();
    std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
    std::unique_ptr<TRtgIfcGraph> Ifc;
    int PortsChanged = 0, RoutingChanged = 0, Available = 0, Unavailable = 0;
};

} // namespace

TEST_F(GraphDeviceTest, AClientsPortsShowOnceTheySettled) {
    Start();
    ASSERT_TRUE(Ifc->bActive());
    EXPECT_TRUE(Shown("a:out_2"));

    Arrive("c");
    Clock->Advance(1);
    Arrive("c2");
    Clock->Advance(1);
    EXPECT_EQ(PortsChanged, 0);
    EXPECT_FALSE(Shown("c:out_1"));
    Clock->Advance(1);
    EXPECT_EQ(PortsChanged, 1) << "both reports within the settling time change the layout once";
    EXPECT_TRUE(Shown("c:out_1"));
    EXPECT_TRUE(Shown("c2:out_1"));
    Clock->Advance(1000);
    EXPECT_EQ(PortsChanged, 1);
}

TEST_F(GraphDeviceTest, PortsOfATypeNotShownChangeNothingShown) {
    Start();
    const TGraphPortInfo midi{QStringLiteral("seq:midi_out"), true, ptMidi};
    S->Server.Ports.push_back(midi);
    S->OnEvents({{TGraphEvent::geAdded, midi, {}}});
    Clock->Advance(TRtgIfcGraph::ArrivalsFollowMs * 4);
    EXPECT_TRUE(Ifc->Model().HasPort(midi.Name));
    EXPECT_EQ(PortsChanged, 0);
    EXPECT_FALSE(Shown(midi.Name));

    // Shown once its type is: the other type's IDs are its own.
    Ifc->SetPortType(ptMidi);
    EXPECT_TRUE(Shown(midi.Name));
    EXPECT_FALSE(Shown("a:out_1"));
}

TEST_F(GraphDeviceTest, ArrivalsAmidChurnWaitAndAClientGoneBeforeItShowsCostsNothing) {
    Start();
    Arrive("c");
    Clock->Advance(TRtgIfcGraph::PortsSettleMs);
    ASSERT_EQ(PortsChanged, 1);

    // Another client 50 ms later: amid churn, it shows 150 ms after it came.
    Clock->Advance(47);
    Arrive("d", 2);
    Clock->Advance(TRtgIfcGraph::ArrivalsFollowMs - 1);
    EXPECT_EQ(PortsChanged, 1);
    EXPECT_FALSE(Shown("d:out_1"));
    Clock->Advance(1);
    EXPECT_EQ(PortsChanged, 2);
    EXPECT_TRUE(Shown("d:out_2"));

    // Long after the last change a client shows at once again.
    Clock->Advance(40);
    Arrive("f");
    Clock->Advance(TRtgIfcGraph::PortsSettleMs);
    EXPECT_EQ(PortsChanged, 3);

    // One that comes amid churn and goes before it would show: nothing shown changes, nobody is
    // told, and the server is not read again.
    Clock->Advance(20);
    Arrive("e");
    Clock->Advance(100);
    Leave("e");
    Clock->Advance(TRtgIfcGraph::ArrivalsFollowMs * 2);
    EXPECT_EQ(PortsChanged, 3);
    EXPECT_EQ(RoutingChanged, 0);
    EXPECT_EQ(S->PortReads, 1);
    EXPECT_FALSE(Shown("e:out_1"));
}

TEST_F(GraphDeviceTest, DeparturesShowAtOnceEvenAmidChurn) {
    Start();
    Arrive("c");
    Clock->Advance(10);
    EXPECT_EQ(PortsChanged, 1);
    // Amid churn a client that goes is taken out after the settling time only; the arrival that
    // waits beside it shows with it.
    Arrive("d");
    Leave("a");
    Clock->Advance(TRtgIfcGraph::PortsSettleMs);
    EXPECT_EQ(PortsChanged, 2);
    EXPECT_FALSE(Shown("a:out_1"));
    EXPECT_TRUE(Shown("d:out_1"));
}

TEST_F(GraphDeviceTest, ALostServerIsAwaitedAndTheGraphReadAfreshWhenItReturns) {
    S->Server.Connections = {{"a:out_1", "sys:in_1"}};
    Start();
    EXPECT_EQ(FeedsOf("sys:in_1"), QStringList{"a:out_1"});

    S->Server.bUp = false;
    S->OnEvents({{TGraphEvent::geLost, {}, {}}});
    EXPECT_FALSE(Ifc->bActive());
    EXPECT_EQ(Unavailable, 1);
    EXPECT_EQ(RoutingChanged, 1) << "the grid empties";
    EXPECT_EQ(S->ClosedAfterLoss, true) << "a lost server's client is let go without waiting";
    EXPECT_EQ(Ifc->UnavailableText(),
              QStringLiteral("Test server \"bench\" stopped. Waiting for it to return"));
    EXPECT_FALSE(Shown("a:out_1"));

    const int opens = S->Opens;
    Clock->Advance(TRtgIfcGraph::RetryMs);
    EXPECT_EQ(S->Opens, opens + 1);
    EXPECT_EQ(Available, 1);

    // It returns with another graph: what it has now is shown, nothing of before.
    S->Server = {};
    S->Server.Ports = {Out("z:out_1"), In("sys:in_1")};
    S->Server.Connections = {{"z:out_1", "sys:in_1"}};
    Clock->Advance(TRtgIfcGraph::RetryMs - 1);
    EXPECT_EQ(Available, 1);
    Clock->Advance(1);
    EXPECT_EQ(Available, 2);
    EXPECT_TRUE(Ifc->bActive());
    EXPECT_TRUE(Ifc->UnavailableText().isEmpty());
    EXPECT_TRUE(Shown("z:out_1"));
    EXPECT_FALSE(Shown("a:out_1"));
    EXPECT_EQ(FeedsOf("sys:in_1"), QStringList{"z:out_1"});
    const int retries = S->Opens;
    Clock->Advance(TRtgIfcGraph::RetryMs * 4);
    EXPECT_EQ(S->Opens, retries) << "no retries while connected";

    // A report it could not read: the whole graph is read again, and shows.
    S->Server.Ports.push_back(Out("y:out_1"));
    S->Server.Connections = {{"y:out_1", "sys:in_1"}};
    S->OnEvents({{TGraphEvent::geResync, {}, {}}});
    Clock->Advance(TRtgIfcGraph::PortsSettleMs);
    EXPECT_TRUE(Shown("y:out_1"));
    EXPECT_EQ(FeedsOf("sys:in_1"), QStringList{"y:out_1"});
}

TEST_F(GraphDeviceTest, AnAbsentServerAtTheStartIsAwaited) {
    S->Server.bUp = false;
    Start();
    EXPECT_EQ(Unavailable, 1);
    EXPECT_EQ(Ifc->UnavailableText(),
              QStringLiteral("Test server \"bench\" not running. Waiting for it to start"));
    S->Server.bUp = true;
    Clock->Advance(TRtgIfcGraph::RetryMs);
    EXPECT_EQ(Available, 1);
    EXPECT_TRUE(Shown("a:out_1"));
}

TEST_F(GraphDeviceTest, ConnectionsReadAtOpeningComeBeforeLaterReports) {
    S->Server.Connections = {{"a:out_1", "sys:in_1"}, {"a:out_2", "sys:in_2"}};
    std::promise<void> gate;
    S->ConnectionsGate = gate.get_future().share();
    Start();
    // The start did not wait for the connections: they are read on a thread of their own.
    EXPECT_TRUE(Ifc->bActive());
    EXPECT_EQ(S->ConnectionReads, 0);
    gate.set_value();
    // A report that came after the reading undoes one of its connections: it stays undone.
    S->OnEvents({{TGraphEvent::geDisconnected, Out("a:out_1"), QStringLiteral("sys:in_1")}});
    EXPECT_EQ(S->ConnectionReads, 1);
    EXPECT_TRUE(FeedsOf("sys:in_1").isEmpty());
    EXPECT_EQ(FeedsOf("sys:in_2"), QStringList{"a:out_2"});
}

TEST(GraphEventQueue, ReportsOfOtherThreadsReachTheMainThreadInOrderAndNoneAfterStop) {
    int argc = 1;
    char arg0[] = "device_tests";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<std::vector<QString>> rounds;
    bool bOffMain = false;
    auto queue = std::make_shared<TGraphEventQueue>([&](std::vector<TGraphEvent> Events) {
        bOffMain = bOffMain || QThread::currentThread() != app.thread();
        rounds.emplace_back();
        for (const TGraphEvent& e : Events)
            rounds.back().push_back(e.Port.Name);
    });
    auto postFromThread = [&](int N) {
        std::thread([&queue, N] {
            for (int i = 0; i < N; ++i)
                queue->Post({TGraphEvent::geAdded, Out(QString::number(i)), {}});
        }).join();
    };

    postFromThread(100);
    EXPECT_TRUE(rounds.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(rounds.size(), 1u) << "one wake-up for the whole burst";
    ASSERT_EQ(rounds[0].size(), 100u);
    EXPECT_EQ(rounds[0].front(), "0");
    EXPECT_EQ(rounds[0].back(), "99");
    EXPECT_FALSE(bOffMain);

    // Queued before the stop, delivered after it: dropped, as is all that follows.
    postFromThread(3);
    queue->Stop();
    postFromThread(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(rounds.size(), 1u);

    // A queue freed while its delivery waits in the event loop.
    auto doomed =
        std::make_shared<TGraphEventQueue>([&](std::vector<TGraphEvent>) { rounds.emplace_back(); });
    doomed->Post({TGraphEvent::geLost, {}, {}});
    doomed.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(rounds.size(), 1u);
}
