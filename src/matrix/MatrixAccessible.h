// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid as a screen reader sees it: a table whose rows and columns are the visible nodes of
// the vertical and the horizontal header, in the order shown. Each cell is named after its
// destination and source and what the painting shows there, as in
// "Phones 3 from Analog 5: routed". The current cell is the focused cell; a reader hears it move,
// hears its routing change, the length of a line being drawn and the result of a commit.
//
// Nothing is made up front: a cell's interface is made when a reader asks for it and kept while
// both its nodes show. While no reader listens, the matrix builds no interface and no event.

#include "DotModel.h"

#include <QString>

class QAccessibleInterface;
class TMatrix;

// What a cell's dot kind tells a reader: "routed", "partly routed" or "not routed"; during a
// preview, what the cell shows once the line is set.
QString CellStateText(TDotKind K);

class TMatrixAccess {
public:
    // The names of a cell's actions: route it as Space does, or remove its route as Delete does.
    static QString SetRouteAction();
    static QString RemoveRouteAction();

    // Registers the grid's interface with the accessibility framework; the first call does it,
    // every later one costs a test.
    static void Install();

    // The matrix calls this when an operation that may have moved its current cell, changed
    // its rows or columns, or changed what a cell shows has ended. It tells a listening reader
    // what changed: the table's new size, a newly focused cell, or the current cell's new
    // state (bForce: even when it reads as before, after a commit or cancel the user asked for).
    static void Sync(TMatrix& M, bool bForce);
    // The grid got the keyboard: its current cell is announced after the grid itself.
    static void FocusIn(TMatrix& M);

    // Inspection: how many cell interfaces exist for M, or -1 when not even the grid's own
    // interface was made.
    static int CellInterfaces(const TMatrix& M);
};
