// SPDX-License-Identifier: GPL-3.0-or-later
#include "MatrixAccessible.h"

#include "Matrix.h"
#include "headers/HeaderAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <climits>

namespace {

// Presents the routing grid to screen readers through Qt's accessibility interfaces: the grid is a
// table, and each crossing of two visible header nodes is a cell with a name, a check state and
// two actions. Cell interfaces are made on demand and kept by node pair. When the matrix's
// generation counter shows that its node lists changed, the table rebuilds its indices and drops
// cells whose nodes no longer show. Cells ask the table for their indices and read the dots from
// the matrix, so neither holds a copy of the routing. The table does remember what it last
// announced, so that a sync reports only differences.
enum TRouteState : uint8_t { rsNone, rsPartly, rsRouted };

// What the painting shows, as a reader hears it: a removal in a preview shows the old shape, but
// the cell holds no route once the line is set.
TRouteState StateOf(TDotKind K) {
    // Must come before the look at the low bits: a removal keeps the bits of the shape it shows
    // and would otherwise read as routed.
    if (K >= dkDELETE) return rsNone;
    // Below dkDELETE only the two lowest bits count, so a plain dot and a preview dot with the
    // same low bits read alike: 01 and 11 are routed, 10 is partly routed, 00 is not routed.
    switch (K & 3) {
    case 1:
    case 3:
        return rsRouted;
    case 2:
        return rsPartly;
    default:
        return rsNone;
    }
}

const char* Words(TRouteState S) {
    switch (S) {
    case rsRouted:
        return "routed";
    case rsPartly:
        return "partly routed";
    default:
        return "not routed";
    }
}

// The visible node whose extent holds P, or null (the lists are in screen order).
const TMatrix::THdrNodeInfo* NodeAt(const TMatrix::TNodesInfo& N, float P) {
    // Nodes that end at or before P answer +1 and form the front of the list, so a binary search
    // finds the first one that does not. With extents 0 to 20 and 20 to 40, P = 20 gives +1 for
    // the first node and 0 for the second, so the second is taken.
    const auto it =
        std::partition_point(N.L.begin(), N.L.end(), [P](const auto& I) { return I->MyScreenRange(P) > 0; });
    // The node found may still begin after P, when P lies before the first node or in a gap; it
    // then answers -1 and there is no hit.
    return it != N.L.end() && (*it)->MyScreenRange(P) == 0 ? it->get() : nullptr;
}

class TMatrixAccessible;

// The grids' interfaces that exist, for the inspection.
QHash<const TMatrix*, const TMatrixAccessible*>& Made() {
    // Filled by the table's constructor and emptied by its destructor; the map owns nothing. A
    // lookup here never creates an interface, whereas asking Qt for one would.
    static QHash<const TMatrix*, const TMatrixAccessible*> made;
    return made;
}

// One cell, named by its two nodes: it stays the same cell while the grid scrolls, and goes when
// one of its nodes no longer shows.
class TCellAccessible final : public QAccessibleInterface,
                              public QAccessibleTableCellInterface,
                              public QAccessibleActionInterface {
public:
    TCellAccessible(TMatrix* M, const THdrNode* NodeH, const THdrNode* NodeV)
        : fM(M), fNodeH(NodeH), fNodeV(NodeV) {}

    const THdrNode* Node(TDimension D) const { return D == dimH ? fNodeH : fNodeV; }

    bool isValid() const override;
    // No QObject stands behind a cell, so Cell() registers the interface with Qt by hand, and
    // events about a cell are built from the interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        const QWidget* w = fM ? fM->window() : nullptr;
        return w ? w->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text T) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    // The result travels as a void pointer, so the cast to the exact base has to happen here: with
    // several bases, each has its own address within the object.
    void* interface_cast(QAccessible::InterfaceType T) override {
        if (T == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (T == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return Header(dimH); }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return Header(dimV); }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override {
        return fM ? QAccessible::queryAccessibleInterface(fM) : nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        // These strings are also the keys that the description, key binding and doAction compare
        // against, so all of them take the text from the same functions.
        return {TMatrixAccess::SetRouteAction(), TMatrixAccess::RemoveRouteAction()};
    }
    QString localizedActionDescription(const QString& Name) const override {
        if (Name == TMatrixAccess::SetRouteAction())
            return QStringLiteral("Routes the source to the destination");
        if (Name == TMatrixAccess::RemoveRouteAction()) return QStringLiteral("Removes the route");
        return QString();
    }
    void doAction(const QString& Name) override;
    QStringList keyBindingsForAction(const QString& Name) const override {
        if (Name == TMatrixAccess::SetRouteAction()) return {QStringLiteral("Space")};
        if (Name == TMatrixAccess::RemoveRouteAction()) return {QStringLiteral("Delete")};
        return {};
    }

    TDotKind Kind() const;
    bool IsCurrent() const;

private:
    const TMatrixAccessible* Table() const;
    // Checks validity before the node reaches the header code, and gives an empty list rather than
    // a list holding null.
    QList<QAccessibleInterface*> Header(TDimension D) const {
        QAccessibleInterface* h = isValid() ? THeaderAccess::NodeInterface(Node(D)) : nullptr;
        return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
    }

    // Turns null when the matrix is destroyed; the table is then not found either, and the cell
    // reports itself invalid.
    QPointer<TMatrix> fM;
    // Not owned. Until isValid has found both nodes among the visible ones, the pointers serve
    // only for comparing and as hash keys.
    const THdrNode* fNodeH;
    const THdrNode* fNodeV;
};

// The grid: rows are the vertical header's visible nodes, columns the horizontal header's.
class TMatrixAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // fSaidGen starts at the present generation, so the first Tell sends no reset for a change
    // made before this interface existed.
    explicit TMatrixAccessible(TMatrix* M)
        : QAccessibleWidget(M, QAccessible::Table), fOwner(M), fSaidGen(M->NodesGeneration()) {
        Made().insert(M, this);
    }

