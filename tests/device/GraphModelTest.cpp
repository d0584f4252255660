// SPDX-License-Identifier: GPL-3.0-or-later
// The graph model fed with the server's reports in the orders a busy graph produces them, without
// a server.

#include "device/GraphModel.h"

#include <gtest/gtest.h>

namespace {

TGraphPortInfo Out(const char* Name) {
    return {QString::fromLatin1(Name), true, ptAudio};
}
TGraphPortInfo In(const char* Name) {
    return {QString::fromLatin1(Name), false, ptAudio};
}
TGraphEvent Conn(const char* Src, const char* Dst, bool bOn = true) {
    return {bOn ? TGraphEvent::geConnected : TGraphEvent::geDisconnected, Out(Src), QString::fromLatin1(Dst)};
}

class GraphModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        M.Reset({Out("a:out_1"), Out("a:out_2"), In("b:in_1"), In("b:in_2")}, {});
        M.Arrange(Reg, NumRtgSlots);
    }
    // The names of the sources feeding an input.
    QStringList Feeds(const char* Dst) const {
        QStringList out;
        for (const int16_t s : M.SourcesOf(M.Id(ctDest, QString::fromLatin1(Dst))))
            out << M.Name(ctSrc, s);
        return out;
    }
    TPortRegistry Reg;
    TGraphModel M;
};

} // namespace

TEST_F(GraphModelTest, OwnChangesEchoedLateChangeNothingWhileOthersCount) {
    // Connected and taken back before the server reported either.
    M.NoteOwn("a:out_1", "b:in_1", true);
    EXPECT_EQ(Feeds("b:in_1"), QStringList{"a:out_1"});
    M.NoteOwn("a:out_1", "b:in_1", false);
    auto ch = M.Apply({Conn("a:out_1", "b:in_1"), Conn("a:out_1", "b:in_1", false)});
    EXPECT_FALSE(ch.bConnections);
    EXPECT_TRUE(Feeds("b:in_1").isEmpty());

    // Another program's connection shows; so does its removal of one the window made, even when
    // it reaches the model right behind the echo of the window's own.
    ch = M.Apply({Conn("a:out_2", "b:in_1")});
    EXPECT_TRUE(ch.bConnections);
    M.NoteOwn("a:out_1", "b:in_1", true);
    EXPECT_EQ(Feeds("b:in_1"), (QStringList{"a:out_1", "a:out_2"}));
    ch = M.Apply({Conn("a:out_1", "b:in_1"), Conn("a:out_1", "b:in_1", false)});
    EXPECT_TRUE(ch.bConnections);
    EXPECT_EQ(Feeds("b:in_1"), QStringList{"a:out_2"});
}

TEST_F(GraphModelTest, APortGoneBeforeItsDisconnectArrivesAndARename) {
    M.Apply({Conn("a:out_1", "b:in_1"), Conn("a:out_2", "b:in_1")});
    M.NoteOwn("a:out_2", "b:in_2", true); // its report will never come
    auto ch = M.Apply({{TGraphEvent::geRemoved, Out("a:out_2"), {}}, Conn("a:out_2", "b:in_1", false)});
    EXPECT_TRUE(ch.bPorts);
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_EQ(Feeds("b:in_1"), QStringList{"a:out_1"});
    EXPECT_EQ(M.Id(ctSrc, "a:out_2"), NoChn);
    // Back again: the ID it had, and a connection another program makes counts.
    ch = M.Apply({{TGraphEvent::geAdded, Out("a:out_2"), {}}, Conn("a:out_2", "b:in_2")});
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_EQ(Feeds("b:in_2"), QStringList{"a:out_2"});
    EXPECT_EQ(M.Id(ctSrc, "a:out_2"), Reg.Id(TPortRegistry::psSrc, "a:out_2"));

    // A renamed port keeps its connections under its new name.
    ch = M.Apply({{TGraphEvent::geRenamed, Out("a:main"), QStringLiteral("a:out_1")}});
    EXPECT_TRUE(ch.bPorts);
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_EQ(Feeds("b:in_1"), QStringList{"a:main"});
    // Reports of other port types neither show nor disturb.
    ch = M.Apply({{TGraphEvent::geAdded, {QStringLiteral("m:midi_out"), true, ptMidi}, {}}});
    EXPECT_FALSE(ch.bPorts);
}

