// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of keeping connections, without a server: what is held, what comes back when ports
// appear, and when another program's connection is taken away.

#include "routing/ConnectionKeeper.h"

#include <gtest/gtest.h>

namespace {

using TLinks = std::vector<TConnectionKeeper::TLink>;

TConnectionKeeper Held() {
    TConnectionKeeper k;
    k.Hold({"sys:play_1", "sys:play_2", "sys:play_3"},
           {{"sys:play_1", {"a:out_1", "b:out_1"}}, {"sys:play_2", {"a:out_2"}}, {"other:in", {"a:out_1"}}});
    return k;
}

} // namespace

TEST(ConnectionKeeper, PortsThatAppearGetTheirHeldConnectionsWhereBothEndsArePresent) {
    const TConnectionKeeper k = Held();
    // Only the inputs named are held, with what fed them.
    EXPECT_EQ(k.Size(), 3);
    EXPECT_TRUE(k.HoldsInput("sys:play_3"));
    EXPECT_FALSE(k.HoldsInput("other:in"));
    const QSet<QString> present = {"sys:play_1", "sys:play_2", "sys:play_3", "a:out_1", "a:out_2"};
    const auto restore = [&](const QStringList& Arrived,
                             const QSet<TConnectionKeeper::TLink>& Connected = {}) {
        return k.ToRestore(
            Arrived, [&](const QString& P) { return present.contains(P); },
            [&](const QString& S, const QString& D) {
                return Connected.contains({S, D});
            });
    };
    // A client returns: its outputs' connections; b:out_1 is still away.
    EXPECT_EQ(restore({"a:out_1", "a:out_2"}),
              (TLinks{{"a:out_1", "sys:play_1"}, {"a:out_2", "sys:play_2"}}));
    // An input returns; what is connected already is left as it is; each connection once.
    EXPECT_EQ(restore({"sys:play_1", "a:out_1"}, {{"a:out_1", "sys:play_1"}}), TLinks{});
    EXPECT_EQ(restore({"sys:play_2", "a:out_2"}), (TLinks{{"a:out_2", "sys:play_2"}}));
    EXPECT_EQ(restore({"c:out_1"}), TLinks{});
}

TEST(ConnectionKeeper, TheUsersEditsChangeWhatIsHeldAndItsFileFormRoundTrips) {
    TConnectionKeeper k = Held();
    k.NoteEdit("b:out_1", "sys:play_1", false);
    k.NoteEdit("c:out_1", "sys:play_3", true);
    k.NoteEdit("c:out_1", "new:in_1", true); // an input the user routes becomes held
    k.NoteEdit("c:out_1", "new:in_1", true);
    EXPECT_EQ(k.Size(), 4);
    EXPECT_FALSE(k.Holds("b:out_1", "sys:play_1"));
    EXPECT_TRUE(k.HoldsInput("new:in_1"));
    // A removed connection no longer comes back with its output.
    EXPECT_EQ(k.ToRestore(
                  {"b:out_1"}, [](const QString&) { return true; },
                  [](const QString&, const QString&) { return false; }),
              TLinks{});

    TConnectionKeeper back;
    back.Hold(TGraphRouting::Parse(k.Routing().Text()));
    EXPECT_EQ(back.Routing().Text(), k.Routing().Text());
    EXPECT_EQ(back.Size(), 4);
    EXPECT_TRUE(back.HoldsInput("sys:play_3"));
    EXPECT_TRUE(back.Holds("c:out_1", "new:in_1"));

    // MIDI inputs keep their type through the file, whether held from the graph or edited.
    TConnectionKeeper m;
    m.Hold({"synth:midi_in", "sys:play_1"}, {{"synth:midi_in", {"seq:out"}}}, {"synth:midi_in"});
    m.NoteEdit("seq:out", "drum:midi_in", true, true);
    back.Hold(TGraphRouting::Parse(m.Routing().Text()));
    const TGraphRouting r = back.Routing();
    EXPECT_EQ(r.OfType(true).Inputs.size(), 2U);
    EXPECT_EQ(r.OfType(false).Inputs, (std::vector<TGraphRouting::TInput>{{"sys:play_1", {}, false}}));
    EXPECT_TRUE(back.Holds("seq:out", "drum:midi_in"));
}

TEST(ConnectionKeeper, ExclusiveTakesAwayOthersConnectionsToHeldInputsButNeverFightsInALoop) {
    TConnectionKeeper k = Held();
    QString warning;
    EXPECT_FALSE(k.TakeAway("x:out", "sys:play_1", 0, warning)) << "not exclusive";
    k.SetExclusive(true);
    EXPECT_FALSE(k.TakeAway("a:out_1", "sys:play_1", 0, warning)) << "held";
    EXPECT_FALSE(k.TakeAway("x:out", "other:in", 0, warning)) << "input not held";
    // Now and then: taken away every time.
    for (const int64_t t : {0, 1000, 2000, 3000})
        EXPECT_TRUE(k.TakeAway("x:out", "sys:play_3", t, warning)) << t;
    EXPECT_TRUE(warning.isEmpty());
    // Back within a second of two take-aways: it is let be, with a warning, and stays let be.
    EXPECT_TRUE(k.TakeAway("y:out", "sys:play_2", 10000, warning));
    EXPECT_TRUE(k.TakeAway("y:out", "sys:play_2", 10300, warning));
    EXPECT_FALSE(k.TakeAway("y:out", "sys:play_2", 10600, warning));
    EXPECT_TRUE(warning.contains("y:out")) << warning.toStdString();
    EXPECT_FALSE(k.TakeAway("y:out", "sys:play_2", 20000, warning));
    EXPECT_TRUE(warning.isEmpty());
    // Another connection to the same input is still enforced; the user's own edit, or turning
    // Exclusive on again, enforces the one let be again.
    EXPECT_TRUE(k.TakeAway("z:out", "sys:play_2", 20000, warning));
    k.NoteEdit("y:out", "sys:play_2", false);
    EXPECT_TRUE(k.TakeAway("y:out", "sys:play_2", 20100, warning));
}
