// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "EventHook.h"
#include "WindowAccess.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

// One line at the bottom: a read-out of the cell under the pointer (black), an information that
// gives way after three seconds (green), or an error that stays until clicked (red). Errors that
// come while one is shown wait their turn.

namespace {

constexpr int InfoMs = 3000;

QString Colour(TStatusType Type) {
    switch (Type) {
    case stInfo:
        return QStringLiteral("#008000");
    case stError:
        return QStringLiteral("#FF0000");
    default:
        return QStringLiteral("#000000");
    }
}

} // namespace

void TfrmMain::InitStatus() {
    tmStatus = new QTimer(this);
    tmStatus->setObjectName(QStringLiteral("tmStatus"));
    tmStatus->setInterval(InfoMs);
    connect(tmStatus, &QTimer::timeout, this, [this] { RunGuarded(tmStatus, [this] { tmStatusTimer(); }); });
    // A click is a left press and release inside the bar; the size grip keeps its own.
    TEventHook::Install(this, {StatusBar, lbStatus}, [this](QObject*, QEvent* E) {
        if (E->type() != QEvent::MouseButtonPress && E->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(E);
        if (me->button() != Qt::LeftButton) return false;
        if (E->type() == QEvent::MouseButtonRelease &&
            StatusBar->rect().contains(StatusBar->mapFromGlobal(me->globalPosition().toPoint())))
            StatusBarClick();
        return true;
    });
}

void TfrmMain::ShowStatus(TStatusType Type, const QString& Text, QAction* Action) {
    const auto show = [this](TStatusType Kind, const QString& S) {
        QFont f = lbStatus->font();
        f.setBold(false);
        f.setItalic(false);
        lbStatus->setFont(f);
        lbStatus->setStyleSheet(QStringLiteral("color: %1").arg(Colour(Kind)));
        lbStatus->setText(S);
        lbStatus->setToolTip(S); // the whole text where the line shows it elided
    };
    switch (Type) {
    case stNormal:
        if (StatusType != stNormal) return;
        show(stNormal, Text);
        break;
    case stInfo:
        if (StatusType == stError) return;
        show(stInfo, Text);
        TWindowAccess::Announce(lbStatus);
        StatusType = stInfo;
        // A running timer keeps its pace: the information may go sooner than three seconds.
        if (!tmStatus->isActive()) tmStatus->start();
        break;
    case stError:
        if (StatusType == stError) {
            if (lstErr) lstErr->append({Text, Action});
            return;
        }
        show(stError, Text + QStringLiteral(" (Click to remove message)"));
        TWindowAccess::Announce(lbStatus);
        StatusAct = Action;
        StatusType = stError;
        break;
    }
}

void TfrmMain::tmStatusTimer() {
    if (StatusType != stInfo) return;
    StatusType = stNormal;
    ShowStatus(stNormal, QStringLiteral("Ready."), nullptr);
    tmStatus->stop();
}

void TfrmMain::WithdrawStatus(const QString& Text) {
    if (lstErr) lstErr->removeIf([&](const TQueuedError& E) { return E.Text == Text; });
    if (StatusType != stError || lbStatus->text() != Text + QStringLiteral(" (Click to remove message)"))
        return;
    StatusAct = nullptr;
    StatusBarClick();
}

void TfrmMain::StatusBarClick() {
    if (StatusType != stError) return;
    QAction* act = StatusAct;
    StatusAct = nullptr;
    StatusType = stNormal;
    // The next message is up before the action runs, so that an error the action raises queues
    // behind the ones already waiting instead of jumping ahead of them.
    if (lstErr && !lstErr->isEmpty()) {
        const TQueuedError next = lstErr->takeFirst();
        ShowStatus(stError, next.Text, next.Action);
    } else {
        ShowStatus(stNormal, QStringLiteral("Ready."), nullptr);
    }
    if (act) act->trigger();
}

void TfrmMain::RouteNodeChanged(QObject* /*Sender*/) {
    QString text;
    if (M) {
        const auto node = M->RouteNodeEx();
        if (node.Dest && node.Source) text = RouteText(node.Dest->Node, node.Source->Node);
    }
    ShowStatus(stNormal, text, nullptr);
}

QString TfrmMain::RouteText(const THdrNode* Dest, const THdrNode* Source) const {
    if (!R || !Dest || !Source) return QString();
    TChnInfo dest, src;
    if (!R->GetRouteInfo(Dest, Source, rmSet, dest, src)) return QString();
    return QStringLiteral("%1 >> %2")
        .arg(ChnText(QStringLiteral("Source"), src), ChnText(QStringLiteral("Destination"), dest));
}

QString TfrmMain::ChnText(const QString& Kind, const TChnInfo& Chn) {
    QString n = Chn.NumChn < 2 ? QString::number(Chn.UsrNr)
                               : QStringLiteral("%1-%2").arg(Chn.UsrNr).arg(Chn.UsrNr + Chn.NumChn - 1);
    if (Chn.Info.endsWith(n, Qt::CaseInsensitive)) n.clear();
    return QStringLiteral("%1 %2 %3").arg(Kind, Chn.Info, n);
}
