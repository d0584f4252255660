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

// Files as people write them: no title, comments and blank lines anywhere, any indentation, no
// section (audio), sections in any case.
TEST(GraphRoutingFile, HandWrittenFilesReadAsMeant) {
    using TIn = TGraphRouting::TInput;
    const struct {
        const char* What;
        QByteArray Text;
        std::vector<TIn> Want;
    } cases[] = {
        {"no title, no section",
         "\xEF\xBB\xBF# my studio\r\n\r\nsys:play_1\r\n\tsrc:out_1\r\n    # a comment among the sources\r\n"
         "    src:out_2 \r\n \t src:out_3\r\n\nsys:play_2\r\n",
         {{"sys:play_1", {"src:out_1", "src:out_2", "src:out_3"}, false}, {"sys:play_2", {}, false}}},
        {"sections in any case, audio before the first",
         "a:in\n  b:out\n[MIDI]\nsynth:midi_in\n\tseq:midi_out\n  [ Audio ]  \nc:in\n",
         {{"a:in", {"b:out"}, false}, {"synth:midi_in", {"seq:midi_out"}, true}, {"c:in", {}, false}}},
        {"names escaped where reading would take them apart",
         "\\x23a:in \n\t\\x5bb:out\\x20\n",
         {{"#a:in", {"[b:out "}, false}}},
    };
    for (const auto& c : cases) {
        QString refusal;
        EXPECT_EQ(TGraphRouting::FormOf(c.Text), TGraphRouting::fmGraph) << c.What;
        EXPECT_EQ(TGraphRouting::Parse(c.Text, &refusal).Inputs, c.Want) << c.What;
        EXPECT_EQ(refusal, QString()) << c.What;
    }
    // Blanks at a name's end survive a round trip, as reading trims the lines.
    TGraphRouting blanks;
    blanks.Inputs = {{"sys:in ", {"src:out "}, false}};
    EXPECT_EQ(TGraphRouting::Parse(blanks.Text()).Inputs, blanks.Inputs);
}

// A line that is neither a port name, a section nor a comment refuses the whole file by its number.
TEST(GraphRoutingFile, AStrayLineRefusesTheFileByItsNumber) {
    const struct {
        QByteArray Text;
        QString Refusal;
    } cases[] = {
        {"# notes\n\n[video]\nv:in\n",
         R"(line 3: unknown section "[video]" (the sections are [audio] and [midi]))"},
        {"sys:in\n[audio\n", R"(line 2: unknown section "[audio" (the sections are [audio] and [midi]))"},
        {"\tsrc:out_1\nsys:in\n", R"(line 1: "src:out_1" is indented, but no input comes before it)"},
        {"sys:in\n\tsrc:out\n[midi]\n  seq:out\n",
         R"(line 4: "seq:out" is indented, but no input comes before it)"},
        {"sys:in\n\tsrc:out_1\r\nsystem playback 2\r\n",
         R"(line 3: "system playback 2" is no port name (client:port))"},
        {"sys:in\n\t:out\n", R"(line 2: ":out" is no port name (client:port))"},
        {TGraphRouting::Magic + "\n[audio]\nsys:\n", R"(line 3: "sys:" is no port name (client:port))"},
    };
    for (const auto& c : cases) {
        QString refusal;
        EXPECT_TRUE(TGraphRouting::Parse(c.Text, &refusal).Inputs.empty()) << c.Text.toStdString();
        EXPECT_EQ(refusal, c.Refusal);
    }
}

// The emulated device's files are told by their section, which no file of the graph can hold; a
// file of blanks and comments holds nothing.
TEST(GraphRoutingFile, TheEmulatedFormIsToldByItsSection) {
    QByteArray utf16 = "\xFF\xFE";
    for (const char ch : QByteArray("[Tarvo Routing Matrix Data]\r\n100=203\r\n"))
        utf16 += QByteArray(1, ch) + '\0';
    const struct {
        QByteArray Text;
        TGraphRouting::TForm Form;
    } cases[] = {
        {"", TGraphRouting::fmNone},
        {"# only a comment\n\n  \t\n", TGraphRouting::fmNone},
        {"[Tarvo Routing Matrix Data]\r\n100=203\r\n101=-1\r\n", TGraphRouting::fmSlots},
        {"; saved by hand\n[tarvo routing matrix data]\n1=2\n", TGraphRouting::fmSlots},
        {utf16, TGraphRouting::fmSlots},
        {"100=203\n", TGraphRouting::fmGraph}, // no section: refused as a graph's, by its line
        {TGraphRouting::Magic + "\n", TGraphRouting::fmGraph},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGraphRouting::FormOf(c.Text), c.Form) << c.Text.toStdString();
}
