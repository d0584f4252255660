// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "RouterTestUtil.h"
#include "routing/Router.h"

namespace {

// Destinations: G1 user numbers 1-8, IDs 100-107 in slots 0-7; G2 user numbers 9-12, IDs
// 300-303 in slots 8-11. Sources: S1 1-8 (IDs 200-207), S2 3-4 (203-204), S3 9-10 (209-210).
// The emulated device at 48 kHz feeds destination d < 512 from source d + 512.
class RouterTest : public ::testing::Test {
protected:
    // The trees are built before Restart because Init reads the slot layout from the destination
    // tree. Restart can then be called again at any time, since it replaces the device and the
    // router but never the trees.
    RouterTest() {
        G1 = dst.Group(1, 100, 8, 0);
        G2 = dst.Group(9, 300, 4, 8);
        S1 = src.Group(1, 200, 8, 0);
        S2 = src.Group(3, 203, 2, 8);
        S3 = src.Group(9, 209, 2, 10);
        Restart();
    }

    void Restart() {
        ifc = StartTestIfc();
        router = std::make_unique<TRouter>();
        router->Init(ifc.get(), dst.FirstTop(), cfgSlots, hwSlots);
        // Init itself writes the table to the device, so the count starts again here and tests see
        // only the writes of their own actions.
        ifc->Writes = 0;
    }

    // One committed user action.
    void Commit(TRouteMode mode, const THdrNode* d, const THdrNode* s) {
        // The mode has to be set before SetRoute, which acts according to it. NewRouteAction opens
        // a new undo block, so that all slots changed by this one call are undone in a single
        // step.
        router->SetRouteMode(mode);
        router->NewRouteAction();
        router->SetRoute(d, s);
    }

    // The index counts from 0 within the group, so Leaf(G1, 4) is user number 5, ID 104, slot 4.
    // The group must have channel nodes, which Group makes only for more than one channel.
    THdrNode* Leaf(THdrNode* group, int i) const { return group->Subs()[static_cast<size_t>(i)]; }

    // The source of every slot of the table in use, checked against the device (which writes
    // no-source values into its 11 bits).
    std::vector<int16_t> Sources() {
        std::vector<int16_t> out;
        for (int16_t i = 0; i < router->RtgSlotCount(); ++i) {
            out.push_back(router->GetRoute(i));
            // Modes above rmPREVIEW may show preview routes that were never sent to the device, so
            // only the others are compared. The mask is needed for removed routes: -1 & 0x7FF is
            // 2047.
            if (router->RouteMode() <= rmPREVIEW) {
                EXPECT_EQ(ifc->GetSrcOfDstNr(i), router->RtgSlots()[static_cast<size_t>(i)].SrcID & 0x7FF)
                    << "slot " << i;
            }
        }
        return out;
    }

    // The device's start values carried over to the new slots: slot 0 holds destination 100, fed
    // from 100 + 512 = 612, and slot 8 holds 300, fed from 300 + 512 = 812.
    static std::vector<int16_t> Initial() {
        return {612, 613, 614, 615, 616, 617, 618, 619, 812, 813, 814, 815};
    }

    // The start sources with some slots replaced, keyed by slot number: {{2, 203}} turns the 614
    // in slot 2 into 203. Keys must stay within 0-11, as they index the vector unchecked.
    static std::vector<int16_t> With(std::map<int, int16_t> changes) {
        std::vector<int16_t> v = Initial();
        for (auto [slot, s] : changes)
            v[static_cast<size_t>(slot)] = s;
        return v;
    }

