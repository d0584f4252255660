// SPDX-License-Identifier: GPL-3.0-or-later
// The grid as a reader gets it: the table's size and names, lazy cells, and what it is told
// while the keys route.
#include "A11yTestUtil.h"
#include "matrix/MatrixAccessible.h"
#include "tests/matrix/MatrixFixture.h"

#include <QTest>

namespace {

// Sources: Analog 1-8 (IDs 0-7), ADAT 1-8 (8-15). Destinations: Phones 1-4 (0-3), Main 1-2 (4-5).
const QByteArray Layout = R"(
[Matrix\Sources\0]
Name=Analog
Chns=1-8
ChnId=0
[Matrix\Sources\1]
Name=ADAT
Chns=1-8
ChnId=8
[Matrix\Destinations\0]
Name=Phones
Chns=1-4
ChnId=0
[Matrix\Destinations\1]
Name=Main
Chns=1-2
ChnId=4
)";

class MatrixAccessTest : public ::testing::Test {
protected:
    explicit MatrixAccessTest(bool SrcHorizontal = true) : rig(Layout, SrcHorizontal) {}

    QAccessibleInterface* Grid() const { return QAccessible::queryAccessibleInterface(rig.M); }
    QAccessibleTableInterface* Table() const { return Grid()->tableInterface(); }
    // The cell of a destination and a source node, wherever the layout puts them.
    QAccessibleInterface* Cell(const THdrNode* d, const THdrNode* s) const {
        const bool destH = rig.M->DimRD() == dimH;
        return Table()->cellAt(rig.IndexIn(dimV, destH ? s : d), rig.IndexIn(dimH, destH ? d : s));
    }
    static QString Name(const QAccessibleInterface* I) { return I ? I->text(QAccessible::Name) : QString(); }

    THdrNode* Phones(int i) const { return rig.D({0, i - 1}); }
    THdrNode* Analog(int i = 0) const { return i ? rig.S({0, i - 1}) : rig.S({0}); }

    TMatrixRig rig;
};

class MatrixAccessSwappedTest : public MatrixAccessTest {
protected:
    MatrixAccessSwappedTest() : MatrixAccessTest(false) {}
};

// The keys at work in a shown, active window.
class MatrixAccessKeysTest : public MatrixAccessTest {
protected:
    void SetUp() override {
        rig.Window.show();
        rig.Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.Window));
        rig.M->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.M->hasFocus(); }));
        QCoreApplication::processEvents();
    }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        QTest::keyClick(rig.M, static_cast<Qt::Key>(K), Mods);
    }
};

void ExpectTableGeometry(const MatrixAccessTest& T, const TMatrixRig& rig, QAccessibleTableInterface* Table) {
    const int rows = rig.M->Nodes(dimV).Count(), cols = rig.M->Nodes(dimH).Count();
    EXPECT_EQ(Table->rowCount(), rows);
    EXPECT_EQ(Table->columnCount(), cols);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(rig.M);
    EXPECT_EQ(grid->childCount(), rows * cols);
    for (const auto& [r, c] : {std::pair{0, 0}, {rows - 1, cols - 1}, {rows / 2, cols / 3}}) {
        QAccessibleInterface* cell = Table->cellAt(r, c);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(grid->child(r * cols + c), cell);
        EXPECT_EQ(grid->indexOfChild(cell), r * cols + c);
        EXPECT_EQ(grid->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
        EXPECT_EQ(cell->parent(), grid);
    }
    EXPECT_EQ(Table->cellAt(rows, 0), nullptr);
    EXPECT_EQ(Table->cellAt(0, cols), nullptr);
    (void)T;
}

} // namespace

