// SPDX-License-Identifier: GPL-3.0-or-later
// A graph's whole routing read from the device and made on it, as the window, Keep Connections
// and the command line all do it, against a scripted server.

#include "routing/GraphRoutingService.h"
#include "device/PortRegistry.h"
#include "device/RtgIfc_graph.h"
#include "tests/device/FakeGraph.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Type defaults to audio, so only the MIDI ports in the tests have to name theirs.
TGraphPortInfo Port(const char* Name, bool bOutput, TPortType Type = ptAudio) {
    return {QString::fromLatin1(Name), bOutput, Type};
}

// Each test gets its own device on a scripted server. The state S is shared between the test and
// the fake driver, so a test can change the server's ports, connections or refusals through S and
// then see there what the device really did.
class GraphRoutingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        S->Server.Ports = {
            Port("a:out_1", true),   Port("a:out_2", true),   Port("seq:midi_out", true, ptMidi),
            Port("sys:in_1", false), Port("sys:in_2", false), Port("synth:midi_in", false, ptMidi)};
        // The two sources of sys:in_1 are listed in reverse on purpose: the routing read back has
        // to name a:out_1 before a:out_2, which a plain copy of this order would not give.
        S->Server.Connections = {
            {"a:out_2", "sys:in_1"}, {"a:out_1", "sys:in_1"}, {"seq:midi_out", "synth:midi_in"}};
        G = std::make_unique<TRtgIfcGraph>(QStringLiteral("Tarvo"), 0, std::make_unique<TFakeDriver>(S),
                                           std::make_shared<TFakeClock>());
        G->Init({}, {}, {});
        // A fatal failure in SetUp keeps the test body from running, so the tests may take an
        // active device for granted.
        ASSERT_TRUE(G->bActive());
    }
    // Works on a sorted copy, so a test compares which connections exist and not the order in
    // which they were made or cut.
    std::vector<std::pair<QString, QString>> ServerConnections() const {
        auto c = S->Server.Connections;
        std::sort(c.begin(), c.end());
        return c;
    }

    std::shared_ptr<TFakeDriver::TState> S = std::make_shared<TFakeDriver::TState>();
    std::unique_ptr<TRtgIfcGraph> G;
};

} // namespace

TEST_F(GraphRoutingServiceTest, TheWholeRoutingNamesEveryInputOfBothTypesClientByClient) {
    const TGraphRouting r = TGraphRoutingService(*G).Whole();
    // synth comes before sys although the server lists the audio ports first: clients are ordered
    // by name across both types. sys:in_2 is named without sources, because an input that is named
    // but empty is emptied when the routing is made, while one left out would be untouched.
    const std::vector<TGraphRouting::TInput> want{{"synth:midi_in", {"seq:midi_out"}, true},
                                                  {"sys:in_1", {"a:out_1", "a:out_2"}, false},
                                                  {"sys:in_2", {}, false}};
    EXPECT_EQ(r.Inputs, want);

    // The grid's part replaces the type shown, in the grid's order; the other type comes from the graph.
    const TGraphRouting shown{{{"sys:in_2", {"a:out_2"}, false}, {"sys:in_1", {}, false}}};
    // The shown part differs from the server in order and sources, so a result taken from the
    // graph instead would have sys:in_1 first. The MIDI input follows after the two shown audio
    // inputs.
    const TGraphRouting saved = TGraphRoutingService(*G).WithShown(shown);
    ASSERT_EQ(saved.Inputs.size(), 3u);
    EXPECT_EQ(saved.Inputs[0].Name, "sys:in_2");
    EXPECT_EQ(saved.Inputs[2], (TGraphRouting::TInput{"synth:midi_in", {"seq:midi_out"}, true}));
}

