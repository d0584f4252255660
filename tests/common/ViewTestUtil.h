// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching header nodes and matrix cells, and mouse input as the platform delivers it: shared by
// the matrix's tests and the window's.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <initializer_list>

#include "headers/Headers.h"
#include "matrix/Matrix.h"

// The node at Path (sub indices, level by level) below the header's root.
inline THdrNode* NodeAt(const TBaseHeader& Hdr, std::initializer_list<int> Path) {
    THdrNode* n = Hdr.Node();
    for (int i : Path)
        n = n->Subs().at(static_cast<size_t>(i));
    return n;
}

// The matrix's info of a visible node in one dimension, or none.
inline const TMatrix::THdrNodeInfo* InfoOf(const TMatrix& M, TDimension Dim, const THdrNode* N) {
    for (const auto& I : M.Nodes(Dim).L)
        if (I->Node == N) return I.get();
    return nullptr;
}

// Centre of the cell of a destination and a source node in the matrix's coordinates; a null
// point when either is not visible.
inline QPointF CellCentre(const TMatrix& M, const THdrNode* d, const THdrNode* s) {
    const TMatrix::THdrNodeInfo* dn = InfoOf(M, M.DimRD(), d);
    const TMatrix::THdrNodeInfo* sn = InfoOf(M, M.DimRS(), s);
    return dn && sn ? M.CellRect(dn, sn).center() : QPointF();
}

// Mouse events to a widget at positions in its own coordinates, with the buttons held so far.
class TMouseScript {
public:
    void Send(QWidget* To, QEvent::Type T, QPointF P, Qt::MouseButton B = Qt::NoButton,
              Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        if (T == QEvent::MouseButtonPress) Buttons |= B;
        if (T == QEvent::MouseButtonRelease) Buttons &= ~Qt::MouseButtons(B);
        QMouseEvent e(T, P, To->mapToGlobal(P), B, Buttons, Mods);
        QApplication::sendEvent(To, &e);
    }

    Qt::MouseButtons Buttons;
};