TEST_F(MatrixAccessTest, RowsAndColumnsAreTheVisibleNodesAndCellsReadTheirRouting) {
    QAccessibleInterface* grid = Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    EXPECT_EQ(Name(grid), QStringLiteral("Routing matrix"));
    EXPECT_EQ(grid->text(QAccessible::Description),
              QStringLiteral("Destinations in rows, sources in columns"));
    EXPECT_EQ(Table()->rowCount(), 6);
    EXPECT_EQ(Table()->columnCount(), 16);
    ExpectTableGeometry(*this, rig, Table());
    EXPECT_EQ(Table()->rowDescription(2), QStringLiteral("Phones 3"));
    EXPECT_EQ(Table()->columnDescription(12), QStringLiteral("ADAT 5"));

    rig.Route(Phones(3), Analog(5));
    QAccessibleInterface* cell = Cell(Phones(3), Analog(5));
    EXPECT_EQ(Name(cell), QStringLiteral("Phones 3 from Analog 5: routed"));
    EXPECT_TRUE(cell->state().checked);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(Name(Cell(Phones(3), Analog(6))), QStringLiteral("Phones 3 from Analog 6: not routed"));
    EXPECT_FALSE(Cell(Phones(3), Analog(6))->state().checked);
    // The header cells are the channel labels of the row and the column.
    const QList<QAccessibleInterface*> rowHdr = cell->tableCellInterface()->rowHeaderCells();
    const QList<QAccessibleInterface*> colHdr = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(rowHdr.size(), 1);
    ASSERT_EQ(colHdr.size(), 1);
    EXPECT_EQ(Name(rowHdr[0]), QStringLiteral("Phones 3"));
    EXPECT_EQ(Name(colHdr[0]), QStringLiteral("Analog 5"));

    // A closed group is one column: a single channel of a group of four fed from within a
    // group of eight is partly routed there; so is a whole group fed from one channel.
    rig.Expand(Analog(), false);
    EXPECT_EQ(Table()->columnCount(), 9);
    ExpectTableGeometry(*this, rig, Table());
    EXPECT_EQ(Table()->columnDescription(0), QStringLiteral("Analog 1-8"));
    QAccessibleInterface* grp = Cell(Phones(3), Analog());
    EXPECT_EQ(Name(grp), QStringLiteral("Phones 3 from Analog 1-8: partly routed"));
    EXPECT_TRUE(grp->state().checkStateMixed);
    EXPECT_EQ(Name(grp->tableCellInterface()->columnHeaderCells().value(0)), QStringLiteral("Analog"));

    rig.Expand(Analog(), true);
    rig.ClearRouting();
    rig.Route(rig.D({0}), Analog(2)); // every Phones slot from Analog 2
    rig.Expand(rig.D({0}), false);
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_EQ(Name(Cell(rig.D({0}), Analog(2))), QStringLiteral("Phones 1-4 from Analog 2: routed"));
}

TEST_F(MatrixAccessSwappedTest, SwappedAxesKeepDestinationFirst) {
    EXPECT_EQ(rig.M->DimRD(), dimH);
    EXPECT_EQ(Grid()->text(QAccessible::Description),
              QStringLiteral("Sources in rows, destinations in columns"));
    EXPECT_EQ(Table()->rowCount(), 16);
    EXPECT_EQ(Table()->columnCount(), 6);
    ExpectTableGeometry(*this, rig, Table());
    rig.Route(Phones(3), Analog(5));
    QAccessibleInterface* cell = Table()->cellAt(4, 2);
    EXPECT_EQ(Name(cell), QStringLiteral("Phones 3 from Analog 5: routed"));
    EXPECT_EQ(Name(cell->tableCellInterface()->rowHeaderCells().value(0)), QStringLiteral("Analog 5"));
    EXPECT_EQ(cell->tableCellInterface()->rowHeaderCells().value(0)->role(), QAccessible::RowHeader);
    EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().value(0)->role(), QAccessible::ColumnHeader);
}

TEST_F(MatrixAccessTest, CellsAreMadeWhenAskedForAndLiveWhileTheirNodesShow) {
    // The grid's interface exists (the reader is active), its cells do not.
    (void)Grid();
    EXPECT_EQ(TMatrixAccess::CellInterfaces(*rig.M), 0);
    QAccessibleInterface* cell = Cell(Phones(2), Analog(3));
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    EXPECT_EQ(Cell(Phones(2), Analog(3)), cell);
    EXPECT_EQ(TMatrixAccess::CellInterfaces(*rig.M), 1);
    const QRect before = cell->rect();

    // Scrolling moves the cell, but it stays the same cell.
    rig.M->ReInit(-16, -16);
    EXPECT_EQ(QAccessible::accessibleInterface(id), cell);
    EXPECT_TRUE(cell->isValid());
    EXPECT_EQ(cell->rect(), before.translated(-16, -16));
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 2);

    // Closing a group shifts the columns after it; the cell follows its nodes.
    QAccessibleInterface* adat = Cell(Phones(2), rig.S({1, 0}));
    const QAccessible::Id adatId = QAccessible::uniqueId(adat);
    rig.Expand(Analog(), false);
    EXPECT_EQ(QAccessible::accessibleInterface(adatId), adat);
    EXPECT_EQ(adat->tableCellInterface()->columnIndex(), 1);
    // A cell whose node no longer shows is gone.
    EXPECT_EQ(Table()->columnCount(), 9);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(TMatrixAccess::CellInterfaces(*rig.M), 1);
}