TEST_F(GraphRoutingServiceTest, MakingARoutingMakesEachNamedInputExactlyAndTellsWhatCouldNotBe) {
    S->Server.Refusing = {"sys:in_2"};
    // One case for each input: sys:in_1 keeps a:out_2, loses a:out_1 and asks for an absent
    // source; sys:in_2 is refused by the server; nowhere:in does not exist; synth:midi_in is to
    // end up empty.
    const TGraphRouting wanted{{{"sys:in_1", {"a:out_2", "gone:out"}, false},
                                {"sys:in_2", {"a:out_1"}, false},
                                {"nowhere:in", {"a:out_1"}, false},
                                {"synth:midi_in", {}, true}}};
    std::vector<std::pair<QString, bool>> edits;
    // With nullopt both types are made. The callback hears of connections that really changed, so
    // the refused one must not turn up in edits.
    const TGraphRoutingService::TMade made =
        TGraphRoutingService(*G).Make(wanted, std::nullopt, [&](const TConnection& C, bool bOn) {
            edits.emplace_back(C.first + ">" + C.second, bOn);
        });

    // Sources others added are taken away, absent ports named, refusals told apart from them.
    EXPECT_EQ(ServerConnections(), (std::vector<std::pair<QString, QString>>{{"a:out_2", "sys:in_1"}}));
    EXPECT_EQ(made.Plan.Absent, (QStringList{"gone:out", "nowhere:in"}));
    // The two skipped are gone:out to sys:in_1 and a:out_1 to nowhere:in, each lacking one end.
    // The refused a:out_1 to sys:in_2 had both ends present and counts in NotConnected instead.
    EXPECT_EQ(made.Plan.Skipped, 2);
    EXPECT_EQ(made.NotConnected, 1);
    EXPECT_EQ(made.Refused, QStringList{"a:out_1 to sys:in_2 not connected"});
    EXPECT_EQ(edits, (std::vector<std::pair<QString, bool>>{{"a:out_1>sys:in_1", false},
                                                            {"seq:midi_out>synth:midi_in", false}}));
    // The device knows its own edits at once: the next reading needs no report from the server.
    EXPECT_EQ(TGraphRoutingService(*G).Whole().Inputs[1].Sources, QStringList{"a:out_2"});

    // One type only: the other is left alone.
    S->Server.Refusing.clear();
    // Only a:out_2 to sys:in_1 is left on the server at this point. The empty sys:in_1 would cut
    // it if audio were made too, so its survival shows that ptMidi limits the work to the MIDI
    // input.
    const TGraphRouting both{{{"sys:in_1", {}, false}, {"synth:midi_in", {"seq:midi_out"}, true}}};
    TGraphRoutingService(*G).Make(both, ptMidi);
    EXPECT_EQ(ServerConnections(), (std::vector<std::pair<QString, QString>>{
                                       {"a:out_2", "sys:in_1"}, {"seq:midi_out", "synth:midi_in"}}));
}

TEST(GraphRoutingServiceRead, FilesOfEitherFormAreReadAndAFaultyOneIsRefusedWithItsLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its text is on disk before Read opens the
    // path. EXPECT is used because ASSERT needs a function that returns nothing.
    const auto write = [&](const char* Name, const QByteArray& Text) {
        const QString f = dir.filePath(QString::fromLatin1(Name));
        QFile out(f);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Text);
        return f;
    };
    TPortRegistry ids;
    ids.Assign(TPortRegistry::psDest, {{"sys:in_1", "sys:in_2"}});
    ids.Assign(TPortRegistry::psSrc, {{"a:out_1"}});
    // The IDs are looked up and put into the file's text below, so the test does not depend on
    // which numbers the registry hands out.
    const int16_t d1 = ids.Id(TPortRegistry::psDest, "sys:in_1"),
                  s1 = ids.Id(TPortRegistry::psSrc, "a:out_1");
    QStringList unknown;

    // Each line reads destination=source. The first pair resolves to port names; 900 was never
    // assigned here, so the second pair is left out and reported in unknown while the rest of the
    // file is still read. The report names both IDs of the pair, even though the source is known.
    const TGraphRouting fromIds = TGraphRoutingService::Read(
        write("slots.rtg",
              QStringLiteral("[Tarvo Routing Matrix Data]\n%1=%2\n900=%2\n").arg(d1).arg(s1).toUtf8()),
        ids, unknown);
    ASSERT_EQ(fromIds.Inputs.size(), 1u);
    EXPECT_EQ(fromIds.Inputs[0], (TGraphRouting::TInput{"sys:in_1", {"a:out_1"}, false}));
    EXPECT_EQ(unknown, QStringList{QStringLiteral("channel ID 900 (destination) or %1 (source)").arg(s1)});

    const TGraphRouting graph = TGraphRoutingService::Read(
        write("graph.rtg", TGraphRouting::Magic + "\nsys:in_2\n\ta:out_1\n"), ids, unknown);
    EXPECT_EQ(graph.Inputs, (std::vector<TGraphRouting::TInput>{{"sys:in_2", {"a:out_1"}, false}}));

    const QString bad = write("bad.rtg", TGraphRouting::Magic + "\nsys:in_2\nno port here\n");
    try {
        TGraphRoutingService::Read(bad, ids, unknown);
        ADD_FAILURE() << "a faulty file was read";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().contains(QLatin1String("line 3"))) << E.Message().toStdString();
    }
    // A file with a foreign section and a missing file both throw, so a caller cannot mistake
    // either for a routing that names no inputs.
    EXPECT_THROW(TGraphRoutingService::Read(write("empty.rtg", "[Other]\n"), ids, unknown), Exception);
    EXPECT_THROW(TGraphRoutingService::Read(dir.filePath("missing.rtg"), ids, unknown), Exception);
}
