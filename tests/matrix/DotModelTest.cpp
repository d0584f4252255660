// SPDX-License-Identifier: GPL-3.0-or-later
// The dot rules on hand-built trees: the visible columns and rows are given as lists, so a
// collapsed group is simply a group in the list and no widget is needed.

#include <gtest/gtest.h>

#include <utility>

#include "DotKindPrint.h"
#include "routing/Router.h"
#include "tests/routing/RouterTestUtil.h"

namespace {

using TNodes = std::vector<const THdrNode*>;
using TKinds = std::vector<std::vector<TDotKind>>;

// Sources: In 1-8 (IDs 512-519) with the sub-groups Pair 1-2 and Rest 3-8, Aux 9-16 (520-527),
// Mic 17 (528). Destinations: Out 1-8 (IDs 0-7, slots 0-7), Bus 9-16 (IDs 8-15, slots 8-15)
// with Front 9-12 and Back 13-16.
class DotModelTest : public ::testing::Test {
protected:
    explicit DotModelTest(int SampleRate = 48000) {
        In = src.Group(1, 512, 8, 0, nullptr, false);
        Pair = src.Group(1, 512, 2, 0, In);
        Rest = src.Group(3, 514, 6, 2, In);
        Aux = src.Group(9, 520, 8, 8);
        Mic = src.Group(17, 528, 1, 16);
        Out = dst.Group(1, 0, 8, 0);
        Bus = dst.Group(9, 8, 8, 8, nullptr, false);
        Front = dst.Group(9, 8, 4, 8, Bus);
        dst.Group(13, 12, 4, 12, Bus);
        ifc = StartTestIfc(SampleRate);
        router.Init(ifc.get(), dst.FirstTop(), cfgSlots, hwSlots);
        // The device starts with routes of its own.
        for (const THdrNode* d : dst.Root()->Subs())
            for (const THdrNode* s : src.Root()->Subs())
                Route(d, s, rmRemove);
        model.SetRouter(&router);
    }

    void Route(const THdrNode* d, const THdrNode* s, TRouteMode m = rmSet) {
        router.SetRouteMode(m);
        router.SetRoute(d, s);
        router.SetRouteMode(rmNone);
    }

    // The kinds over the given rows and columns, computed afresh.
    TKinds Kinds(const TNodes& Rows, const TNodes& Cols) {
        model.SetNodes(Rows, Cols);
        model.Update(0, model.Rows() - 1, false);
        return Dots();
    }
    TKinds Dots() const {
        TKinds k(static_cast<size_t>(model.Rows()));
        for (int32_t a = 0; a < model.Rows(); ++a)
            k[static_cast<size_t>(a)].assign(model.Dots()[a], model.Dots()[a] + model.Cols());
        return k;
    }
    static TNodes Leaves(const THdrNode* g) { return {g->Subs().begin(), g->Subs().end()}; }
    static const THdrNode* Ch(const THdrNode* g, int i) { return g->Subs().at(static_cast<size_t>(i)); }