TEST_F(MatrixAccessTest, ACellsActionsRouteItAsTheKeysDo) {
    QAccessibleInterface* cell = Cell(Phones(2), Analog(4));
    QAccessibleActionInterface* act = cell->actionInterface();
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->actionNames(), (QStringList{QStringLiteral("Set route"), QStringLiteral("Remove route")}));
    const int undo = rig.Rtr->UnReDo().Count();
    act->doAction(TMatrixAccess::SetRouteAction());
    EXPECT_EQ(rig.Slot(1), 3);
    EXPECT_EQ(rig.Rtr->UnReDo().Count(), undo + 1);
    EXPECT_EQ(Name(cell), QStringLiteral("Phones 2 from Analog 4: routed"));
    const auto c = rig.M->CurrentCell();
    EXPECT_EQ(c[dimV]->Node, Phones(2));
    act->doAction(TMatrixAccess::RemoveRouteAction());
    EXPECT_EQ(rig.Slot(1), -1);
    EXPECT_EQ(Name(cell), QStringLiteral("Phones 2 from Analog 4: not routed"));
}

TEST_F(MatrixAccessKeysTest, TheReaderHearsTheCellMoveItsRoutingChangeAndTheLine) {
    TEventLog log;
    using Ev = QAccessible::Event;
    const auto step = [&](int K, Qt::KeyboardModifiers Mods, Ev Type, const QString& Said) {
        SCOPED_TRACE(QKeySequence(K | Mods).toString().toStdString());
        log.Clear();
        Key(K, Mods);
        const std::vector<QString> said = log.Names(Type);
        ASSERT_EQ(said.size(), 1u) << "events: " << log.Events.size();
        EXPECT_EQ(said.front(), Said);
        // A move is a focus change only; a routing change is no move.
        EXPECT_TRUE(
            log.Of(Type == QAccessible::Focus ? QAccessible::NameChanged : QAccessible::Focus).empty());
    };
    step(Qt::Key_Right, {}, Ev::Focus, QStringLiteral("Phones 1 from Analog 1: not routed"));
    step(Qt::Key_Right, {}, Ev::Focus, QStringLiteral("Phones 1 from Analog 2: not routed"));
    step(Qt::Key_Space, {}, Ev::NameChanged, QStringLiteral("Phones 1 from Analog 2: routed"));
    ASSERT_EQ(log.Of(Ev::StateChanged).size(), 1u);
    EXPECT_TRUE(log.Of(Ev::StateChanged)[0].Changed.checked);
    // Asked for again, the same result is said again.
    step(Qt::Key_Space, {}, Ev::NameChanged, QStringLiteral("Phones 1 from Analog 2: routed"));
    step(Qt::Key_Delete, {}, Ev::NameChanged, QStringLiteral("Phones 1 from Analog 2: not routed"));

    // A line: each step says the cell the line ends in and how many cells it covers.
    step(Qt::Key_Down, Qt::ShiftModifier, Ev::Focus,
         QStringLiteral("Phones 2 from Analog 2: routed in preview, line of 2 cells"));
    step(Qt::Key_Down, Qt::ShiftModifier, Ev::Focus,
         QStringLiteral("Phones 3 from Analog 2: routed in preview, line of 3 cells"));
    step(Qt::Key_Return, {}, Ev::NameChanged, QStringLiteral("Phones 3 from Analog 2: routed"));
    EXPECT_EQ(rig.Slot(0), 1);
    EXPECT_EQ(rig.Slot(2), 1);

    // Undone elsewhere (the menu): the current cell reads anew.
    log.Clear();
    rig.Rtr->UndoRouteAction();
    EXPECT_EQ(log.Names(Ev::NameChanged),
              std::vector<QString>{QStringLiteral("Phones 3 from Analog 2: not routed")});

    // Escape drops the line and says the cell as it is.
    step(Qt::Key_Down, Qt::ShiftModifier, Ev::Focus,
         QStringLiteral("Phones 4 from Analog 2: routed in preview, line of 2 cells"));
    step(Qt::Key_Escape, {}, Ev::NameChanged, QStringLiteral("Phones 4 from Analog 2: not routed"));

    // Closing the current column's group changes the table and moves the cell to the group.
    log.Clear();
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(log.Of(Ev::TableModelChanged).size(), 1u);
    const auto states = log.Of(Ev::StateChanged);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].Name, QStringLiteral("Analog"));
    EXPECT_TRUE(states[0].Changed.collapsed);
    EXPECT_EQ(log.Names(Ev::Focus),
              std::vector<QString>{QStringLiteral("Phones 4 from Analog 1-8: not routed")});
    EXPECT_EQ(Table()->columnCount(), 9);
}