// While the window waits for ports to settle, a client may come and go and a port go and come
// back: arranged again, the same ports show, and the port that came back has no connection left.
TEST_F(GraphModelTest, PortsThatCameAndWentBetweenArrangingsLeaveNoTrace) {
    M.Apply({Conn("a:out_1", "b:in_1")});
    const TGraphPorts shown = M.Shown();
    M.Apply({{TGraphEvent::geAdded, Out("c:out"), {}},
             {TGraphEvent::geRemoved, Out("c:out"), {}},
             {TGraphEvent::geRemoved, Out("a:out_1"), {}},
             {TGraphEvent::geAdded, Out("a:out_1"), {}}});
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_EQ(M.Shown().Sources, shown.Sources);
    EXPECT_EQ(M.Shown().Destinations, shown.Destinations);
    EXPECT_TRUE(Feeds("b:in_1").isEmpty());
    // The same ports for fewer destination slots are arranged anew.
    M.Arrange(Reg, 1);
    ASSERT_EQ(M.Shown().Destinations.size(), 1U);
    EXPECT_EQ(M.Shown().Destinations[0].Ports.size(), 1U);
    EXPECT_EQ(M.OmittedDests(), 1);
}

// A client that came and went before anyone arranged its ports changes nothing shown; a shown
// port that went and came back does (its connections are gone).
TEST_F(GraphModelTest, OnlyPortsNeverShownComeAndGoUnnoticed) {
    M.Apply({Conn("a:out_1", "b:in_1")});
    M.Apply({{TGraphEvent::geAdded, Out("c:out"), {}}, {TGraphEvent::geAdded, In("c:in"), {}}});
    EXPECT_FALSE(M.ArrangedAsNow(Reg, NumRtgSlots));
    M.Apply({{TGraphEvent::geRemoved, In("c:in"), {}}, {TGraphEvent::geRemoved, Out("c:out"), {}}});
    EXPECT_TRUE(M.ArrangedAsNow(Reg, NumRtgSlots));
    EXPECT_FALSE(M.ArrangedAsNow(Reg, 1)); // fewer slots arrange anew

    M.Apply({{TGraphEvent::geRemoved, Out("a:out_1"), {}}, {TGraphEvent::geAdded, Out("a:out_1"), {}}});
    EXPECT_FALSE(M.ArrangedAsNow(Reg, NumRtgSlots));
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_TRUE(Feeds("b:in_1").isEmpty());
    EXPECT_TRUE(M.ArrangedAsNow(Reg, NumRtgSlots));
}

TEST_F(GraphModelTest, ServerLossMidLineLeavesNothingShown) {
    const auto ch =
        M.Apply({Conn("a:out_1", "b:in_1"), {TGraphEvent::geLost, {}, {}}, Conn("a:out_2", "b:in_2")});
    EXPECT_TRUE(ch.bLost);
    M.Clear();
    EXPECT_EQ(M.Id(ctDest, "b:in_1"), NoChn);
    EXPECT_TRUE(M.Shown().Destinations.empty());
    EXPECT_TRUE(M.SourcesOf(0).empty());
    EXPECT_EQ(M.PortCount(), 0);
}

// Switched to MIDI, only MIDI ports are shown, numbered by a registry of their own, and only
// MIDI reports change the shown ports; the audio connections stay known for the switch back.
TEST_F(GraphModelTest, EachPortTypeShowsOnItsOwn) {
    const TGraphPortInfo midiOut{QStringLiteral("seq:out"), true, ptMidi};
    const TGraphPortInfo midiIn{QStringLiteral("synth:midi_in"), false, ptMidi};
    M.Apply(
        {{TGraphEvent::geAdded, midiOut, {}}, {TGraphEvent::geAdded, midiIn, {}}, Conn("a:out_1", "b:in_1")});
    M.Apply({{TGraphEvent::geConnected, midiOut, midiIn.Name}});
    TPortRegistry midiReg;
    M.SetShownType(ptMidi);
    M.Arrange(midiReg, NumRtgSlots);
    ASSERT_EQ(M.Shown().Sources.size(), 1U);
    ASSERT_EQ(M.Shown().Destinations.size(), 1U);
    EXPECT_EQ(M.Shown().Destinations[0].Ports[0].Name, midiIn.Name);
    EXPECT_EQ(Feeds("synth:midi_in"), QStringList{"seq:out"});
    // No audio port is offered beside a MIDI one.
    EXPECT_EQ(M.Id(ctSrc, "a:out_1"), NoChn);
    EXPECT_EQ(M.Id(ctDest, "b:in_1"), NoChn);
    EXPECT_EQ(midiReg.Id(TPortRegistry::psSrc, "a:out_1"), NoChn);
    EXPECT_TRUE(M.Connected("a:out_1", "b:in_1"));

    EXPECT_FALSE(M.Apply({{TGraphEvent::geAdded, Out("c:out_1"), {}}}).bPorts);
    EXPECT_TRUE(M.Apply({{TGraphEvent::geRemoved, midiOut, {}}}).bPorts);

    M.SetShownType(ptAudio);
    M.Arrange(Reg, NumRtgSlots);
    EXPECT_EQ(Feeds("b:in_1"), QStringList{"a:out_1"});
    EXPECT_EQ(M.Id(ctDest, "synth:midi_in"), NoChn);
    EXPECT_NE(M.Id(ctSrc, "c:out_1"), NoChn);
}
