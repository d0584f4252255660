// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The largest layout the benchmarks share: 1600 destinations and 1600 sources in groups of 512,
// 64 and 8, every group fed 1:1 and all expanded (about 2.6 million cells).

#include "tests/matrix/MatrixFixture.h"

#include <algorithm>

// One header section: groups of 512, their sub-groups of 64 and those of 8 channels.
inline void AddSection(QByteArray& out, const char* Section, const QString& Path, int First, int Count,
                       int Width) {
    int i = 0;
    for (int c = First; c < First + Count; c += Width, ++i) {
        const int n = std::min(Width, First + Count - c);
        const QString p = Path + QLatin1Char('\\') + QString::number(i);
        out += QStringLiteral("[Matrix\\%1%2]\nChns=%3-%4\n")
                   .arg(QLatin1String(Section), p)
                   .arg(c + 1)
                   .arg(c + n)
                   .toUtf8();
        if (Path.isEmpty()) out += QStringLiteral("ChnId=%1\n").arg(c).toUtf8();
        if (Width > 8) AddSection(out, Section, p, c, n, Width / 8);
    }
}

inline QByteArray BigLayout() {
    QByteArray out;
    AddSection(out, "Sources", QString(), 0, 1600, 512);
    AddSection(out, "Destinations", QString(), 0, 1600, 512);
    return out;
}

inline TMatrixRig& Rig() {
    static TMatrixRig* rig = [] {
        auto* r = new TMatrixRig(BigLayout(), true, QStringLiteral("48000"), QSize(1800, 1200));
        // Every destination group fed 1:1 by the source group of the same place.
        const auto& d = r->Dest().Node()->Subs();
        const auto& s = r->Src().Node()->Subs();
        for (size_t i = 0; i < d.size(); ++i)
            r->Route(d[i], s[i]);
        // Arranged as after loading the view: gaps between the groups.
        r->ExpandAll(r->Dest(), true);
        r->ExpandAll(r->Src(), true);
        return r;
    }();
    return *rig;
}

// A key press as the platform delivers it to the grid.
inline void SendKey(TMatrix& M, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, Key, Mods);
    QApplication::sendEvent(&M, &e);
}

// The keys' steps the benchmarks time, with and without a reader: the current cell one column
// on and back, and the route of a cell set and removed (one undo step each).
inline void KeyMoveStep(TMatrix& M, bool& Odd) {
    SendKey(M, Odd ? Qt::Key_Left : Qt::Key_Right);
    Odd = !Odd;
}
inline void KeyRouteStep(TMatrix& M, bool& Odd) {
    SendKey(M, Odd ? Qt::Key_Delete : Qt::Key_Space);
    Odd = !Odd;
}
// Puts the keys' cell in the middle of the grid.
inline void KeyStart(TMatrix& M) {
    M.SetCurrentCell(M.Nodes(dimH).Count() / 2, M.Nodes(dimV).Count() / 2);
}
