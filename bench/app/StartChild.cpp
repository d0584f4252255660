// SPDX-License-Identifier: GPL-3.0-or-later
// A process that starts either an empty Qt main window ("empty") or the program's window with
// the shipped 48 kHz layout ("full", in the current folder and $HOME), prints "painted" once the
// window (for "full": the matrix) has painted, and ends at once.
#include "app/Application.h"
#include "app/frm_Main.h"
#include "matrix/Matrix.h"

#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
class TPaintProbe : public QObject {
public:
    bool eventFilter(QObject* W, QEvent* E) override {
        if (E->type() == QEvent::Paint) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            _exit(0);
        }
        return QObject::eventFilter(W, E);
    }
};
} // namespace

int main(int argc, char** argv) {
    const bool bFull = argc > 1 && std::strcmp(argv[1], "full") == 0;
    int qargc = 1;
    TApplication app(qargc, argv);
    TPaintProbe probe;
    if (!bFull) {
        QMainWindow w;
        w.resize(800, 600);
        w.installEventFilter(&probe);
        w.show();
        return TApplication::exec();
    }
    TfrmMain frm;
    frm.FormCreate();
    frm.Matrix()->installEventFilter(&probe);
    frm.show();
    return TApplication::exec();
}
