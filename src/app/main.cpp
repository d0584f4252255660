// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "GraphCommandLine.h"
#include "QxRtgFmxExcpt.h"
#include "SingleInstance.h"
#include "frm_Main.h"

#include <QIcon>

int main(int argc, char** argv) {
    // Routing from the command line needs neither a window nor a display, and no lock.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (TGraphCommandLine::Wanted(args)) return TGraphCommandLine::Main(argc, argv);
    TApplication app(argc, argv);
    // Taken before the title is set: the lock records the program's own name, by which a later
    // start tells a running instance from a stale lock.
    TSingleInstance guard;
    if (!guard.Acquire()) {
        // The running window comes to the front, so the user sees where the program is.
        guard.Wake();
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tarvo Routing Matrix"));
    // Ties the window to its menu entry; the icon comes from the program's resources.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvo-routing-matrix"));
    QIcon icon(QStringLiteral(":/icons/48/tarvo-routing-matrix.png"));
    icon.addFile(QStringLiteral(":/icons/256/tarvo-routing-matrix.png"));
    QApplication::setWindowIcon(icon);
    app.SetOnException([](QObject* Sender, const Exception& E) { QxRtgFmxExcpt->OnException(Sender, E); });
    int rc = 0;
    try {
        TfrmMain frm;
        frm.FormCreate();
        guard.Listen([&frm] { frm.BringToFront(); });
        frm.show();
        rc = TApplication::exec();
    } catch (...) {
        QxRtgFmxExcpt->OnException(nullptr, CurrentExceptionAsException());
        rc = 1;
    }
    return rc;
}
