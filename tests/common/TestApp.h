// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QApplication for every widget test of the suite.

#include <QApplication>
#include <QString>
#include <ostream>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "tarvo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    return app ? *app : *qobject_cast<QApplication*>(QApplication::instance());
}

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
