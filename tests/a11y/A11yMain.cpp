// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the suite as a screen reader's partner: on a private X server with the accessibility bus
// up, inside the program's own application object, with Qt's accessibility active.
#include "AtSpiSession.h"
#include "app/Application.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <exception>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<TAtSpiSession> session;
    try {
        session = std::make_unique<TAtSpiSession>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "No accessibility session: %s\n", e.what());
        return 1;
    }
    int rc = 1;
    {
        TApplication app(argc, argv);
        QElapsedTimer t;
        t.start();
        while (!QAccessible::isActive() && t.elapsed() < 15000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        if (QAccessible::isActive())
            rc = RUN_ALL_TESTS();
        else
            std::fprintf(stderr, "Qt's accessibility did not become active on the session's bus\n");
    }
    // The application goes before its X server and buses.
    session.reset();
    return rc;
}
