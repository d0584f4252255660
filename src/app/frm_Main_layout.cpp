#include "frm_Main.h"

#include "RotatedLabel.h"
#include "RtgIfc.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {
constexpr int LbVertHeight = 25;
constexpr float LbHorzHeight = 17;
} // namespace

// lbVert fills the bottom of the corner; lbHorz reads upwards along its right edge and ends
// four units below its top.
void TfrmMain::LayoutCorner() {
    const int w = pnLeftTop->width();
    const int h = pnLeftTop->height();
    lbVert->setGeometry(0, h - LbVertHeight, w, LbVertHeight);
    const float top = static_cast<float>(h) - LbHorzHeight;
    lbHorz->SetLogicalGeometry(static_cast<float>(w) - LbHorzHeight, top, top - 4, LbHorzHeight);
}

void TfrmMain::CloseLayout() {
    lbVert->setText(QString());
    lbHorz->SetText(QString());
    for (QAction* a : {actSwap, actSaveCfg, actLoadRtg, actSaveRtg}) a->setEnabled(false);
    actLoadCfg->setEnabled(true);
}

QString TfrmMain::LayoutFileName() {
    if (!fUserCfgFln.isEmpty()) {
        if (QFileInfo(fUserCfgFln).isFile()) return fUserCfgFln;
        fUserCfgFln.clear();
    }
    return QDir(WorkPath).filePath(WorkFileName(CM));
}

void TfrmMain::OnClockModeChanged(TRtgIfc* Sender) {
    CloseLayout();
    if (!Sender) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    CM = Sender->ClockMode();
}

int TfrmMain::RateKHz(TClockMode Mode) {
    switch (Mode) {
    case cm48: return 48;
    case cm96: return 96;
    case cm192: return 192;
    default: throw Exception(QStringLiteral("OnClockModeChanged: Invalid Clockmode."));
    }
}

QString TfrmMain::WorkFileName(TClockMode Mode) { return QStringLiteral("matrix_%1k~.wcf").arg(RateKHz(Mode)); }
