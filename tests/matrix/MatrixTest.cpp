// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPicture>
#include <QWheelEvent>

#include "DotKindPrint.h"
#include "MatrixFixture.h"
#include "matrix/MatrixAccessible.h"

#include <QAccessible>

namespace {

// Sources: In 1-8 (IDs 512-519) with the sub-groups Pair 1-2 and Rest 3-8, Aux 9-16 (520-527),
// Mic 17 (528). Destinations: Out 1-8 (IDs 0-7), Bus 9-16 (8-15) with Front 9-12 and Back 13-16.
const QByteArray Layout = R"(
[Matrix\Sources\0]
Name=In
Chns=1-8
ChnId=512
[Matrix\Sources\0\0]
Name=Pair
Chns=1-2
[Matrix\Sources\0\1]
Name=Rest
Chns=3-8
[Matrix\Sources\1]
Name=Aux
Chns=9-16
ChnId=520
[Matrix\Sources\2]
Name=Mic
Chns=17
ChnId=528
[Matrix\Destinations\0]
Name=Out
Chns=1-8
ChnId=0
[Matrix\Destinations\1]
Name=Bus
Chns=9-16
ChnId=8
[Matrix\Destinations\1\0]
Name=Front
Chns=9-12
[Matrix\Destinations\1\1]
Name=Back
Chns=13-16
)";

// Drives a matrix with mouse, key and wheel events and checks the outcome in the router's slots,
// the device, the dot kinds and the painted pixels. Every test gets its own rig, whose constructor
// clears the routing, so slots start at -1. Sources run along the top here: a column is a source,
// a row a destination. Tests first open or close groups, as only then is it settled which nodes
// have a cell, and then play a gesture of press, moves and release. During the gesture just the
// preview changes; the commit writes the real slots and the device.
class MatrixTest : public ::testing::Test {
protected:
    TMatrixRig rig{Layout};
    // Refers into rig and therefore has to be declared after it.
    TMatrix& M = *rig.M;

    THdrNode* In() { return rig.S({0}); }
    THdrNode* Aux() { return rig.S({1}); }
    THdrNode* Out() { return rig.D({0}); }
    THdrNode* Bus() { return rig.D({1}); }
    // Indices count from 0: OutCh(i) is slot i and AuxCh(i) has the ID 520 + i. Channels of In and
    // Bus lie one level deeper, below their sub-groups, as in S({0, 0, 0}).
    THdrNode* OutCh(int i) { return rig.D({0, i}); }
    THdrNode* AuxCh(int i) { return rig.S({1, i}); }
};

// ---------------------------------------------------------------------------------------------
// Orientation and binding

