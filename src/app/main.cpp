#include "Application.h"
#include "QxRtgFmxExcpt.h"
#include "SingleInstance.h"
#include "frm_Main.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // Taken before the title is set: the lock records the program's own name, by which a later
    // start tells a running instance from a stale lock.
    TSingleInstance guard;
    if (!guard.Acquire()) return 0;
    QApplication::setApplicationName(QStringLiteral("Tarvo Routing Matrix"));
    app.SetOnException([](QObject* Sender, const Exception& E) { QxRtgFmxExcpt->OnException(Sender, E); });
    int rc = 0;
    try {
        TfrmMain frm;
        frm.FormCreate();
        frm.show();
        rc = TApplication::exec();
    } catch (...) {
        QxRtgFmxExcpt->OnException(nullptr, CurrentExceptionAsException());
        rc = 1;
    }
    return rc;
}
