// SPDX-License-Identifier: GPL-3.0-or-later
// Routing with the keyboard alone: the current cell, routes and lines, groups and focus.
#include "ShellFixture.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace {

class KeyboardTest : public ShellTest {
protected:
    TShellWindow& StartFocused() {
        Start();
        W->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(W.get()));
        M().setFocus();
        return *W;
    }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QTest::keyClick(&M(), static_cast<Qt::Key>(K), Mods);
    }
    // The current cell as (column, row) node indices; (-1, -1) when none.
    QPoint Cur() const {
        const auto c = M().CurrentCell();
        return c[dimH] && c[dimV] ? QPoint(c[dimH]->Idx, c[dimV]->Idx) : QPoint(-1, -1);
    }
    int Blocks() const { return static_cast<int>(R().UnReDo().CurrentBlockID()); }
};

// The keys the grid passed on to its parent.
class TPassedKeys : public QObject {
public:
    QList<int> Keys;

protected:
    bool eventFilter(QObject* O, QEvent* E) override {
        if (E->type() == QEvent::KeyPress) Keys << static_cast<QKeyEvent*>(E)->key();
        return QObject::eventFilter(O, E);
    }
};

} // namespace

// Sources run along the top (In 1-64 open, Mic closed), destinations down the left (Out 1-32
// open, Phones closed): 65 columns, 33 rows.
TEST_F(KeyboardTest, KeysMoveTheCurrentCellAndTheViewFollows) {
    StartFocused();
    W->resize(420, 320);
    ASSERT_EQ(Cur(), QPoint(-1, -1));
    const int lastH = M().Nodes(dimH).Count() - 1, lastV = M().Nodes(dimV).Count() - 1;
    struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        QPoint Expected;
    } steps[] = {{Qt::Key_Right, Qt::NoModifier, {0, 0}}, // the first key shows the first cell
                 {Qt::Key_Right, Qt::NoModifier, {1, 0}},
                 {Qt::Key_Down, Qt::NoModifier, {1, 1}},
                 {Qt::Key_Left, Qt::NoModifier, {0, 1}},
                 {Qt::Key_Left, Qt::NoModifier, {0, 1}}, // stays at the edge
                 {Qt::Key_End, Qt::NoModifier, {lastH, 1}},
                 {Qt::Key_Home, Qt::NoModifier, {0, 1}},
                 {Qt::Key_End, Qt::ControlModifier, {lastH, lastV}},
                 {Qt::Key_Up, Qt::NoModifier, {lastH, lastV - 1}},
                 {Qt::Key_Home, Qt::ControlModifier, {0, 0}}};
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.Key | s.Mods).toString().toStdString());
        Key(s.Key, s.Mods);
        ASSERT_EQ(Cur(), s.Expected);
        // Shown by the stripes, read out in the status line, and in view.
        EXPECT_FALSE(M().MarkerV().isEmpty());
        EXPECT_TRUE(W->StatusText().contains(QStringLiteral(">>"))) << W->StatusText().toStdString();
        const auto c = M().CurrentCell();
        const QRectF cell = M().CellRect(c[dimH], c[dimV]);
        // The boxes reach 4 units past the grid: their far end can show the last cell that much short.
        EXPECT_TRUE(QRectF(M().rect()).adjusted(0, 0, 4, 4).contains(cell))
            << cell.left() << "," << cell.top();
    }
    EXPECT_EQ(W->ScrollBoxH()->horizontalScrollBar()->value(), 0);

    // A page down moves by the rows the view shows; the view scrolls down with it.
    Key(Qt::Key_PageDown);
    const int page = Cur().y();
    EXPECT_GT(page, 3);
    EXPECT_LT(page, lastV);
    Key(Qt::Key_PageDown);
    EXPECT_GT(W->ScrollBoxV()->verticalScrollBar()->value(), 0);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Cur().y(), page);

    // The pointer takes the cell over, and a key takes it back from there.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Move(&M(), Cell(D({0, 5}), S({0, 2})));
    ASSERT_EQ(Cur(), QPoint(2, 5));
    Key(Qt::Key_Right);
    EXPECT_EQ(M().CurrentCell()[dimH]->Node, S({0, 3}));
    EXPECT_EQ(M().CurrentCell()[dimV]->Node, D({0, 5}));
}