TEST(MatrixSwappedTest, DestinationsAlongTheTopSwapLockAndCellOrder) {
    // With false the destinations take the top edge, so rows and columns change roles and the lock
    // on set lines has to turn with them.
    TMatrixRig rig(Layout, false);
    TMatrix& M = *rig.M;
    ASSERT_EQ(M.DimRD(), dimH);
    ASSERT_EQ(M.DimRS(), dimV);
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    const auto out = [&](int i) { return rig.D({0, i}); };
    const auto aux = [&](int i) { return rig.S({1, i}); };
    rig.Press(rig.Cell(out(1), aux(1)));
    // Along the sources is now vertical: locked for a set line.
    rig.Send(QEvent::MouseMove, rig.Cell(out(1), aux(6)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().Dist, 0);
    rig.Send(QEvent::MouseMove, rig.Cell(out(4), aux(1)), Qt::NoButton, Qt::NoModifier);
    // Dist counts steps, not cells: out(1) to out(4) is 3 steps and covers four destinations.
    EXPECT_EQ(M.RtgVector().Dist, 3);
    EXPECT_EQ(M.RtgVector().V[dimH], 1);
    rig.Release(rig.Cell(out(4), aux(1)));
    // The source stays that of the start cell, aux(1) with the ID 520 + 1 = 521, for slots 1 to 4;
    // the others remain empty.
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(rig.Slot(d), d >= 1 && d <= 4 ? 521 : -1) << d;

    // The painted dot sits in the column of its destination and the row of its source.
    QImage img(M.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        M.EvPainting(p, QRectF(img.rect()));
    }
    EXPECT_LT(QColor(img.pixel(rig.Cell(out(2), aux(1)).toPoint())).red(), 70);
    // out(5) lies beyond the last current cell, out(4), so neither a dot nor a stripe may colour
    // it.
    EXPECT_EQ(QColor(img.pixel(rig.Cell(out(5), aux(1)).toPoint())).red(), 255);
}

// The second router never had an Init and so has no destinations. Init must throw with exactly
// this message; FAIL is reached only if it returns normally. A separate matrix is used, which
// leaves the one of the rig bound to its own router.
TEST_F(MatrixTest, InitRefusesARouterOverAnotherTree) {
    TRouter other;
    TMatrix m;
    try {
        m.Init(rig.HdrH, rig.HdrV, &other);
        FAIL() << "no exception";
    } catch (const EMatrix& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No Routing Destination List."));
    }
}

// ---------------------------------------------------------------------------------------------
// Gestures

TEST_F(MatrixTest, ClickSetsOneRouteAsOneUndoBlock) {
    // With all groups closed one cell stands for a whole group pair, so a single click covers
    // eight slots.
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    // Serves twice: the preview must leave the device in this state, and the undo must bring it
    // back to it.
    const auto before = rig.Device();
    const QPointF p = rig.Cell(Out(), Aux());
    rig.Press(p);
    // The preview shows at once and reaches neither device nor real table.
    EXPECT_EQ(M.RouteMode(), rmSetPreview);
    EXPECT_EQ(rig.Dot(Out(), Aux()), TMatrix::dkPREVdot);
    EXPECT_EQ(rig.PreviewSlot(0), 520);
    EXPECT_EQ(rig.Slot(0), -1);
    EXPECT_EQ(rig.Device(), before);

    rig.Release(p);
    EXPECT_EQ(M.RouteMode(), rmNone);
    EXPECT_EQ(rig.Dot(Out(), Aux()), TMatrix::dkDOT);
    // Groups of equal size are joined channel by channel: slot 3 gets 520 + 3 = 523, in the
    // router's table and in the device alike.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rig.Slot(i), 520 + i);
        EXPECT_EQ(rig.Ifc->GetSrcOfDstNr(static_cast<int16_t>(i)), 520 + i);
    }
    rig.Rtr->UndoRouteAction(); // one block takes all eight slots back, and the matrix hears of it
    EXPECT_EQ(rig.Device(), before);
    EXPECT_EQ(rig.Dot(Out(), Aux()), TMatrix::dkNA);
}

TEST_F(MatrixTest, PreviewMarksWhatItAddsChangesAndRemoves) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    rig.Route(OutCh(0), AuxCh(0)); // Out <- Aux: circle
    rig.Route(Bus(), In());        // Bus <- In: dot
    // One of the eight slots already has its source, hence the circle. The click would fill in the
    // other seven, which the preview shows as a change to a dot and not as a new dot.
    rig.Press(rig.Cell(Out(), Aux()));
    EXPECT_EQ(rig.Dot(Out(), Aux()), TMatrix::dkCHGdot);
    EXPECT_EQ(rig.Dot(Bus(), In()), TMatrix::dkDOT); // untouched rows keep their kinds
    rig.Send(QEvent::MouseButtonPress, rig.Cell(Out(), Aux()), Qt::RightButton, Qt::NoModifier); // cancel
    EXPECT_EQ(rig.Dot(Out(), Aux()), TMatrix::dkCIRCLE);
    // Both buttons go up before the next gesture begins. The preview is already cancelled, so
    // neither release routes anything.
    rig.Release(rig.Cell(Out(), Aux()), Qt::RightButton);
    rig.Release(rig.Cell(Out(), Aux()));

    // The right button starts a removal when no preview runs, whereas during one, as above, it
    // cancels.
    rig.Press(rig.Cell(Bus(), In()), Qt::RightButton);
    EXPECT_EQ(M.RouteMode(), rmRemovePreview);
    EXPECT_EQ(rig.Dot(Bus(), In()), TMatrix::dkDELdot);
    rig.Release(rig.Cell(Bus(), In()), Qt::RightButton);
    EXPECT_EQ(rig.Dot(Bus(), In()), TMatrix::dkNA);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(rig.Slot(i), -1);
}

