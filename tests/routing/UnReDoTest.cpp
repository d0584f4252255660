// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "routing/UnReDo.h"

namespace {

// Records every handler call as "u<pre>" or "r<act>" and keeps a simple integer state.
class UnReDoTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.Init([this](const int& pre, const int&) { Call('u', pre); },
                  [this](const int&, const int& act) { Call('r', act); });
    }
    void Call(char kind, int v) {
        log += kind + std::to_string(v) + " ";
        state = v;
    }
    // One elementary change, applied and recorded.
    void Change(int to) {
        list.SnapShot(state, to);
        state = to;
    }
    std::string Take() { return std::exchange(log, std::string()); }

    TUnReDo<int> list;
    int state = 0;
    std::string log;
};

TEST_F(UnReDoTest, BlocksUndoNewestFirstAndRedoOldestFirst) {
    list.NewSnapBlock();
    Change(1);
    Change(2);
    Change(3);
    list.NewSnapBlock();
    Change(4);

    list.UndoBlock();
    EXPECT_EQ(Take(), "u3 ");
    list.UndoBlock();
    EXPECT_EQ(Take(), "u2 u1 u0 ");
    EXPECT_EQ(state, 0);
    list.UndoBlock(); // nothing left
    EXPECT_EQ(Take(), "");

    list.RedoBlock();
    EXPECT_EQ(Take(), "r1 r2 r3 ");
    list.RedoBlock();
    EXPECT_EQ(Take(), "r4 ");
    list.RedoBlock(); // nothing undone
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(list.Position(), 4);
}

TEST_F(UnReDoTest, NewActionAfterUndoDiscardsTheRedoTail) {
    list.NewSnapBlock();
    Change(10); // A, block 1
    list.NewSnapBlock();
    Change(20); // B, block 2
    list.UndoBlock();
    EXPECT_EQ(Take(), "u10 ");

    list.NewSnapBlock();
    Change(30); // C, block 3: B is gone
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Snaps().back().Id, 3u);
    list.RedoBlock();
    EXPECT_EQ(Take(), "");

    list.UndoBlock();
    EXPECT_EQ(Take(), "u10 ");
    list.UndoBlock();
    EXPECT_EQ(Take(), "u0 ");
    list.RedoBlock();
    list.RedoBlock();
    EXPECT_EQ(Take(), "r10 r30 ");
}

TEST_F(UnReDoTest, RecordingAfterPartialUndoContinuesTheCurrentBlock) {
    list.NewSnapBlock();
    Change(1);
    Change(2);
    Change(3);
    EXPECT_TRUE(list.Undo());
    EXPECT_TRUE(list.Undo());
    EXPECT_EQ(Take(), "u2 u1 ");
    Change(7); // discards the undone 2 and 3, still block 1
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Snaps()[1].Id, 1u);
    list.UndoBlock();
    EXPECT_EQ(Take(), "u1 u0 ");
}

TEST_F(UnReDoTest, BlockZeroMatchesEveryBlock) {
    Change(1); // before any block: ID 0
    Change(2);
    list.NewSnapBlock();
    Change(3);
    list.UndoBlock(); // block 1 stops at the block-0 snapshots
    EXPECT_EQ(Take(), "u2 ");
    list.UndoBlock(); // starting on block 0, the step takes every older snapshot
    EXPECT_EQ(Take(), "u1 u0 ");

    list.RedoBlock(); // likewise redo from a block-0 snapshot runs on through everything
    EXPECT_EQ(Take(), "r1 r2 r3 ");
}

TEST_F(UnReDoTest, SingleStepsMoveThePositionInEitherDirection) {
    EXPECT_FALSE(list.Undo());
    EXPECT_FALSE(list.Redo());
    list.NewSnapBlock();
    Change(1);
    list.NewSnapBlock();
    Change(2);
    EXPECT_TRUE(list.Undo()); // single steps ignore blocks
    EXPECT_TRUE(list.Undo());
    EXPECT_FALSE(list.Undo());
    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(Take(), "u1 u0 r1 ");
    EXPECT_EQ(list.Position(), 1);
}

TEST(UnReDo, WithoutHandlersNothingMoves) {
    TUnReDo<int> list;
    list.NewSnapBlock();
    list.SnapShot(0, 1);
    EXPECT_FALSE(list.Undo());
    list.UndoBlock();
    EXPECT_EQ(list.Position(), 1);

    int calls = 0;
    list.Init([&](const int&, const int&) { ++calls; }, nullptr); // undo only
    list.UndoBlock();
    EXPECT_EQ(list.Position(), 0);
    EXPECT_FALSE(list.Redo());
    list.RedoBlock();
    EXPECT_EQ(list.Position(), 0);
    EXPECT_EQ(calls, 1);
}

} // namespace