    // Qt holds the cell interfaces and this table knows only their ids, so they are released by id
    // here. The map entry is removed through fOwner because the widget may no longer be reachable.
    ~TMatrixAccessible() override {
        Made().remove(fOwner);
        for (const QAccessible::Id id : std::as_const(fCells))
            QAccessible::deleteAccessibleInterface(id);
    }

    int Cells() const { return static_cast<int>(fCells.size()); }

    TMatrix* M() const { return static_cast<TMatrix*>(widget()); }

    // Index of N among the visible nodes of dimension D, or -1.
    int IndexOf(TDimension D, const THdrNode* N) const {
        // Brings the map up to date first, so that an index is never taken from node lists that
        // have since been rebuilt.
        Refresh();
        return fIdx[D].value(N, -1);
    }

    QAccessibleInterface* Cell(const THdrNode* NodeH, const THdrNode* NodeV) const {
        const QPair<const THdrNode*, const THdrNode*> key(NodeH, NodeV);
        // One interface per node pair, so a reader that asks twice gets the same object. If Qt no
        // longer knows the stored id, a new interface is made and its id replaces the old one.
        if (const auto it = fCells.constFind(key); it != fCells.cend())
            if (QAccessibleInterface* c = QAccessible::accessibleInterface(*it)) return c;
        auto* c = new TCellAccessible(M(), NodeH, NodeV);
        // Registration hands the interface over to Qt; it must later be deleted through its id,
        // not with delete.
        fCells.insert(key, QAccessible::registerAccessibleInterface(c));
        return c;
    }

    QAccessibleInterface* CurrentCell() const {
        const auto c = M()->CurrentCell();
        return c[dimH] && c[dimV] ? Cell(c[dimH]->Node, c[dimV]->Node) : nullptr;
    }