TEST_F(KeyboardTest, SpaceAndDeleteRouteOneStepEach) {
    StartFocused();
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right); // Out 1 x In 3
    const int16_t before = Src(0);
    const int blocks = Blocks();
    Key(Qt::Key_Space);
    EXPECT_EQ(Src(0), 514);
    EXPECT_EQ(M().GetDot(0, 2), TMatrix::dkDOT);
    EXPECT_EQ(Blocks(), blocks + 1);
    Key(Qt::Key_Delete);
    EXPECT_LT(R().GetRoute(0), 0);
    EXPECT_EQ(M().GetDot(0, 2), TMatrix::dkNA);
    EXPECT_EQ(Blocks(), blocks + 2);
    W->actUndo->trigger();
    EXPECT_EQ(Src(0), 514);
    W->actUndo->trigger();
    EXPECT_EQ(Src(0), before);
}

TEST_F(KeyboardTest, ShiftArrowsDrawALineThatEnterCommitsAndEscapeCancels) {
    StartFocused();
    Key(Qt::Key_Right); // Out 1 x In 1
    const std::vector<int16_t> before{Src(0), Src(1), Src(2), Src(3)};
    const int blocks = Blocks();

    // Along the sources a set line is locked to its start; down and across it turns diagonal.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(M().RouteMode(), rmSetPreview);
    EXPECT_EQ(M().RtgVector().Dist, 0);
    EXPECT_EQ(Cur(), QPoint(0, 0));
    Key(Qt::Key_Left, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Down, Qt::ShiftModifier);
        Key(Qt::Key_Right, Qt::ShiftModifier);
    }
    EXPECT_EQ(Cur(), QPoint(3, 3));
    EXPECT_EQ(M().RtgVector().Dist, 3);
    EXPECT_EQ(M().GetDot(3, 3) & 3, TMatrix::dkDOT);
    EXPECT_EQ(Src(3), before[3]) << "a preview never reaches the device";
    Key(Qt::Key_Return);
    EXPECT_EQ(M().RouteMode(), rmNone);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Src(i), 512 + i);
        EXPECT_EQ(M().GetDot(i, i), TMatrix::dkDOT);
    }
    EXPECT_EQ(Blocks(), blocks + 1);
    W->actUndo->trigger();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Src(i), before[static_cast<size_t>(i)]);

    // Escape: nothing written, nothing to undo, the dots as they were.
    const int undone = Blocks();
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(M().RtgVector().Dist, 2);
    Key(Qt::Key_Escape);
    EXPECT_EQ(M().RouteMode(), rmNone);
    EXPECT_EQ(Blocks(), undone);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(M().GetDot(i, 0), TMatrix::dkPREVIEW);
    EXPECT_EQ(Src(1), before[1]);
}