// Each cell pairs one destination channel with the closed group Aux. Only one of its eight
// channels can be routed there, hence circles instead of dots, in the preview as well as after the
// release.
TEST_F(MatrixTest, DragAlongTheDestinationsRoutesEachFromTheStartSource) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), false);
    rig.Press(rig.Cell(OutCh(1), Aux()));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(6), Aux()), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().Dist, 5);
    for (int d = 1; d <= 6; ++d)
        EXPECT_EQ(rig.Dot(OutCh(d), Aux()), TMatrix::dkPREVcircle) << d;
    EXPECT_EQ(rig.Dot(OutCh(0), Aux()), TMatrix::dkNA);
    rig.Release(rig.Cell(OutCh(6), Aux()));
    // A single destination takes the first channel of the group.
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(rig.Slot(d), d >= 1 && d <= 6 ? 520 : -1) << d;
    EXPECT_EQ(rig.Dot(OutCh(3), Aux()), TMatrix::dkCIRCLE);
}

// The line may run down and to the left: destinations count up from 2 while sources count down
// from 5. At k = 3 OutCh(5) meets AuxCh(2), so slot 5 ends up with 522.
TEST_F(MatrixTest, DiagonalDragPairsTheKthNodes) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    rig.Press(rig.Cell(OutCh(2), AuxCh(5)));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(5), AuxCh(2)), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().Dist, 3);
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(rig.Dot(OutCh(2 + k), AuxCh(5 - k)), TMatrix::dkPREVdot) << k;
    // The current cell is the end of the line.
    EXPECT_EQ(M.RouteNodeEx().Dest->Node, OutCh(5));
    rig.Release(rig.Cell(OutCh(5), AuxCh(2)));
    for (int k = 0; k <= 3; ++k) {
        EXPECT_EQ(rig.Slot(2 + k), 520 + 5 - k) << k;
        EXPECT_EQ(rig.Dot(OutCh(2 + k), AuxCh(5 - k)), TMatrix::dkDOT) << k;
    }
    EXPECT_EQ(rig.Slot(1), -1);
    EXPECT_EQ(rig.Slot(6), -1);
}

TEST_F(MatrixTest, SetLineNeverRunsAlongTheSourcesUnlessForcedOtherwise) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    const QPointF start = rig.Cell(OutCh(1), AuxCh(1));
    rig.Press(start);
    // Purely along the sources (the horizontal here): locked, the line stays at its start.
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(1), AuxCh(5)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().Dist, 0);
    EXPECT_EQ(rig.Dot(OutCh(1), AuxCh(5)), TMatrix::dkNA);
    EXPECT_EQ(rig.Dot(OutCh(1), AuxCh(1)), TMatrix::dkPREVdot);

    struct Case {
        Qt::KeyboardModifiers mods;
        int toD, toS;   // pointer cell
        int endD, endS; // end of the line
    };
    // All cases belong to one gesture and are measured from the start cell (1, 1), not from the
    // end of the case before. For the second, the pointer is 2 down and 5 across; the longer
    // distance, 5, sets the diagonal, which ends at (6, 6), away from the pointer.
    const Case cases[] = {
        {Qt::ShiftModifier, 4, 6, 4, 1},   // vertical forced
        {Qt::ControlModifier, 3, 6, 6, 6}, // diagonal forced: the longer distance counts
        {Qt::NoModifier, 4, 4, 4, 4},      // free diagonal
        {Qt::NoModifier, 6, 2, 6, 1},      // mostly vertical (5 : 1)
        {Qt::AltModifier, 3, 7, 1, 1},     // horizontal, locked
    };
    for (const Case& c : cases) {
        rig.Send(QEvent::MouseMove, rig.Cell(OutCh(c.toD), AuxCh(c.toS)), Qt::NoButton, c.mods);
        // The current cell is the end of the line, which a forced or locked direction can hold
        // well away from the pointer.
        const auto end = M.RouteNodeEx();
        EXPECT_EQ(end.Dest->Node, OutCh(c.endD)) << c.toD << "," << c.toS;
        EXPECT_EQ(end.Source->Node, AuxCh(c.endS)) << c.toD << "," << c.toS;
    }
    // Ends the gesture without routing, as no release is sent.
    M.SetRouteMode(rmCancel);
}