    // QAccessibleInterface
    QString text(QAccessible::Text T) const override {
        // A name or description set on the widget itself goes before the built-in wording.
        QString own = QAccessibleWidget::text(T);
        if (!own.isEmpty()) return own;
        if (T == QAccessible::Name) return QStringLiteral("Routing matrix");
        if (T == QAccessible::Description)
            return M()->DimRD() == dimV ? QStringLiteral("Destinations in rows, sources in columns")
                                        : QStringLiteral("Sources in rows, destinations in columns");
        return own;
    }
    int childCount() const override {
        // Multiplied in 64 bits, as the product can pass the range of int: 50,000 rows by 50,000
        // columns make 2,500,000,000 cells, which is reported as INT_MAX.
        const qint64 n = qint64(rowCount()) * columnCount();
        return static_cast<int>(std::min<qint64>(n, INT_MAX));
    }
    QAccessibleInterface* child(int Index) const override {
        const int cols = columnCount();
        // Children are numbered row by row: with 10 columns, index 23 is row 2, column 3. The test
        // for cols keeps an empty grid from dividing by zero, and cellAt turns away rows past the
        // end.
        return Index >= 0 && cols > 0 ? cellAt(Index / cols, Index % cols) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        const auto* c = dynamic_cast<const TCellAccessible*>(Child);
        // Foreign interfaces and cells whose nodes no longer show have no index. For the rest this
        // is the inverse of child(): row 2, column 3 of 10 columns gives 23.
        if (!c || !c->isValid()) return -1;
        return c->rowIndex() * columnCount() + c->columnIndex();
    }
    QAccessibleInterface* childAt(int X, int Y) const override {
        // The reader asks in screen coordinates, while node extents are in matrix coordinates.
        // Points outside the widget are refused even where the extent of a scrolled node would
        // reach them.
        const QPointF p = QPointF(M()->mapFromGlobal(QPoint(X, Y)));
        if (!M()->rect().contains(p.toPoint())) return nullptr;
        const auto* h = NodeAt(M()->Nodes(dimH), static_cast<float>(p.x()));
        const auto* v = NodeAt(M()->Nodes(dimV), static_cast<float>(p.y()));
        return h && v ? Cell(h->Node, v->Node) : nullptr;
    }
    // While the grid has the focus, the reader is led on to the current cell instead of stopping
    // at the table.
    QAccessibleInterface* focusChild() const override { return M()->hasFocus() ? CurrentCell() : nullptr; }
    void* interface_cast(QAccessible::InterfaceType T) override {
        if (T == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(T);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override {
        const TMatrix::TNodesInfo& rows = M()->Nodes(dimV);
        const TMatrix::TNodesInfo& cols = M()->Nodes(dimH);
        if (!rows.Valid(Row) || !cols.Valid(Column)) return nullptr;
        // Cell takes the horizontal header's node first, so the column comes before the row here.
        return Cell(cols.L[static_cast<size_t>(Column)]->Node, rows.L[static_cast<size_t>(Row)]->Node);
    }
    // The grid has no selection: the current cell is reported as focused, and all selection
    // queries answer none and requests to select are declined.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int Column) const override { return Title(dimH, Column); }
    QString rowDescription(int Row) const override { return Title(dimV, Row); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return M()->Nodes(dimH).Count(); }
    int rowCount() const override { return M()->Nodes(dimV).Count(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { Refresh(); }

    // Tells the reader what changed since it was last told (TMatrixAccess::Sync).
    void Tell(bool bForce);
    // Announces the current cell as focused.
    void TellFocus();

private:
    QString Title(TDimension D, int Idx) const {
        const TMatrix::TNodesInfo& n = M()->Nodes(D);
        return n.Valid(Idx) ? THeaderAccess::NodeTitle(n.L[static_cast<size_t>(Idx)]->Node) : QString();
    }

    // Follows a rebuild of the node lists: new indices, and cells whose nodes no longer show go.
    void Refresh() const {
        // Runs from const queries, hence the mutable members. Scrolling and zooming leave the
        // generation alone, so they cost one comparison here and keep every cell interface.
        const uint32_t gen = M()->NodesGeneration();
        if (gen == fGen) return;
        fGen = gen;
        for (TDimension d : {dimH, dimV}) {
            fIdx[d].clear();
            const TMatrix::TNodesInfo& n = M()->Nodes(d);
            fIdx[d].reserve(n.Count());
            for (const auto& I : n.L)
                fIdx[d].insert(I->Node, I->Idx);
        }
        // Erasing yields the next entry, so the iterator is advanced by hand only for cells that
        // stay. A cell stays only if both its nodes still show.
        for (auto it = fCells.begin(); it != fCells.end();) {
            if (fIdx[dimH].contains(it.key().first) && fIdx[dimV].contains(it.key().second)) {
                ++it;
            } else {
                QAccessible::deleteAccessibleInterface(*it);
                it = fCells.erase(it);
            }
        }
    }

    const TMatrix* fOwner; // only a key: the matrix may be gone
    // Differs from the 0 a new matrix counts from, so the first Refresh fills the index maps.
    mutable uint32_t fGen = UINT32_MAX;
    mutable std::array<QHash<const THdrNode*, int>, 2> fIdx;
    // Holds ids rather than pointers, so an interface that Qt has already dropped shows up as a
    // failed lookup.
    mutable QHash<QPair<const THdrNode*, const THdrNode*>, QAccessible::Id> fCells;
    // What the reader was told last: the size's generation, the focused cell and how it read.
    uint32_t fSaidGen;
    // Indexed by TDimension and used only for comparing. Two nulls mean that no cell has been
    // told, so the next current cell counts as new.
    std::array<const THdrNode*, 2> fSaid{};
    QString fSaidName;
    TRouteState fSaidState = rsNone;
};

// Creates the interface through the installed factory if the matrix has none yet. The result is
// null when Qt supplies an interface of another class.
TMatrixAccessible* TableOf(TMatrix* M) {
    return M ? dynamic_cast<TMatrixAccessible*>(QAccessible::queryAccessibleInterface(M)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cell

const TMatrixAccessible* TCellAccessible::Table() const {
    return TableOf(fM.data());
}

// Valid means that both nodes are in the current lists. A cell that is merely scrolled out of view
// stays valid, and state() reports it as offscreen.
bool TCellAccessible::isValid() const {
    const TMatrixAccessible* t = Table();
    return t && t->IndexOf(dimH, fNodeH) >= 0 && t->IndexOf(dimV, fNodeV) >= 0;
}

int TCellAccessible::columnIndex() const {
    const TMatrixAccessible* t = Table();
    return t ? t->IndexOf(dimH, fNodeH) : -1;
}

int TCellAccessible::rowIndex() const {
    const TMatrixAccessible* t = Table();
    return t ? t->IndexOf(dimV, fNodeV) : -1;
}

TDotKind TCellAccessible::Kind() const {
    const int h = columnIndex(), v = rowIndex();
    if (h < 0 || v < 0) return dkNA;
    // GetDot takes the destination first. For column 4, row 7 this reads GetDot(4, 7) when
    // destinations are columns, and GetDot(7, 4) when they are rows.
    return fM->DimRD() == dimH ? fM->GetDot(h, v) : fM->GetDot(v, h);
}

bool TCellAccessible::IsCurrent() const {
    if (!fM) return false;
    const auto c = fM->CurrentCell();
    return c[dimH] && c[dimV] && c[dimH]->Node == fNodeH && c[dimV]->Node == fNodeV;
}

QString TCellAccessible::text(QAccessible::Text T) const {
    if (T != QAccessible::Name || !isValid()) return QString();
    // Picks the nodes by role, not by screen direction, so the name has the destination first
    // whichever header carries it.
    const THdrNode* dest = Node(fM->DimRD());
    const THdrNode* src = Node(fM->DimRS());
    QString name =
        QStringLiteral("%1 from %2: %3")
            .arg(THeaderAccess::NodeTitle(dest), THeaderAccess::NodeTitle(src), CellStateText(Kind()));
    // The end of a line being drawn tells how many cells the line covers.
    if (fM->RouteMode() > rmPREVIEW && IsCurrent()) {
        // Dist is one less than the number of cells: 0 is a line of 1 cell, 3 a line of 4. As the
        // count is part of the name, Tell notices when a line grows even if the cell's own state
        // stays the same.
        const int n = fM->RtgVector().Dist + 1;
        name += n == 1 ? QStringLiteral(", line of 1 cell") : QStringLiteral(", line of %1 cells").arg(n);
    }
    return name;
}

QRect TCellAccessible::rect() const {
    const int h = columnIndex(), v = rowIndex();
    if (h < 0 || v < 0) return QRect();
    const QRectF r = fM->CellRect(fM->Nodes(dimH).L[static_cast<size_t>(h)].get(),
                                  fM->Nodes(dimV).L[static_cast<size_t>(v)].get());
    // Rounds outward to whole pixels, so the rectangle covers the cell completely: a span from
    // 10.4 to 20.6 becomes 10 to 21.
    const QRect px = r.toAlignedRect();
    return QRect(fM->mapToGlobal(px.topLeft()), px.size());
}

QAccessible::State TCellAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.focusable = true;
    s.checkable = true;
    const TRouteState r = StateOf(Kind());
    // A partly routed cell is reported as mixed and not as checked, so the two flags are never set
    // together.
    s.checked = r == rsRouted;
    s.checkStateMixed = r == rsPartly;
    s.focused = fM->hasFocus() && IsCurrent();
    if (!fM->isVisible()) {
        s.invisible = true;
    } else {
        // rect() is in screen coordinates and is mapped back for the comparison with the widget's
        // own area.
        const QRect local(fM->mapFromGlobal(rect().topLeft()), rect().size());
        if (!fM->rect().intersects(local)) s.offscreen = true;
    }
    return s;
}

void TCellAccessible::doAction(const QString& Name) {
    const bool set = Name == TMatrixAccess::SetRouteAction();
    if (!set && Name != TMatrixAccess::RemoveRouteAction()) return;
    // The indices are looked up at the moment of the action, since the cell may have moved in the
    // lists since the reader got hold of it. Names other than the two actions and cells that no
    // longer show are ignored.
    const int h = columnIndex(), v = rowIndex();
    if (h < 0 || v < 0) return;
    fM->KeyRouteAt(h, v, set ? rmSet : rmRemove);
}

// ---------------------------------------------------------------------------------------------
// Table

void TMatrixAccessible::Tell(bool bForce) {
    TMatrix* m = M();
    // The reset goes out before any event about a cell, so that the reader hears of a cell only
    // after it was told that the table's rows or columns changed.
    if (m->NodesGeneration() != fSaidGen) {
        fSaidGen = m->NodesGeneration();
        QAccessibleTableModelChangeEvent ev(m, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&ev);
    }
    // Has to precede CurrentCell: it drops outdated cells now, so the index lookups behind text()
    // and Kind() below find the generation unchanged and delete nothing while the cell is in use.
    Refresh();
    // The cast holds because CurrentCell gets its result from Cell, which creates TCellAccessible
    // objects.
    auto* cell = static_cast<TCellAccessible*>(CurrentCell());
    // Forgetting the last cell makes it count as new when it becomes current again.
    if (!cell) {
        fSaid = {};
        fSaidName.clear();
        return;
    }
    const QString name = cell->text(QAccessible::Name);
    const TRouteState state = StateOf(cell->Kind());
    // For another cell a focus event is enough, as it leads the reader to the cell's name and
    // state. The cell is remembered even without the keyboard focus, when nothing is sent;
    // TellFocus announces it once the focus arrives.
    if (cell->Node(dimH) != fSaid[dimH] || cell->Node(dimV) != fSaid[dimV]) {
        fSaid = {cell->Node(dimH), cell->Node(dimV)};
        fSaidName = name;
        fSaidState = state;
        if (m->hasFocus()) {
            QAccessibleEvent ev(cell, QAccessible::Focus);
            QAccessible::updateAccessibility(&ev);
        }
        return;
    }
    // The name contains the state words and the line length, so comparing it catches changes of
    // both. bForce gets past this for a commit or cancel that leaves the wording as it was.
    if (name == fSaidName && !bForce) return;
    if (state != fSaidState) {
        // These flags tell which parts of the state may have changed, not their new values; the
        // reader fetches those from state(). Both are marked because going from partly routed to
        // routed flips both.
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        QAccessibleStateChangeEvent ev(cell, changed);
        QAccessible::updateAccessibility(&ev);
    }
    fSaidName = name;
    fSaidState = state;
    QAccessibleEvent ev(cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
}

// Announces the cell even if Tell has already recorded it, which Tell itself would not do.
// Recording it again here keeps the next Tell from repeating what was just said.
void TMatrixAccessible::TellFocus() {
    Refresh();
    auto* cell = static_cast<TCellAccessible*>(CurrentCell());
    if (!cell || !M()->hasFocus()) return;
    fSaid = {cell->Node(dimH), cell->Node(dimV)};
    fSaidName = cell->text(QAccessible::Name);
    fSaidState = StateOf(cell->Kind());
    QAccessibleEvent ev(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&ev);
}

QAccessibleInterface* MatrixFactory(const QString& Key, QObject* Obj) {
    // Qt offers the factory class names along with the object; null leaves any other class to
    // other factories or to Qt's default.
    if (Key != QLatin1String("TMatrix")) return nullptr;
    auto* m = qobject_cast<TMatrix*>(Obj);
    return m ? new TMatrixAccessible(m) : nullptr;
}

} // namespace

QString CellStateText(TDotKind K) {
    QString words = QLatin1String(Words(StateOf(K)));
    // Kinds below dkPREVIEW are settled dots and get the plain words. Removals need their own
    // phrase, since StateOf calls them not routed, which would hide that the preview is what takes
    // the route away.
    if (K < dkPREVIEW) return words;
    if (K >= dkDELETE) return QStringLiteral("route removed in preview");
    return words + QStringLiteral(" in preview");
}

QString TMatrixAccess::SetRouteAction() {
    return QStringLiteral("Set route");
}

QString TMatrixAccess::RemoveRouteAction() {
    return QStringLiteral("Remove route");
}

void TMatrixAccess::Install() {
    // The static's initialiser runs once, so repeated calls do nothing. Install has to come before
    // the first query for a matrix, because Qt keeps the interface it made for an object and would
    // go on handing out a plain widget one.
    static const bool installed = [] {
        QAccessible::installFactory(&MatrixFactory);
        return true;
    }();
    (void)installed;
}

void TMatrixAccess::Sync(TMatrix& M, bool bForce) {
    // Without a listening client nothing is built or compared, which matters because TableOf would
    // otherwise create the interface.
    if (!QAccessible::isActive()) return;
    if (TMatrixAccessible* t = TableOf(&M)) t->Tell(bForce);
}

int TMatrixAccess::CellInterfaces(const TMatrix& M) {
    // Looks in the map instead of asking Qt, so that counting creates nothing: -1 means the grid
    // has no interface, 0 that it has one without cells.
    const TMatrixAccessible* t = Made().value(&M, nullptr);
    return t ? t->Cells() : -1;
}

void TMatrixAccess::FocusIn(TMatrix& M) {
    if (!QAccessible::isActive()) return;
    // After the grid's own focus event, which the framework sends once this handler is done.
    QMetaObject::invokeMethod(
        &M,
        [m = QPointer<TMatrix>(&M)] {
            // Checked again because the call runs later: by then the matrix may be gone or
            // accessibility switched off. TellFocus itself checks that the grid still has the
            // focus.
            if (TMatrixAccessible* t = m && QAccessible::isActive() ? TableOf(m.data()) : nullptr)
                t->TellFocus();
        },
        Qt::QueuedConnection);
}
