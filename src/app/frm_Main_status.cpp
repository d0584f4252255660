#include "frm_Main.h"

#include <QLabel>

void TfrmMain::ShowStatus(TStatusType Type, const QString& Text, QAction* Action) {
    QFont f = lbStatus->font();
    f.setBold(false);
    f.setItalic(false);
    lbStatus->setFont(f);
    switch (Type) {
    case stNormal:
        if (StatusType != stNormal) return;
        lbStatus->setStyleSheet(QStringLiteral("color: #000000"));
        lbStatus->setText(Text);
        break;
    case stInfo:
        if (StatusType == stError) return;
        lbStatus->setStyleSheet(QStringLiteral("color: #008000"));
        lbStatus->setText(Text);
        StatusType = stInfo;
        break;
    case stError:
        if (StatusType == stError) {
            if (lstErr) lstErr->append({Text, Action});
            return;
        }
        lbStatus->setStyleSheet(QStringLiteral("color: #FF0000"));
        lbStatus->setText(Text + QStringLiteral(" (Click to remove message)"));
        StatusAct = Action;
        StatusType = stError;
        break;
    }
}
