#include "frm_Main.h"

void TfrmMain::InitCommands() {
    connect(actExit, &QAction::triggered, this, [this] { close(); });
}
