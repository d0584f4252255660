// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing a graph in line with a routing file, worked out without a server.

#include "routing/GraphApply.h"

#include <gtest/gtest.h>

namespace {

QSet<QString> Set(const QStringList& L) {
    return QSet<QString>(L.begin(), L.end());
}

} // namespace

TEST(GraphApplyPlan, NamedInputsBecomeExactlyAsSavedAbsentPortsAreNamedOnce) {
    TGraphRouting file;
    file.Inputs = {{"sys:play_1", {"a:out_1", "late:out_1"}},
                   {"sys:play_2", {}},
                   {"gone:in_1", {"late:out_1", "a:out_2"}},
                   {"gone:in_2", {}}};
    const QSet<QString> ports =
        Set({"sys:play_1", "sys:play_2", "sys:play_3", "a:out_1", "a:out_2", "b:out_1"});
    const TFeedMap feeds = {{"sys:play_1", Set({"b:out_1"})},
                            {"sys:play_2", Set({"a:out_2", "b:out_1"})},
                            {"sys:play_3", Set({"b:out_1"})}};
    const TGraphApplyPlan plan = TGraphApplyPlan::Make(file, ports, feeds);
    EXPECT_EQ(plan.Connect, (std::vector<TConnection>{{"a:out_1", "sys:play_1"}}));
    // What others added to a named input goes; an input the file does not name stays as it is.
    EXPECT_EQ(plan.Disconnect,
              (std::vector<TConnection>{
                  {"b:out_1", "sys:play_1"}, {"a:out_2", "sys:play_2"}, {"b:out_1", "sys:play_2"}}));
    // An absent input that is to stay unconnected is no loss.
    EXPECT_EQ(plan.Absent, (QStringList{"late:out_1", "gone:in_1"}));
    EXPECT_EQ(plan.Skipped, 3);

    // Once everything is made, nothing is left to do.
    TFeedMap done = feeds;
    done["sys:play_1"] = Set({"a:out_1"});
    done["sys:play_2"].clear();
    const TGraphApplyPlan again = TGraphApplyPlan::Make(file, ports + Set({"late:out_1", "gone:in_1"}), done);
    EXPECT_TRUE(again.Disconnect.empty());
    EXPECT_EQ(again.Connect,
              (std::vector<TConnection>{
                  {"late:out_1", "sys:play_1"}, {"late:out_1", "gone:in_1"}, {"a:out_2", "gone:in_1"}}));
    EXPECT_TRUE(again.Absent.isEmpty());
}

TEST(GraphApplyPlan, TheGraphAsAFileListsEveryInputInReadingOrder) {
    const TGraphRouting r = GraphRoutingOf({"b:in_10", "b:in_2", "system:playback_1"},
                                           {{"b:in_2", Set({"x:out_10", "x:out_9"})}});
    ASSERT_EQ(r.Inputs.size(), 3U);
    EXPECT_EQ(r.Inputs[0], (TGraphRouting::TInput{"system:playback_1", {}}));
    EXPECT_EQ(r.Inputs[1], (TGraphRouting::TInput{"b:in_2", {"x:out_9", "x:out_10"}}));
    EXPECT_EQ(r.Inputs[2].Name, "b:in_10");
}

// Each port is named under its type; a file from before MIDI ports (no [midi] section) reads as
// audio, and sections of types the program does not know are passed over.
TEST(GraphRoutingFile, NamesEachPortWithItsTypeAndReadsOlderFilesAsAudio) {
    const QByteArray old = TGraphRouting::Magic + "\n[audio]\nsystem:playback_1\n\tsrc:out_1\n";
    const TGraphRouting a = TGraphRouting::Parse(old);
    ASSERT_EQ(a.Inputs.size(), 1U);
    EXPECT_EQ(a.Inputs[0], (TGraphRouting::TInput{"system:playback_1", {"src:out_1"}, false}));
    EXPECT_EQ(a.Text(), old); // audio alone is written as before

    TGraphRouting both = GraphRoutingOf({"synth:midi_in", "system:playback_1", "#odd:in"},
                                        {{"synth:midi_in", Set({"seq:out"})}, {"#odd:in", Set({"seq:out"})}},
                                        Set({"synth:midi_in", "#odd:in"}));
    const QByteArray text = both.Text();
    EXPECT_EQ(text, TGraphRouting::Magic + "\n[audio]\nsystem:playback_1\n[midi]\n\\x23odd:in\n\tseq:out\n"
                                           "synth:midi_in\n\tseq:out\n");
    const TGraphRouting back = TGraphRouting::Parse(text);
    EXPECT_EQ(back.Text(), text);
    EXPECT_EQ(back.OfType(true).Inputs.size(), 2U);
    EXPECT_EQ(back.OfType(false).Inputs,
              (std::vector<TGraphRouting::TInput>{{"system:playback_1", {}, false}}));

    const TGraphRouting other =
        TGraphRouting::Parse(TGraphRouting::Magic + "\n[video]\nv:in\n\tv:out\n[midi]\nm:in\n\tm:out\n");
    EXPECT_EQ(other.Inputs, (std::vector<TGraphRouting::TInput>{{"m:in", {"m:out"}, true}}));
}