TEST_F(KeyboardTest, LineSurvivesScrollingAndEndsWhenFocusGoes) {
    StartFocused();
    W->resize(420, 320);
    Key(Qt::Key_Right);
    // Far enough down that the view scrolls under the line.
    for (int i = 0; i < 25; ++i)
        Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_GT(W->ScrollBoxV()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(M().RouteMode(), rmSetPreview);
    EXPECT_EQ(M().RtgVector().Dist, 25);
    EXPECT_EQ(M().CurrentCell()[dimV]->Node, D({0, 25}));
    Key(Qt::Key_Enter);
    EXPECT_EQ(Src(25), 512);
    EXPECT_EQ(Src(0), 512);

    Key(Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_EQ(M().RouteMode(), rmSetPreview);
    W->findChild<QToolButton*>(QStringLiteral("btnMenu"))->setFocus();
    EXPECT_EQ(M().RouteMode(), rmNone);
}

TEST_F(KeyboardTest, CtrlArrowsCloseAndOpenGroupsAsTheirButtonsDo) {
    StartFocused();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down); // Out 2 x In 1
    auto* out = qobject_cast<TSubHeader*>(D({0})->Data.C);
    auto* in = qobject_cast<TSubHeader*>(S({0})->Data.C);
    ASSERT_TRUE(out->Expanded());
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_FALSE(out->Expanded());
    EXPECT_EQ(M().CurrentCell()[dimV]->Node, D({0}));
    EXPECT_EQ(M().CurrentCell()[dimH]->Node, S({0, 0}));
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_FALSE(in->Expanded());
    EXPECT_EQ(M().CurrentCell()[dimH]->Node, S({0}));
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(in->Expanded());
    EXPECT_EQ(M().CurrentCell()[dimH]->Node, S({0, 0}));

    // The closed group is in the view file when the window goes.
    EXPECT_TRUE(W->close());
    W.reset();
    Start();
    EXPECT_FALSE(qobject_cast<TSubHeader*>(D({0})->Data.C)->Expanded());
    EXPECT_TRUE(qobject_cast<TSubHeader*>(S({0})->Data.C)->Expanded());
}

TEST_F(KeyboardTest, KeysTheGridHasNoUseForGoOnAndALineHoldsTheMovesBackUntilItEnds) {
    StartFocused();
    Key(Qt::Key_Right);
    Key(Qt::Key_Down); // Out 2 x In 1
    TPassedKeys passed;
    M().parentWidget()->installEventFilter(&passed);
    const int blocks = Blocks();
    const auto press = [&](int K, Qt::KeyboardModifiers Mods) {
        passed.Keys.clear();
        Key(K, Mods);
        return passed.Keys.contains(K);
    };
    struct TPress {
        int Key;
        Qt::KeyboardModifiers Mods;
    };
    const TPress unused[] = {{Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
                             {Qt::Key_Home, Qt::ShiftModifier},
                             {Qt::Key_Right, Qt::AltModifier},
                             {Qt::Key_Down, Qt::MetaModifier},
                             {Qt::Key_PageDown, Qt::ControlModifier},
                             {Qt::Key_Space, Qt::ControlModifier},
                             {Qt::Key_Delete, Qt::ControlModifier},
                             {Qt::Key_F2, Qt::NoModifier}};
    for (const TPress& k : unused) {
        SCOPED_TRACE(QKeySequence(k.Key | k.Mods).toString().toStdString());
        EXPECT_TRUE(press(k.Key, k.Mods));
        EXPECT_EQ(Cur(), QPoint(0, 1));
        EXPECT_EQ(M().RouteMode(), rmNone);
    }
    EXPECT_EQ(Blocks(), blocks);

    // While a line runs, the moves and routes are taken but wait; only its own keys act.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(M().RouteMode(), rmSetPreview);
    const QPoint end = Cur();
    const TPress held[] = {{Qt::Key_Home, Qt::NoModifier},     {Qt::Key_End, Qt::ControlModifier},
                           {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
                           {Qt::Key_Delete, Qt::NoModifier},   {Qt::Key_Right, Qt::NoModifier},
                           {Qt::Key_Up, Qt::ControlModifier}};
    for (const TPress& k : held) {
        SCOPED_TRACE(QKeySequence(k.Key | k.Mods).toString().toStdString());
        EXPECT_FALSE(press(k.Key, k.Mods));
        EXPECT_EQ(Cur(), end);
        EXPECT_EQ(M().RouteMode(), rmSetPreview);
    }
    EXPECT_TRUE(press(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(M().RouteMode(), rmSetPreview);
    EXPECT_FALSE(press(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(M().RouteMode(), rmNone);
    EXPECT_EQ(Blocks(), blocks);
    M().parentWidget()->removeEventFilter(&passed);
}

TEST_F(KeyboardTest, TabGoesFromTheMenuButtonOverTheViewButtonToTheGridAndSpaceOpensTheMenu) {
    StartFocused();
    auto* btn = W->findChild<QToolButton*>(QStringLiteral("btnMenu"));
    auto* view = W->findChild<QToolButton*>(QStringLiteral("btnView"));
    auto* pop = W->findChild<QMenu*>(QStringLiteral("popMain"));
    btn->setFocus();
    ASSERT_TRUE(btn->hasFocus());
    QTest::keyClick(btn, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(M().hasFocus());
    EXPECT_EQ(Cur(), QPoint(0, 0)) << "reached with Tab, the grid shows its current cell";
    QTest::keyClick(&M(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(btn->hasFocus());
    QTest::keyClick(btn, Qt::Key_Space);
    QTRY_VERIFY(pop->isVisible());
    EXPECT_EQ(pop->pos(), btn->mapToGlobal(QPoint(0, btn->height())));
    pop->hide();
}