    // Members are destroyed in reverse order, so the router goes before the device it was given as
    // a plain pointer, and both go before the trees whose nodes it refers to.
    TTestTree dst, src;
    THdrNode *G1, *G2, *S1, *S2, *S3;
    std::unique_ptr<TTestIfc> ifc;
    std::unique_ptr<TRouter> router;
    uint16_t cfgSlots = 0, hwSlots = 0;
};

// Init gives each destination the slot its node asks for and keeps the source the device was
// already feeding it. The device then has to agree slot by slot, with everything past the layout
// emptied.
TEST_F(RouterTest, InitTakesTheDeviceSourcesAndClearsTheRest) {
    EXPECT_EQ(cfgSlots, 12);
    EXPECT_EQ(hwSlots, 2048);
    EXPECT_EQ(router->RtgSlotCount(), 12);
    EXPECT_EQ(router->DestNodes(), G1);
    EXPECT_EQ(router->RouteMode(), rmNone);
    for (int i = 0; i < 12; ++i) {
        const auto slot = static_cast<int16_t>(i);
        // Slots 0-7 belong to G1 and 8-11 to G2, so slot 9 must hold 300 + 9 - 8 = 301.
        const int16_t destId = i < 8 ? 100 + i : 300 + i - 8;
        EXPECT_EQ(router->RtgSlots()[i].DestID, destId);
        EXPECT_EQ(router->RtgSlotsTmp()[i].DestID, destId);
        EXPECT_EQ(ifc->GetDestChnId(slot), destId);
    }
    EXPECT_EQ(Sources(), Initial());
    EXPECT_EQ(ifc->GetDestChnId(12), 2047); // beyond the layout: empty
    EXPECT_EQ(ifc->GetSrcOfDstNr(2047), 2047);
    EXPECT_EQ(ifc->GetDestChnNr(100), 0); // the old slot of destination 100 is gone
    EXPECT_EQ(router->UnReDo().Count(), 0);
}

// When one node's user numbers contain the other's, channels pair by user number; without
// containment both start at their first channel. The shorter side sets the count. G1 (1-8) with S2
// (3-4) starts two channels in, so slots 2 and 3 get 203 and 204, while S3 (9-10) lies outside G1
// and goes to slots 0 and 1.
TEST_F(RouterTest, SetPairsChannelsByUserNumber) {
    struct Case {
        const char* what;
        THdrNode* d;
        THdrNode* s;
        std::map<int, int16_t> changes;
    };
    const Case cases[] = {
        {"source numbers inside the destination's", G1, S2, {{2, 203}, {3, 204}}},
        {"single destination inside the source's", Leaf(G1, 4), S1, {{4, 204}}},
        {"no containment: both from the first", G1, S3, {{0, 209}, {1, 210}}},
        {"containment at the group's start", G2, S3, {{8, 209}, {9, 210}}},
        {"equal groups",
         G1,
         S1,
         {{0, 200}, {1, 201}, {2, 202}, {3, 203}, {4, 204}, {5, 205}, {6, 206}, {7, 207}}},
        {"single source outside a group", G1, Leaf(S3, 1), {{0, 210}}},
        {"single channel onto single channel", Leaf(G2, 3), Leaf(S2, 0), {{11, 203}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty undo list and the start sources, because the counts below are
        // absolute.
        Restart();
        Commit(rmSet, c.d, c.s);
        EXPECT_EQ(Sources(), With(c.changes));
        // Each routed slot costs one undo item and one device write, so both counts equal the
        // number of changed slots.
        EXPECT_EQ(router->UnReDo().Count(), static_cast<int>(c.changes.size()));
        EXPECT_EQ(ifc->Writes, static_cast<int>(c.changes.size()));
        router->UndoRouteAction();
        EXPECT_EQ(Sources(), Initial());
    }
}

// GetRouteInfo copies the channel data of both nodes into d and s and, for rmSet, moves and
// shortens the copies to the part that pairs up. The return value tells whether the destination's
// slots lie in the table.
TEST_F(RouterTest, GetRouteInfoPairsOnlyForSet) {
    TChnInfo d, s;
    EXPECT_TRUE(router->GetRouteInfo(G1, S2, rmSet, d, s));
    // S2 starts at user number 3 and G1 at 1, so the destination copy moves up by 2 in slot, user
    // number and ID alike, and its count drops from 8 to 2.
    EXPECT_EQ(d.IntNr, 2);
    EXPECT_EQ(d.UsrNr, 3);
    EXPECT_EQ(d.ChnId, 102);
    EXPECT_EQ(d.NumChn, 2);
    EXPECT_EQ(s.ChnId, 203);
    EXPECT_EQ(s.NumChn, 2);

    EXPECT_TRUE(router->GetRouteInfo(Leaf(G1, 4), S1, rmSet, d, s));
    // Here the source is the larger side and is the one to move: user number 5 is 4 past S1's
    // first, which gives ID 200 + 4 = 204.
    EXPECT_EQ(s.IntNr, 4);
    EXPECT_EQ(s.UsrNr, 5);
    EXPECT_EQ(s.ChnId, 204);
    EXPECT_EQ(s.NumChn, 1);

    // The mode is taken literally: rmSetPreview leaves the nodes whole here, although SetRoute in
    // that mode does pair by user number.
    for (TRouteMode rm : {rmRemove, rmNone, rmSetPreview}) {
        EXPECT_TRUE(router->GetRouteInfo(G1, S2, rm, d, s));
        EXPECT_EQ(d.IntNr, 0);
        EXPECT_EQ(d.NumChn, 8);
        EXPECT_EQ(s.NumChn, 2);
    }

    // Out of the table: refused, the copies stay as the nodes hold them.
    THdrNode* beyond = dst.Loose(1, 400, 4, 10);
    // Slots 10-13 start inside the 12-slot table but end outside it, which is enough to refuse the
    // whole range.
    EXPECT_FALSE(router->GetRouteInfo(beyond, S1, rmSet, d, s));
    EXPECT_EQ(d.IntNr, 10);
    EXPECT_EQ(d.NumChn, 4);
    EXPECT_EQ(s.NumChn, 8);
    THdrNode* negative = dst.Loose(1, 400, 2, -1);
    EXPECT_FALSE(router->GetRouteInfo(negative, S1, rmSet, d, s));
    THdrNode* empty = dst.Loose(1, 400, 0, 0);
    EXPECT_FALSE(router->GetRouteInfo(empty, S1, rmSet, d, s));
}

// Removing ignores user numbers: each slot of the destination node whose source belongs to the
// source node is cleared, however the route came about.
TEST_F(RouterTest, RemoveTakesEveryRouteBetweenTheWholeNodes) {
    Commit(rmSet, G1, S1);          // 200..207
    Commit(rmSet, Leaf(G1, 5), S2); // user number 6 is outside 3-4: slot 5 gets 203
    Commit(rmSet, G2, S2);          // 203, 204 into slots 8, 9
    const auto before = Sources();
    ASSERT_EQ(before[5], 203);

    Commit(rmRemove, G1, S2);
    auto expected = before;
    // Slots 3 and 4 hold 203 and 204 from the first set and slot 5 holds 203 from the second.
    // Slots 8 and 9 hold the same sources but lie outside G1.
    expected[3] = expected[4] = expected[5] = -1; // whatever the alignment; G2 keeps its routes
    EXPECT_EQ(Sources(), expected);
    // One item per changed slot: eight, one and two from the three sets, and three from the
    // remove.
    EXPECT_EQ(router->UnReDo().Count(), 8 + 1 + 2 + 3);

    Commit(rmRemove, Leaf(G1, 0), S1); // a single destination against a whole source group
    expected[0] = -1;
    EXPECT_EQ(Sources(), expected);

    // Two undos take back just the two removes, newest first, and stop short of the three sets.
    router->UndoRouteAction();
    router->UndoRouteAction();
    EXPECT_EQ(Sources(), before);
}

TEST_F(RouterTest, ModeNoneDoesNothing) {
    for (TRouteMode m : {rmNone, rmPREVIEW, rmCancel}) {
        router->SetRouteMode(m);
        router->SetRoute(G1, S1);
    }
    // Leaves the preview side, so that Sources reads the real table and also checks it against the
    // device.
    router->SetRouteMode(rmNone);
    EXPECT_EQ(Sources(), Initial());
    EXPECT_EQ(ifc->Writes, 0);
    EXPECT_EQ(router->UnReDo().Count(), 0);
}

TEST_F(RouterTest, RouteKindsAndSourceLists) {
    // Puts one source into each slot of G2, committed through single-channel routes.
    auto put = [&](std::vector<int16_t> v) {
        // The source gets the same user number as the destination channel, and its ID is the raw
        // value to store, so -1 and 2047 can be put in as well. All four slots are overwritten
        // each time, which is why the cases need no Restart.
        for (int i = 0; i < 4; ++i)
            Commit(rmSet, Leaf(G2, i), src.Loose(9 + i, v[static_cast<size_t>(i)], 1));
    };
    struct Case {
        std::vector<int16_t> values;
        TRouteKind kind;
        TRouteSourceList list;
    };
    // Equal sources list one value, even -1 or 2047, and a rising run lists only its first. Mixed
    // slots list their sources in ascending order, keeping duplicates and dropping no-source
    // values: 15, -1, 12, 15 gives 12, 15, 15. In the last row the numbers rise by one, yet those
    // from 1600 up do not count as sources, so the run is mixed and only 1599 is listed.
    const Case cases[] = {
        {{12, 12, 12, 12}, rkOneSrc, {12}},
        {{-1, -1, -1, -1}, rkNoSrc, {-1}},
        {{2047, 2047, 2047, 2047}, rkNoSrc, {2047}},
        {{12, 13, 14, 15}, rkContSrc, {12}},
        {{12, 13, -1, 15}, rkMixedSrc, {12, 13, 15}},
        {{15, 14, 13, 12}, rkMixedSrc, {12, 13, 14, 15}},
        {{15, -1, 12, 15}, rkMixedSrc, {12, 15, 15}},
        {{-1, 2047, -1, -1}, rkMixedSrc, {}},
        {{1599, 1600, 1601, 1602}, rkMixedSrc, {1599}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        put(c.values);
        const TChnInfo& g = G2->Data.Chn;
        EXPECT_EQ(router->GetRouteKind(g, g.NumChn), c.kind);
        // No case expects rkOneDst, so the check of rk below fails unless GetRoute really sets it.
        TRouteKind rk = rkOneDst;
        EXPECT_EQ(router->GetRoute(g, g.NumChn, rk), c.list);
        EXPECT_EQ(rk, c.kind);
        // A single slot is always one destination, its source whatever it is.
        const TChnInfo& one = Leaf(G2, 1)->Data.Chn;
        EXPECT_EQ(router->GetRouteKind(one, 1), rkOneDst);
        EXPECT_EQ(router->GetRoute(one, 1, rk), TRouteSourceList{c.values[1]});
        EXPECT_EQ(rk, rkOneDst);
    }
}

TEST_F(RouterTest, SingleSlotReadsOutsideTheTableGiveNoSource) {
    EXPECT_EQ(router->GetRoute(int16_t{0}), 612);
    EXPECT_EQ(router->GetRoute(int16_t{11}), 815);
    // The table has slots 0-11, so 12 is the first index past the end; it and a negative index
    // read as no source.
    EXPECT_EQ(router->GetRoute(int16_t{12}), -1);
    EXPECT_EQ(router->GetRoute(int16_t{-1}), -1);
}

// The layout asks for 1020 + 8 = 1028 slots and the device offers 1024, so the table takes the
// smaller number. Group b then has only its first four channels, 300-303, in the table.
TEST(RouterRange, HardwareWithFewerSlotsThanTheLayout) {
    TTestTree dst, src;
    THdrNode* a = dst.Group(1, 100, 8, 0);
    THdrNode* b = dst.Group(9, 300, 8, 1020); // slots 1020-1027; the device has 1024 at 96 kHz
    THdrNode* s1 = src.Group(1, 200, 8, 0);
    auto ifc = StartTestIfc(96000);
    TRouter router;
    uint16_t cfg = 0, hw = 0;
    router.Init(ifc.get(), dst.FirstTop(), cfg, hw);
    EXPECT_EQ(cfg, 1028);
    EXPECT_EQ(hw, 1024);
    EXPECT_EQ(router.RtgSlotCount(), 1024);
    EXPECT_EQ(router.RtgSlots()[1023].DestID, 303);
    EXPECT_EQ(ifc->GetDestChnId(1023), 303);

    ifc->Writes = 0;
    router.SetRouteMode(rmSet);
    router.NewRouteAction();
    // Slots 1024-1027 are missing, so the group is refused as a whole: nothing is written, not
    // even for the four slots that exist.
    router.SetRoute(b, s1);
    EXPECT_EQ(ifc->Writes, 0);
    EXPECT_EQ(router.UnReDo().Count(), 0);
    // Starts with a kind other than the expected one, so that the check below shows GetRoute sets
    // it on a refused range too.
    TRouteKind rk = rkOneSrc;
    EXPECT_EQ(router.GetRouteKind(b->Data.Chn, 8), rkNoSrc);
    EXPECT_TRUE(router.GetRoute(b->Data.Chn, 8, rk).empty());
    EXPECT_EQ(rk, rkNoSrc);
    EXPECT_EQ(router.GetRoute(int16_t{1024}), -1);

    // The part of the group that the device has still routes channel by channel.
    router.SetRoute(b->Subs()[1], s1); // user number 10 is outside 1-8: from the first
    EXPECT_EQ(router.GetRoute(int16_t{1021}), 200);
    EXPECT_EQ(ifc->GetSrcOfDstNr(1021), 200);
    router.SetRoute(a, s1);
    EXPECT_EQ(router.GetRouteKind(a->Data.Chn, 8), rkContSrc);
    // A count reaching beyond the table reads as unfed rather than past its end.
    EXPECT_EQ(router.GetRouteKind(b->Subs()[0]->Data.Chn, 8), rkNoSrc);
}

// Preview routes go to a copy of the table, so neither the device nor the undo list may notice
// them. GetRoute and GetRouteKind read that copy while a preview mode is on.
TEST_F(RouterTest, PreviewChangesOnlyTheCopy) {
    router->SetRouteMode(rmSetPreview);
    router->SetRoute(G1, S2);
    EXPECT_EQ(Sources(), With({{2, 203}, {3, 204}}));
    // The copy now reads 612, 613, 203, 204, 616 and on, so the run that G1 held is broken.
    EXPECT_EQ(router->GetRouteKind(G1->Data.Chn, 8), rkMixedSrc);
    EXPECT_EQ(router->RtgSlots()[2].SrcID, 614);
    EXPECT_EQ(ifc->GetSrcOfDstNr(2), 614);
    EXPECT_EQ(ifc->Writes, 0);
    EXPECT_EQ(router->UnReDo().Count(), 0);

    // Puts G1's slots in the copy back to what the real table holds, without leaving preview.
    router->RestoreRoute(G1->Data.Chn);
    EXPECT_EQ(Sources(), Initial());

    router->SetRouteMode(rmRemovePreview); // still the same copy
    // Only slot 8 is fed from 812, so only that slot of G2 loses its source.
    router->SetRoute(G2, src.Loose(9, 812, 1));
    EXPECT_EQ(Sources(), With({{8, -1}}));
    router->SetRouteMode(rmNone); // cancel: the copy is dropped
    EXPECT_EQ(Sources(), Initial());

    router->SetRouteMode(rmSetPreview);
    router->SetRoute(G1, S2);
    // Committing straight out of a preview drops the copy and routes the real table: the two
    // writes and two undo items come from this call alone.
    Commit(rmSet, G1, S2);
    EXPECT_EQ(Sources(), With({{2, 203}, {3, 204}}));
    EXPECT_EQ(ifc->Writes, 2);
    EXPECT_EQ(router->UnReDo().Count(), 2);
}

// The copy is taken on entering the preview modes and left behind on leaving them. Changing
// between modes on one side must do neither, or a running preview would lose its routes.
TEST_F(RouterTest, OnlyCrossingThePreviewBoundaryCopiesOrSwitchesTables) {
    router->SetRouteMode(rmSetPreview);
    router->SetRoute(G1, S2); // copy holds 203, 204 in slots 2, 3
    for (TRouteMode m : {rmRemovePreview, rmCancel, rmPREVIEW, rmSetPreview}) {
        router->SetRouteMode(m);
        EXPECT_EQ(router->GetRoute(int16_t{2}), 203) << int(m); // neither recopied nor switched
    }
    router->SetRouteMode(rmRemove);
    EXPECT_EQ(router->GetRoute(int16_t{2}), 614);
    for (TRouteMode m : {rmSet, rmNone, rmPREVIEW, rmRemove}) {
        router->SetRouteMode(m);
        EXPECT_EQ(router->GetRoute(int16_t{2}), 614) << int(m);
    }
    // The copy still has the 203 from the preview at the top; a fresh copy would show 614 here.
    EXPECT_EQ(router->RtgSlotsTmp()[2].SrcID, 203); // no copy was made on the way
}

// A slot and its undo item change only after the device has accepted the write, so that table,
// device and undo list never disagree about a refused route.
TEST_F(RouterTest, RefusedWritesLeaveSlotAndUndoListAlone) {
    ifc->bFailAll = true;
    Commit(rmSet, G1, S1);
    EXPECT_EQ(Sources(), Initial());
    EXPECT_EQ(router->UnReDo().Count(), 0);

    ifc->bFailAll = false;
    // Slot 3 keeps 615 and makes no undo item, which leaves seven items for eight channels.
    ifc->FailSlot = 3; // the rest of the group goes on slot by slot
    Commit(rmSet, G1, S1);
    EXPECT_EQ(Sources(), With({{0, 200}, {1, 201}, {2, 202}, {4, 204}, {5, 205}, {6, 206}, {7, 207}}));
    EXPECT_EQ(router->UnReDo().Count(), 7);

    ifc->FailSlot = 0; // an undo step the device refuses keeps table and device together
    router->UndoRouteAction();
    // Slots 1, 2 and 4-7 go back, while slot 0 keeps 200 in both the table and the device. The
    // undo position still passes the refused item and ends at 0.
    EXPECT_EQ(Sources(), With({{0, 200}}));
    EXPECT_EQ(router->UnReDo().Position(), 0);
}

TEST_F(RouterTest, UndoAndRedoReplayWholeActions) {
    Commit(rmSet, G1, S2);
    Commit(rmSet, G2, S3);
    Commit(rmSet, G2, S3); // the same sources again still make items
    EXPECT_EQ(router->UnReDo().Count(), 6);
    const auto done = Sources();

    router->UndoRouteAction();
    // The third action set the sources that were already there, so undoing it is a step of its own
    // that changes nothing visible.
    EXPECT_EQ(Sources(), done);
    router->UndoRouteAction();
    EXPECT_EQ(Sources(), With({{2, 203}, {3, 204}}));
    router->UndoRouteAction();
    EXPECT_EQ(Sources(), Initial());
    // All three actions are undone by now; one more undo must do nothing.
    router->UndoRouteAction();
    EXPECT_EQ(Sources(), Initial());

    router->RedoRouteAction();
    EXPECT_EQ(Sources(), With({{2, 203}, {3, 204}}));
    router->RedoRouteAction();
    router->RedoRouteAction();
    // The third action was redone by the call before, so this one runs past the end of the list
    // and must change nothing.
    router->RedoRouteAction();
    EXPECT_EQ(Sources(), done);
    EXPECT_EQ(router->UnReDo().Count(), 6); // replaying records nothing
}

// Undo and redo write to the real table and the device even while a preview is on, and update the
// copy as well, so the display stays right and nothing is lost when the copy is dropped.
TEST_F(RouterTest, UndoDuringPreviewReachesTheRealTable) {
    Commit(rmSet, G1, S2);
    router->SetRouteMode(rmSetPreview);
    router->SetRoute(G2, S3);
    // Undoes the committed G1 route, not the preview: slots 2 and 3 return to 614 and 615 while
    // 209 and 210 stay in slots 8 and 9 of the copy.
    router->UndoRouteAction();
    // The copy shows the undone slots next to the running preview ...
    EXPECT_EQ(Sources(), With({{8, 209}, {9, 210}}));
    // ... and the real table agrees with the device.
    EXPECT_EQ(router->RtgSlots()[2].SrcID, 614);
    EXPECT_EQ(ifc->GetSrcOfDstNr(2), 614);
    router->SetRouteMode(rmNone);
    EXPECT_EQ(Sources(), Initial());

    router->SetRouteMode(rmRemovePreview);
    router->RedoRouteAction();
    EXPECT_EQ(router->GetRoute(int16_t{2}), 203);
    router->SetRouteMode(rmNone);
    EXPECT_EQ(Sources(), With({{2, 203}, {3, 204}}));
}

TEST(RouterInit, OnlyTopLevelNodesPlaceDestinations) {
    TTestTree dst;
    THdrNode* a = dst.Group(1, 100, 2, 0);
    dst.Group(1, 900, 1, 0, a, false); // a sub-group's own numbers play no part
    dst.Group(5, 300, 2, 4);           // slots 2-3 lie in a gap
    auto ifc = StartTestIfc();
    TRouter router;
    uint16_t cfg = 0, hw = 0;
    router.Init(ifc.get(), dst.FirstTop(), cfg, hw);
    // The last top-level group starts at slot 4 and has 2 channels, so the layout needs 4 + 2 = 6
    // slots.
    EXPECT_EQ(cfg, 6); // from the last top-level node
    std::vector<int16_t> dests, srcs;
    for (const auto& r : router.RtgSlots()) {
        dests.push_back(r.DestID);
        srcs.push_back(r.SrcID);
    }
    EXPECT_EQ(dests, (std::vector<int16_t>{100, 101, 0, 0, 300, 301}));
    // Gap slots carry destination 0, and the device feeds that one from 0 + 512.
    EXPECT_EQ(srcs, (std::vector<int16_t>{612, 613, 512, 512, 812, 813}));
}

TEST(RouterEdge, WithoutDeviceOrTreeNothingHappens) {
    TRouter router;
    // Starting from 1 shows that Init sets both counts to 0 itself, even without a device.
    uint16_t cfg = 1, hw = 1;
    router.Init(nullptr, nullptr, cfg, hw);
    EXPECT_EQ(cfg, 0);
    EXPECT_EQ(hw, 0);
    EXPECT_EQ(router.RtgSlotCount(), 0);
    TTestTree t;
    THdrNode* g = t.Group(1, 0, 4, 0);
    router.SetRouteMode(rmSet);
    router.SetRoute(g, g);
    router.SetRoute(nullptr, g);
    router.UndoRouteAction();
    EXPECT_EQ(router.GetRouteKind(g->Data.Chn, 4), rkNoSrc);
}

} // namespace

// Listeners are told once per operation, not once per slot, and only if a source in the real table
// really changed.
TEST_F(RouterTest, ListenersHearOncePerOperationThatChangesTheRealTable) {
    int heard = 0;
    TRouter::TListener l = router->ListenRoutingChanged([&] { ++heard; });
    const auto preview = [&] {
        router->SetRouteMode(rmSetPreview);
        router->SetRoute(G1, S3);
        router->SetRouteMode(rmNone);
    };
    // The cases run in this order on one router and build on each other: the undo and redo replay
    // the first set, and the remove needs the routes the redo left behind.
    const struct {
        const char* Name;
        std::function<void()> Op;
        int Heard;
    } cases[] = {
        {"a set", [&] { Commit(rmSet, G1, S1); }, 1},
        {"an undo", [&] { router->UndoRouteAction(); }, 1},
        {"a redo", [&] { router->RedoRouteAction(); }, 1},
        {"the same set again", [&] { Commit(rmSet, G1, S1); }, 0},
        {"a preview", preview, 0},
        {"a remove", [&] { Commit(rmRemove, G1, S1); }, 1},
        {"a refused write",
         [&] {
             ifc->bFailAll = true;
             Commit(rmSet, G2, S3);
             ifc->bFailAll = false;
         },
         0},
        {"a change the router cannot see", [&] { router->RoutingChanged(); }, 1},
    };
    for (const auto& c : cases) {
        heard = 0;
        c.Op();
        EXPECT_EQ(heard, c.Heard) << c.Name;
    }
}

TEST_F(RouterTest, ListenersThatStopHearNoMoreWhoeverEndsFirst) {
    std::vector<int> heard;
    TRouter::TListener a = router->ListenRoutingChanged([&] { heard.push_back(1); });
    // Declared before the handler that captures it by reference, and filled only after that
    // handler is registered.
    TRouter::TListener b;
    // The first listener ends the second one during the round: the second is not called.
    a = router->ListenRoutingChanged([&] {
        heard.push_back(1);
        b.Stop();
    });
    b = router->ListenRoutingChanged([&] { heard.push_back(2); });
    router->RoutingChanged();
    // A single 1 proves two things: the replaced handler would have added another 1, and b's
    // handler, stopped in mid-round, a 2.
    EXPECT_EQ(heard, (std::vector<int>{1})); // the overwritten first handler stopped too

    TRouter::TListener c = router->ListenRoutingChanged([&] { heard.push_back(3); });
    // The subscription now belongs to moved, so stopping c must not touch it.
    TRouter::TListener moved = std::move(c);
    c.Stop(); // a moved-from listener stops nothing
    router.reset();
    moved.Stop(); // the router is gone: nothing to stop, nothing to crash
    EXPECT_EQ(heard, (std::vector<int>{1}));
}

TEST(RouteMode, OrdinalsCarryMeaning) {
    // A mode modulo 3 gives the plain operation behind its preview form, and a comparison with
    // rmPREVIEW tells the two sides apart. Changing the order of the enum would break both uses.
    EXPECT_EQ(rmSetPreview % 3, rmSet);
    EXPECT_EQ(rmRemovePreview % 3, rmRemove);
    EXPECT_EQ(rmCancel % 3, rmNone);
    EXPECT_GT(rmSetPreview, rmPREVIEW);
    EXPECT_LT(rmRemove, rmPREVIEW);
}