TEST_F(MatrixTest, DiagonalLeavingTheMatrixKeepsThePreviousLine) {
    rig.ExpandAll(rig.Dest(), false);
    rig.Expand(Out());
    rig.ExpandAll(rig.Src(), false);
    rig.Expand(Aux());
    // Rows: Out 0-7, Bus; columns: In, Aux 0-7, Mic. Start near the bottom right.
    rig.Press(rig.Cell(OutCh(6), AuxCh(5)));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(7), AuxCh(6)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().Dist, 1);
    // 3 across, 2 down (ratio 0.6): a diagonal of 3 steps would end below the last row.
    rig.Send(QEvent::MouseMove, rig.Cell(Bus(), rig.S({2})), Qt::NoButton, Qt::NoModifier);
    // Two steps would still fit and end at Bus and AuxCh(7), but the line is not cut to size: the
    // last one that fitted stays whole.
    EXPECT_EQ(M.RtgVector().Dist, 1);
    EXPECT_EQ(M.RouteNodeEx().Dest->Node, OutCh(7));
    EXPECT_EQ(rig.Dot(OutCh(7), AuxCh(6)), TMatrix::dkPREVdot);
    // Commits the line that was kept, not the cell under the pointer: slot 6 gets 520 + 5 = 525
    // and slot 7 gets 526.
    rig.Release(rig.Cell(Bus(), rig.S({2})));
    EXPECT_EQ(rig.Slot(6), 525);
    EXPECT_EQ(rig.Slot(7), 526);
}

TEST_F(MatrixTest, DraggingBackOrTurningRestoresTheRowsLeftBehind) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    rig.Route(OutCh(4), AuxCh(7)); // real routing under the line
    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(5), AuxCh(0)), Qt::NoButton, Qt::NoModifier);
    // The line now passes through row 4, whose real source would be replaced: the old cell is
    // marked as removed and the preview slot holds 520, the start source.
    EXPECT_EQ(rig.Dot(OutCh(4), AuxCh(7)), TMatrix::dkDELdot);
    EXPECT_EQ(rig.PreviewSlot(4), 520);

    // Row 4 is no longer on the line and has to show the real routing again, 527 in its preview
    // slot, while row 2 stays in the preview.
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(2), AuxCh(0)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(rig.Dot(OutCh(4), AuxCh(7)), TMatrix::dkDOT);
    EXPECT_EQ(rig.Dot(OutCh(4), AuxCh(0)), TMatrix::dkNA);
    EXPECT_EQ(rig.PreviewSlot(4), 527);
    EXPECT_EQ(rig.Dot(OutCh(2), AuxCh(0)), TMatrix::dkPREVdot);

    // Turning to a diagonal: every row of the vertical line returns first.
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(2), AuxCh(2)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(M.RtgVector().V[dimH], 1);
    EXPECT_EQ(rig.Dot(OutCh(1), AuxCh(0)), TMatrix::dkNA);
    EXPECT_EQ(rig.Dot(OutCh(1), AuxCh(1)), TMatrix::dkPREVdot);
    // Row 1 had 520 from the vertical line. On the diagonal each row takes its own source, 521 for
    // row 1 and 522 for row 2.
    EXPECT_EQ(rig.PreviewSlot(1), 521);
    EXPECT_EQ(rig.PreviewSlot(2), 522);
}

TEST_F(MatrixTest, RemoveDragAlongTheSourcesRemovesEach) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    rig.Route(Out(), In());
    // Takes slot 7 away from In and gives it 520, the first channel of Aux. The drag must
    // therefore reach AuxCh(0) to clear every slot.
    rig.Route(OutCh(7), Aux());
    rig.ExpandAll(rig.Src(), true);
    rig.Press(rig.Cell(Out(), rig.S({0, 0, 0})), Qt::RightButton);
    rig.Send(QEvent::MouseMove, rig.Cell(Out(), AuxCh(0)), Qt::NoButton, Qt::NoModifier);
    // The lock along the sources holds for setting only. Eight steps cross nine columns: the eight
    // channels of In and then AuxCh(0).
    EXPECT_EQ(M.RtgVector().Dist, 8);
    rig.Release(rig.Cell(Out(), AuxCh(0)), Qt::RightButton);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rig.Slot(i), -1) << i;
}

