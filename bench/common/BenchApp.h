// SPDX-License-Identifier: GPL-3.0-or-later
// What the window benchmarks share: one application, offscreen unless asked otherwise, and a
// way to wait for the first paint.
#pragma once

#include "app/Application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWidget>

inline TApplication& App() {
    static int argc = 1;
    static char arg0[] = "tarvo_bench";
    static char* argv[] = {arg0, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication* app = new TApplication(argc, argv);
    return *app;
}

// Notes the first paint of a widget.
class TPaintProbe : public QObject {
public:
    bool bPainted = false;
    bool eventFilter(QObject* W, QEvent* E) override {
        if (E->type() == QEvent::Paint) bPainted = true;
        return QObject::eventFilter(W, E);
    }
};

// Runs the event loop until Done() holds or Ms have passed; tells whether Done() holds.
template <class F> bool Spin(F Done, int Ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return Done();
}

// Runs the event loop for Ms without spinning, so that a CPU figure taken around it counts the
// program's work and not the wait.
inline void Idle(int Ms) {
    if (Ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(Ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Does Act and waits until Probed has painted.
template <class F> void WaitForPaint(QWidget& Probed, F Act) {
    TPaintProbe probe;
    Probed.installEventFilter(&probe);
    Act();
    Spin([&] { return probe.bPainted; });
    Probed.removeEventFilter(&probe);
}

inline void ShowAndWaitForPaint(QWidget& Window, QWidget& Probed) {
    WaitForPaint(Probed, [&] { Window.show(); });
}