    TTestTree src, dst;
    THdrNode *In, *Pair, *Rest, *Aux, *Mic, *Out, *Bus, *Front;
    std::unique_ptr<TTestIfc> ifc;
    TRouter router;
    uint16_t cfgSlots = 0, hwSlots = 0;
    TDotModel model;
};

constexpr TDotKind NA = dkNA, DOT = dkDOT, CIRCLE = dkCIRCLE, LINE = dkLINE;

TEST_F(DotModelTest, InStepGroupShowsDotsAtEveryExpansion) {
    Route(Out, Aux); // slots 0-7 <- 520-527
    EXPECT_EQ(Kinds({Out}, {In, Aux}), (TKinds{{NA, DOT}}));
    // Each source channel continues the run.
    EXPECT_EQ(Kinds({Out}, Leaves(Aux)), TKinds(1, std::vector<TDotKind>(8, DOT)));
    // Each destination channel sits in step within the collapsed group.
    EXPECT_EQ(Kinds(Leaves(Out), {Aux}), TKinds(8, {DOT}));
    // Both expanded: the diagonal.
    const TKinds both = Kinds(Leaves(Out), Leaves(Aux));
    for (size_t d = 0; d < 8; ++d)
        for (size_t s = 0; s < 8; ++s)
            EXPECT_EQ(both[d][s], d == s ? DOT : NA) << d << "," << s;
}

TEST_F(DotModelTest, RulesByRouteKind) {
    // The sources of one case are routed after the device has been cleared of the previous.
    struct TCase {
        const char* Name;
        std::vector<std::pair<const THdrNode*, const THdrNode*>> Routes;
        TNodes Rows, Cols;
        TKinds Expected;
    };
    const TCase cases[] = {
        {"a run stops at the first node that does not continue it",
         {{Out, In}},
         {Out},
         {Pair, Rest, Aux},
         {{DOT, DOT, NA}}},
        {"one source on every slot: a line on the channel",
         {{Ch(Out, 0), Ch(Aux, 2)},
          {Ch(Out, 1), Ch(Aux, 2)},
          {Ch(Out, 2), Ch(Aux, 2)},
          {Ch(Out, 3), Ch(Aux, 2)},
          {Ch(Out, 4), Ch(Aux, 2)},
          {Ch(Out, 5), Ch(Aux, 2)},
          {Ch(Out, 6), Ch(Aux, 2)},
          {Ch(Out, 7), Ch(Aux, 2)}},
         {Out},
         {Ch(Aux, 1), Ch(Aux, 2), Mic},
         {{NA, LINE, NA}}},
        {"one source on every slot: a circle on its collapsed group",
         {{Out, Ch(Aux, 2)}},
         {Out},
         {In, Aux},
         {{NA, CIRCLE}}},
        {"two of eight slots from a group",
         {{Ch(Out, 0), Ch(Aux, 0)}, {Ch(Out, 1), Ch(Aux, 1)}},
         {Out},
         {Aux},
         {{CIRCLE}}},
        {"a pair in step with its group", {{Out, Pair}}, {Out}, {Pair, Rest}, {{DOT, NA}}},
        {"the same pair two slots on",
         {{Ch(Out, 2), Ch(Pair, 0)}, {Ch(Out, 3), Ch(Pair, 1)}},
         {Out},
         {Pair, Rest},
         {{CIRCLE, NA}}},
        // Front is narrower than Aux, so Bus decides where a channel sits.
        {"single destinations at the same and at another place",
         {{Ch(Front, 2), Ch(Aux, 2)}, {Ch(Front, 3), Ch(Aux, 2)}},
         {Ch(Front, 2), Ch(Front, 3)},
         {In, Aux},
         {{NA, DOT}, {NA, CIRCLE}}},
        {"a single channel and a single destination",
         {{Ch(Out, 5), Mic}},
         {Ch(Out, 5)},
         {Aux, Mic},
         {{NA, DOT}}},
    };
    for (const TCase& c : cases) {
        for (const THdrNode* d : dst.Root()->Subs())
            for (const THdrNode* s : src.Root()->Subs())
                Route(d, s, rmRemove);
        for (const auto& [d, s] : c.Routes)
            Route(d, s);
        EXPECT_EQ(Kinds(c.Rows, c.Cols), c.Expected) << c.Name;
    }
}

TEST_F(DotModelTest, PreviewMarksWhatItAddsChangesAndRemoves) {
    Route(Out, Aux);                // dot
    Route(Ch(Front, 0), Ch(In, 0)); // Bus: one of eight slots, a circle
    Route(Ch(Out, 0), Mic);
    EXPECT_EQ(Kinds({Out, Bus}, {In, Aux}), (TKinds{{NA, CIRCLE}, {CIRCLE, NA}}));
    model.Save();
    router.SetRouteMode(rmSetPreview);
    router.SetRoute(Out, In);
    router.SetRoute(Bus, In);
    model.Update(0, 1, true);
    EXPECT_EQ(Dots(), (TKinds{{dkPREVdot, dkDELcircle}, {dkCHGdot, NA}}));
    // Back to the real table: the preview leaves no mark.
    router.SetRouteMode(rmNone);
    model.Update(1, 0, true);
    EXPECT_EQ(Dots(), (TKinds{{NA, CIRCLE}, {CIRCLE, NA}}));
}

TEST_F(DotModelTest, UpdateReportsExactlyTheChangedCells) {
    Kinds(Leaves(Out), Leaves(Aux));
    Route(Out, Aux);
    std::vector<std::pair<int32_t, int32_t>> seen;
    const auto note = [&](int32_t a, int32_t i) { seen.emplace_back(a, i); };
    model.Update(7, 2, false, note); // rows 2..7 only
    EXPECT_EQ(seen,
              (std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
    EXPECT_EQ(model.Get(0, 0), NA);
    seen.clear();
    model.Update(-5, 100, false, note); // clipped to the matrix
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    seen.clear();
    model.Update(0, 7, false, note);
    EXPECT_TRUE(seen.empty());

    // New lists keep the kinds of the overlap until they are recomputed.
    model.SetNodes(Leaves(Out), {Ch(Aux, 0)});
    EXPECT_EQ(Dots(), TKinds({{DOT}, {NA}, {NA}, {NA}, {NA}, {NA}, {NA}, {NA}}));
}

class DotModel192Test : public DotModelTest {
protected:
    DotModel192Test() : DotModelTest(192000) {}
};

TEST_F(DotModel192Test, DestinationBeyondTheDeviceSlotsShowsAnEmptyRow) {
    // 512 slots at 192 kHz: a group placed after 512 channels lies beyond them.
    TTestTree wide;
    THdrNode* big = wide.Group(1, 0, 512, 0, nullptr, false);
    THdrNode* beyond = wide.Group(513, 600, 8, 512, nullptr, false);
    // Sources the device's own routes never use.
    const THdrNode* low = src.Group(1, 0, 8, 0, nullptr, false);
    router.Init(ifc.get(), wide.FirstTop(), cfgSlots, hwSlots);
    Route(beyond, low);
    Route(big, low);
    EXPECT_EQ(Kinds({beyond, big}, {low}), (TKinds{{NA}, {DOT}})); // in step on part of the group
}

} // namespace