TEST_F(MatrixTest, EscapeOrTheOtherButtonCancelsWithoutTrace) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    rig.Route(OutCh(3), AuxCh(3));
    const auto device = rig.Device();
    // Read after the route above, so the count includes it and any further undo block left by a
    // cancelled gesture would show.
    const int undo = rig.Rtr->UnReDo().Count();
    // A copy, because the matrix changes its own dots during the preview.
    const TMatrix::TDotMatrix dots = M.Dots();
    // Compares everything a gesture could touch. The ASSERT inside leaves only the lambda, so the
    // test goes on after a failure.
    auto same = [&] {
        EXPECT_EQ(M.RouteMode(), rmNone);
        EXPECT_EQ(rig.Device(), device);
        EXPECT_EQ(rig.Rtr->UnReDo().Count(), undo);
        for (int a = 0; a < dots.Rows(); ++a)
            for (int i = 0; i < dots.Cols(); ++i)
                ASSERT_EQ(M.GetDot(a, i), dots[a][i]) << a << "," << i;
    };

    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(5), AuxCh(5)), Qt::NoButton, Qt::NoModifier);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&M, &esc);
    same();
    rig.Release(rig.Cell(OutCh(5), AuxCh(5))); // the release after a cancel does nothing
    same();

    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(5), AuxCh(5)), Qt::NoButton, Qt::NoModifier);
    rig.Send(QEvent::MouseButtonPress, rig.Cell(OutCh(5), AuxCh(5)), Qt::RightButton, Qt::NoModifier);
    same();
    rig.Release(rig.Cell(OutCh(5), AuxCh(5)), Qt::RightButton);
    rig.Release(rig.Cell(OutCh(5), AuxCh(5)));
    same();

    // A layout change (ReInit) cancels as well; the middle button commits.
    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    M.ReInit(0, 0);
    same();
    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    // The route is in place at once, with no release sent.
    rig.Send(QEvent::MouseButtonPress, rig.Cell(OutCh(0), AuxCh(0)), Qt::MiddleButton, Qt::NoModifier);
    EXPECT_EQ(rig.Slot(0), 520);
}

TEST_F(MatrixTest, InvalidRouteModesAreRefused) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    // Yields the text of the exception, or an empty string if the mode was accepted.
    auto message = [&](TRouteMode m) {
        try {
            M.SetRouteMode(m);
        } catch (const EMatrix& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message(rmSetPreview),
              QStringLiteral("TMatrix.SetRouteMode: ERROR. Invalid RouteMode 4. P 1."));
    EXPECT_EQ(message(rmPREVIEW), QStringLiteral("TMatrix.SetRouteMode: ERROR. Invalid RouteMode 3. P 1."));
    // A refused mode must leave the present one standing: rmNone here, the running removal further
    // down.
    EXPECT_EQ(M.RouteMode(), rmNone);
    rig.Press(rig.Cell(Out(), Aux()), Qt::RightButton);
    EXPECT_EQ(message(rmRemovePreview),
              QStringLiteral("TMatrix.SetRouteMode: ERROR. Invalid RouteMode 5. P 2."));
    // The removal preview started by the press survives the refused call, so it has to be
    // cancelled before the next check.
    EXPECT_EQ(M.RouteMode(), rmRemovePreview);
    // Without a current cell a press starts nothing.
    M.SetRouteMode(rmCancel);
    rig.Move(QPointF(-5, -5));
    rig.Send(QEvent::MouseButtonPress, QPointF(-5, -5), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(M.RouteMode(), rmNone);
}

// ---------------------------------------------------------------------------------------------
// Hit test, current cell, handlers

TEST_F(MatrixTest, HitTestGivesAGapToTheSideThePointerCameFrom) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    // Columns: In, Aux, Mic with a gap of Padding between each.
    const auto& cols = M.Nodes(dimH).L;
    ASSERT_EQ(cols.size(), 3u);
    // One unit past the end of the first column; the ASSERT makes sure that this is still short of
    // the second.
    const float gap = cols[0]->Pos + cols[0]->Size + 1;
    ASSERT_LT(gap, cols[1]->Pos);
    const float y = static_cast<float>(rig.Cell(Out(), In()).y());

    rig.Move(rig.Cell(Out(), In()));
    rig.Move(QPointF(gap, y));
    EXPECT_EQ(M.Nodes(dimH).Ncurr(), cols[0].get());
    rig.Move(rig.Cell(Out(), rig.S({2})));
    // The same point as before, but reached from the right, so it now counts as part of the second
    // column.
    rig.Move(QPointF(gap, y));
    EXPECT_EQ(M.Nodes(dimH).Ncurr(), cols[1].get());

    // Left of the grid neither axis yields a node, although y lies within a row. Beyond the last
    // column only the column is missing and the row is still found.
    M.FindNodes(-1, y);
    EXPECT_FALSE(M.NnextOk());
    EXPECT_EQ(M.Nodes(dimH).Nnext, nullptr);
    EXPECT_EQ(M.Nodes(dimV).Nnext, nullptr);
    M.FindNodes(cols[2]->Pos + cols[2]->Size + 1, y); // beyond the last column
    EXPECT_EQ(M.Nodes(dimH).Nnext, nullptr);
    EXPECT_NE(M.Nodes(dimV).Nnext, nullptr);
}

