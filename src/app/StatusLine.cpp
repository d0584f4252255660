// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include "ElidedLabel.h"
#include "EventHook.h"
#include "WindowAccess.h"
#include "headers/ViewColors.h"
#include "routing/Router.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int InfoMs = 3000;
constexpr int StatusBarHeight = 22;
constexpr int StatusTextX = 8;
const QString ClickHint = QStringLiteral(" (Click to remove message)");

// Black, green and red on a light bar; on a dark one each is lightened until it reads.
QString Colour(TStatusType Type, const QPalette& P) {
    QColor c;
    switch (Type) {
    case stInfo:
        c = QColor(0x00, 0x80, 0x00);
        break;
    case stError:
        c = QColor(0xFF, 0x00, 0x00);
        break;
    default:
        c = QColor(0x00, 0x00, 0x00);
        break;
    }
    return Readable(c, {P.color(QPalette::Window)}, MarkContrast).name().toUpper();
}

} // namespace

TStatusLine::TStatusLine(QMainWindow* Window) : QObject(Window) {
    setObjectName(QStringLiteral("StatusLine"));
    StatusBar = new QStatusBar(Window);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(StatusBarHeight);
    StatusBar->setSizeGripEnabled(true);
    // Placed by hand, not by the bar's layout: the text starts at x 8, and a long message is
    // elided instead of widening the window.
    lbStatus = new TElidedLabel(StatusBar);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbFact = new QLabel(StatusBar);
    lbFact->setObjectName(QStringLiteral("lbFact"));
    lbFact->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbFact->hide();
    Window->setStatusBar(StatusBar);
    TWindowAccess::Name(StatusBar, QStringLiteral("Status line"));
    TWindowAccess::SetStatusLine(lbStatus, [this] { RunGuarded(lbStatus, [this] { StatusBarClick(); }); });

    tmStatus = new QTimer(this);
    tmStatus->setObjectName(QStringLiteral("tmStatus"));
    tmStatus->setInterval(InfoMs);
    connect(tmStatus, &QTimer::timeout, this, [this] { RunGuarded(tmStatus, [this] { tmStatusTimer(); }); });

    // A click is a left press and release inside the bar; the size grip keeps its own.
    TEventHook::Install(this, {StatusBar, lbStatus}, [this](QObject* Watched, QEvent* E) {
        if (Watched == StatusBar && E->type() == QEvent::Resize) {
            PlaceLabels();
            return false;
        }
        if (E->type() != QEvent::MouseButtonPress && E->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(E);
        if (me->button() != Qt::LeftButton) return false;
        if (E->type() == QEvent::MouseButtonRelease &&
            StatusBar->rect().contains(StatusBar->mapFromGlobal(me->globalPosition().toPoint())))
            StatusBarClick();
        return true;
    });
}

void TStatusLine::PlaceLabels() {
    // The fact keeps clear of the size grip in the bar's corner.
    const int grip = StatusBar->isSizeGripEnabled() ? StatusBar->height() : 0;
    int factW = 0;
    if (!lbFact->text().isEmpty()) {
        factW = lbFact->sizeHint().width() + StatusTextX;
        lbFact->setGeometry(StatusBar->width() - grip - factW, 0, factW, StatusBar->height());
    }
    lbStatus->setGeometry(StatusTextX, 0, std::max(0, StatusBar->width() - StatusTextX - factW - grip),
                          StatusBar->height());
}

void TStatusLine::SetFact(const QString& Text) {
    fFact = Text;
    ShowFacts();
}

void TStatusLine::SetPortTypeNote(const QString& Text) {
    fPortType = Text;
    ShowFacts();
}

void TStatusLine::ShowFacts() {
    const QString text = fPortType.isEmpty() || fFact.isEmpty()
                             ? fPortType + fFact
                             : fPortType + QStringLiteral(" \u00b7 ") + fFact;
    lbFact->setText(text);
    lbFact->setVisible(!text.isEmpty());
    lbFact->setToolTip(fFact.isEmpty() ? QString()
                       : fPortType.isEmpty()
                           ? QStringLiteral("Clock mode of the device")
                           : QStringLiteral("Ports shown in the grid, and clock mode of the device"));
    PlaceLabels();
}

QString TStatusLine::Text() const {
    return lbStatus->text();
}

void TStatusLine::Show(TStatusType Kind, const QString& Text) {
    QFont f = lbStatus->font();
    f.setBold(false);
    f.setItalic(false);
    lbStatus->setFont(f);
    lbStatus->setStyleSheet(QStringLiteral("color: %1").arg(Colour(Kind, StatusBar->palette())));
    lbStatus->setText(Text);
    lbStatus->setToolTip(Text); // the whole text where the line shows it elided
}

void TStatusLine::ShowStatus(TStatusType Type, const QString& Text, QAction* Action) {
    switch (Type) {
    case stNormal:
        if (StatusType != stNormal) return;
        Show(stNormal, Text);
        break;
    case stInfo:
        if (StatusType == stError) return;
        Show(stInfo, Text);
        TWindowAccess::Announce(lbStatus);
        StatusType = stInfo;
        // A running timer keeps its pace: the information may go sooner than three seconds.
        if (!tmStatus->isActive()) tmStatus->start();
        break;
    case stError:
        if (StatusType == stError) {
            lstErr.append({Text, Action});
            return;
        }
        Show(stError, Text + ClickHint);
        TWindowAccess::Announce(lbStatus);
        StatusAct = Action;
        StatusType = stError;
        break;
    }
}

void TStatusLine::tmStatusTimer() {
    if (StatusType != stInfo) return;
    StatusType = stNormal;
    ShowStatus(stNormal, QStringLiteral("Ready."), nullptr);
    tmStatus->stop();
}

void TStatusLine::WithdrawStatus(const QString& Text) {
    lstErr.removeIf([&](const TQueuedError& E) { return E.Text == Text; });
    if (StatusType != stError || lbStatus->text() != Text + ClickHint) return;
    StatusAct = nullptr;
    StatusBarClick();
}

void TStatusLine::StatusBarClick() {
    if (StatusType != stError) return;
    QAction* act = StatusAct;
    StatusAct = nullptr;
    StatusType = stNormal;
    // The next message is up before the action runs, so that an error the action raises queues
    // behind the ones already waiting instead of jumping ahead of them.
    if (!lstErr.isEmpty()) {
        const TQueuedError next = lstErr.takeFirst();
        ShowStatus(stError, next.Text, next.Action);
    } else {
        ShowStatus(stNormal, QStringLiteral("Ready."), nullptr);
    }
    if (act) act->trigger();
}

QString TStatusLine::RouteText(const TRouter* R, const THdrNode* Dest, const THdrNode* Source) {
    if (!R || !Dest || !Source) return QString();
    TChnInfo dest, src;
    if (!R->GetRouteInfo(Dest, Source, rmSet, dest, src)) return QString();
    // A graph's ports read as the graph names them.
    const auto text = [](const QString& Kind, const THdrNode* N, const TChnInfo& Chn) {
        const QString port = Chn.NumChn == 1 ? PortName(N) : QString();
        return port.isEmpty() ? ChnText(Kind, Chn) : Kind + QLatin1Char(' ') + port;
    };
    return QStringLiteral("%1 >> %2")
        .arg(text(QStringLiteral("Source"), Source, src), text(QStringLiteral("Destination"), Dest, dest));
}

QString TStatusLine::ChnText(const QString& Kind, const TChnInfo& Chn) {
    QString n = Chn.NumChn < 2 ? QString::number(Chn.UsrNr)
                               : QStringLiteral("%1-%2").arg(Chn.UsrNr).arg(Chn.UsrNr + Chn.NumChn - 1);
    if (Chn.Info.endsWith(n, Qt::CaseInsensitive)) n.clear();
    return QStringLiteral("%1 %2 %3").arg(Kind, Chn.Info, n);
}
