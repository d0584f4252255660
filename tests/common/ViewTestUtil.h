// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reaching header nodes and matrix cells, and mouse input as the platform delivers it: shared by
// the matrix's tests and the window's.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <initializer_list>

#include "OpenedHeader.h"
#include "headers/HeaderChnLabel.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"

#include <cmath>
#include <gtest/gtest.h>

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

// Where the label of a grid node shows, in Window's coordinates.
inline QRect LabelIn(const QWidget& Window, const THdrNode* N) {
    QObject* c = N->Data.C;
    if (auto* lb = qobject_cast<TChnLabel*>(c))
        if (auto* owner = qobject_cast<QWidget*>(lb->parent()))
            return lb->ScreenBox().translated(owner->mapTo(&Window, QPoint(0, 0)));
    if (auto* w = qobject_cast<QWidget*>(c)) return QRect(w->mapTo(&Window, QPoint(0, 0)), w->size());
    return {};
}

// Every column of the grid starts and ends where its label does, every row likewise, in the
// window a user sees.
inline ::testing::AssertionResult CellsUnderLabels(const TMatrix& M, const QWidget& Window) {
    for (const TDimension d : {dimH, dimV}) {
        const auto& nodes = M.Nodes(d).L;
        if (nodes.empty()) return ::testing::AssertionFailure() << "no cells along " << int(d);
        const QPoint m = M.mapTo(&Window, QPoint(0, 0));
        for (const auto& n : nodes) {
            const QRect label = LabelIn(Window, n->Node);
            const double start = (d == dimH ? m.x() : m.y()) + n->Pos;
            const int lStart = d == dimH ? label.left() : label.top();
            const int lLen = d == dimH ? label.width() : label.height();
            if (std::abs(start - lStart) > 0.5 || std::abs(n->Size - lLen) > 0.5)
                return ::testing::AssertionFailure()
                       << (d == dimH ? "column " : "row ") << n->Idx << " at " << start << "+" << n->Size
                       << ", its label at " << lStart << "+" << lLen << " ("
                       << PortName(n->Node).toStdString() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