TEST_F(MatrixTest, CurrentCellFollowsThePointerAndLeavesWithIt) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    int told = 0;
    M.SetOnRouteNodeChanged([&](QObject* s) {
        EXPECT_EQ(s, &M);
        ++told;
    });
    rig.Move(rig.Cell(Out(), Aux()));
    EXPECT_EQ(told, 1);
    // RouteNode points to the channel data inside the header nodes, so comparing addresses shows
    // that it is this very node and not one with equal data.
    EXPECT_EQ(M.RouteNode().Dest, &Out()->Data.Chn);
    EXPECT_EQ(M.RouteNode().Source, &Aux()->Data.Chn);
    EXPECT_FALSE(M.MarkerV().isEmpty());
    EXPECT_FALSE(M.MarkerH().isEmpty());
    // The stripes run from the headers (above and left of the matrix) to the current cell.
    EXPECT_LT(M.MarkerV().top(), 0);
    EXPECT_LT(M.MarkerH().left(), 0);
    EXPECT_DOUBLE_EQ(M.MarkerV().bottom(), M.CellRect(M.RouteNodeEx().Dest, M.RouteNodeEx().Source).bottom());

    rig.Move(rig.Cell(Out(), Aux()) + QPointF(1, 1), Qt::ShiftModifier); // same cell: nothing
    EXPECT_EQ(told, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&M, &leave);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(M.RouteNode().Dest, nullptr);
    EXPECT_TRUE(M.MarkerV().isEmpty());
    EXPECT_TRUE(M.MarkerH().isEmpty());
    // No cell is current any more, so a second leave must not notify again.
    QApplication::sendEvent(&M, &leave);
    EXPECT_EQ(told, 2);
}

TEST_F(MatrixTest, ExternalHandlersTakeMovesReleasesAndIdleWheels) {
    rig.ExpandAll(rig.Dest(), false);
    rig.ExpandAll(rig.Src(), false);
    int moves = 0, ups = 0, wheels = 0;
    rig.Move(rig.Cell(Out(), Aux()));
    M.SetNtfyEvMouseMove([&](QObject*, Qt::KeyboardModifiers, float, float) { ++moves; });
    // Setting a move handler is enough to suspend the hit test's result, before any further
    // movement.
    EXPECT_FALSE(M.NcurrOk());
    rig.Move(rig.Cell(Bus(), In()));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(M.RouteNodeEx().Dest->Node, Out()); // the matrix's own processing is off

    // A release handler that clears itself while it runs (the end of a drag scroll).
    M.SetNtfyEvMouseUp([&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float, float) {
        ++ups;
        // Drops the function that is just running. Clearing the move handler too gives pointer
        // movement back to the matrix, which the press further down depends on.
        M.SetNtfyEvMouseUp(nullptr);
        M.SetNtfyEvMouseMove(nullptr);
    });
    rig.Send(QEvent::MouseButtonRelease, rig.Cell(Out(), Aux()), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(ups, 1);

    M.SetNtfyEvMouseWheel([&](QObject*, Qt::KeyboardModifiers, int d, bool&) {
        EXPECT_EQ(d, -120);
        ++wheels;
    });
    auto wheel = [&] {
        QWheelEvent w(QPointF(5, 5), M.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        // Cleared beforehand, so that the value returned is the matrix's own answer.
        w.setAccepted(false);
        QApplication::sendEvent(&M, &w);
        return w.isAccepted();
    };
    EXPECT_TRUE(wheel());
    EXPECT_EQ(wheels, 1);
    rig.Press(rig.Cell(Out(), Aux()));
    EXPECT_TRUE(wheel()); // handled, but no scrolling while a preview runs
    EXPECT_EQ(wheels, 1);
    rig.Release(rig.Cell(Out(), Aux()));
    EXPECT_EQ(rig.Slot(0), 520);
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(MatrixTest, PaintsOutlinesDotsPreviewAndStripes) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    rig.Route(OutCh(0), AuxCh(0));
    rig.Route(OutCh(1), AuxCh(1));
    rig.Press(rig.Cell(OutCh(1), AuxCh(6)), Qt::LeftButton); // changes OutCh(1): Aux 1 removed
    rig.Send(QEvent::MouseMove, rig.Cell(OutCh(3), AuxCh(6)), Qt::NoButton, Qt::NoModifier);

    QImage img(M.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        M.EvPainting(p, QRectF(img.rect()));
    }
    // A picture of the window is written only if the variable names a path. The checks below read
    // img either way.
    if (const QByteArray out = qgetenv("TARVO_MATRIX_SHOT"); !out.isEmpty()) {
        rig.Window.show();
        rig.Window.grab().save(QString::fromLocal8Bit(out));
    }
    auto at = [&](const THdrNode* d, const THdrNode* s) {
        return QColor(img.pixel(rig.Cell(d, s).toPoint()));
    };
    auto cell = [&](const THdrNode* d, const THdrNode* s) {
        // Both nodes need a visible row and column: the index of a hidden one is -1, which the
        // cast would turn into a huge position.
        return M.CellRect(M.Nodes(M.DimRD()).L[static_cast<size_t>(rig.Row(d))].get(),
                          M.Nodes(M.DimRS()).L[static_cast<size_t>(rig.Col(s))].get());
    };
    // Routing dot: dark blue at 0.8 over white.
    const QColor dot = at(OutCh(0), AuxCh(0));
    EXPECT_LT(dot.red(), 70);
    EXPECT_GT(dot.blue(), 130);
    // Preview dot: half transparent, lighter.
    const QColor prev = at(OutCh(2), AuxCh(6));
    // Measured against the solid dot with a margin, so the check asks for a clear difference and
    // not for an exact shade.
    EXPECT_GT(prev.red(), dot.red() + 40);
    EXPECT_GT(prev.blue(), 150);
    // Removed in the preview: red.
    const QColor del = at(OutCh(1), AuxCh(1));
    EXPECT_GT(del.red(), 200);
    EXPECT_LT(del.blue(), 150);
    // Empty cell outside the stripes: white inside a grey outline.
    const QRectF empty = cell(OutCh(7), AuxCh(2));
    EXPECT_EQ(QColor(img.pixel(empty.center().toPoint())), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(empty.topLeft().toPoint() + QPoint(4, 0))), QColor(0x80, 0x80, 0x80));
    // An empty cell under a stripe is tinted faintly.
    const QColor striped = at(OutCh(0), AuxCh(6));
    EXPECT_LT(striped.red(), 255);
    EXPECT_GT(striped.red(), 220);
}

TEST_F(MatrixTest, OnlyColumnsReachingIntoTheAreaArePainted) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    auto paint = [&] {
        QImage img(M.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        M.EvPainting(p, QRectF(img.rect()));
        return img;
    };
    M.ReInit(-8, 0); // the first column half out to the left is still painted
    QImage img = paint();
    // A height inside the first row. It serves both images, as the two ReInit calls differ only in
    // the horizontal offset.
    const int y = static_cast<int>(M.Nodes(dimV).L[0]->Pos + 8);
    EXPECT_EQ(QColor(img.pixel(8, y)), QColor(0x80, 0x80, 0x80));
    M.ReInit(-2000, 0); // every column wholly out
    img = paint();
    for (int x = 0; x < img.width(); x += 7)
        ASSERT_EQ(QColor(img.pixel(x, y)), QColor(Qt::white)) << x;
}

// A vector device (a PDF page) gets the outlines as whole lines under a clip: played back onto
// pixels they must cover exactly what the raster path fills, for a part of the grid too.
TEST_F(MatrixTest, VectorOutlinesCoverWhatTheRasterOnesDo) {
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    rig.Route(OutCh(0), AuxCh(0));
    // Shifts the grid so that the first column and row are cut by the edge, where clipped lines
    // and filled outlines could differ most easily.
    M.ReInit(-5, -3);
    for (const QRectF dirty : {QRectF(M.rect()), QRectF(30, 40, 170, 90)}) {
        // Both images share one format, so the comparison at the end is exact, pixel by pixel,
        // with no tolerance.
        QImage raster(M.size(), QImage::Format_RGB32);
        raster.fill(Qt::white);
        {
            QPainter p(&raster);
            M.EvPainting(p, QRectF(M.rect()), dirty);
        }
        QPicture vector;
        {
            // The block ends this painter, which completes the recording before it is played back.
            QPainter p(&vector);
            M.EvPainting(p, QRectF(M.rect()), dirty);
        }
        QImage played(M.size(), QImage::Format_RGB32);
        played.fill(Qt::white);
        {
            QPainter p(&played);
            vector.play(&p);
        }
        EXPECT_EQ(played, raster) << dirty.x();
    }
}

TEST(MatrixPaintTest, NoRoomForADotInTinyCells) {
    const int saved = HdrCfg.ChnLbHeight();
    HdrCfg.SetChnLbHeight(4);
    TMatrixRig rig(Layout);
    // Restored right after the rig is built and before any ASSERT could leave the test, so that
    // the small height does not reach other tests through the shared settings.
    HdrCfg.SetChnLbHeight(saved);
    rig.ExpandAll(rig.Dest(), true);
    rig.ExpandAll(rig.Src(), true);
    for (int i = 0; i < 8; ++i)
        rig.Route(rig.D({0, i}), rig.S({1, i}));
    // Makes sure the routes exist; otherwise the absence of blue below would prove nothing.
    ASSERT_EQ(rig.Dot(rig.D({0, 3}), rig.S({1, 3})), TMatrix::dkDOT);
    QImage img(rig.M->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        rig.M->EvPainting(p, QRectF(img.rect()));
    }
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c(img.pixel(x, y));
            // White and grey have equal red and blue and are not counted, while a routing dot,
            // with red below 70 and blue above 130, would be. The pointer has not moved over this
            // rig, so no stripe adds a tint.
            blue += c.blue() > c.red() + 40;
        }
    EXPECT_EQ(blue, 0);
}

// Headless, no reader listens: routing with keys and pointer, closing groups and scrolling
// make no interface of the grid, let alone of its cells.
TEST_F(MatrixTest, WithoutAReaderNoInterfaceIsMade) {
    // A precondition: with a reader active, interfaces could rightly be made and the last check
    // would mean nothing.
    ASSERT_FALSE(QAccessible::isActive());
    rig.Press(rig.Cell(OutCh(0), AuxCh(0)));
    rig.Move(rig.Cell(OutCh(3), AuxCh(3)));
    rig.Release(rig.Cell(OutCh(3), AuxCh(3)));
    // Covers moving, routing, removing and, with Shift held on Key_Down, a modified arrow key,
    // since each could be a place that announces a change.
    for (const int k : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Down}) {
        QKeyEvent e(QEvent::KeyPress, k, k == Qt::Key_Down ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(&M, &e);
    }
    rig.Expand(Aux(), false);
    M.ReInit(-10, -10);
    // -1 and not 0: there must not even be a grid interface whose cells could be counted.
    EXPECT_EQ(TMatrixAccess::CellInterfaces(M), -1);
}

} // namespace
