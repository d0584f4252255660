// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's status line: one line at the bottom showing a read-out of the cell under the
// pointer (black), an information that gives way after three seconds (green), or an error that
// stays until clicked (red). Errors that come while one is shown wait their turn; an error may
// carry an action that the click runs.

#include "headers/HeaderGlob.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class QAction;
class QLabel;
class QMainWindow;
class QStatusBar;
class QTimer;
class TRouter;

enum TStatusType : uint8_t { stNormal, stInfo, stError };

class TStatusLine : public QObject {
    Q_OBJECT
public:
    // Builds the bar with its label and timer and makes it Window's status bar.
    explicit TStatusLine(QMainWindow* Window);

    void ShowStatus(TStatusType Type, const QString& Text, QAction* Action);
    // Takes an error off the line, shown or queued, as if it had been clicked away.
    void WithdrawStatus(const QString& Text);
    // The bar's click and the timer's tick.
    void StatusBarClick();
    void tmStatusTimer();

    TStatusType CurrentStatusType() const { return StatusType; }
    // The whole text shown, before any eliding.
    QString Text() const;
    int QueuedErrors() const { return static_cast<int>(lstErr.size()); }
    // A standing fact at the line's right end (the clock mode), beside the messages.
    void SetFact(const QString& Text);
    QString Fact() const { return fFact; }
    // The type of ports the graph shows, before the clock mode ("MIDI ports"); empty: none.
    void SetPortTypeNote(const QString& Text);
    QString PortTypeNote() const { return fPortType; }
    QStatusBar* Bar() const { return StatusBar; }
    QLabel* Label() const { return lbStatus; }
    QTimer* Timer() const { return tmStatus; }

    // The read-out for one cell: "Source ... >> Destination ...", empty where the router pairs
    // nothing (or there is no router).
    static QString RouteText(const TRouter* R, const THdrNode* Dest, const THdrNode* Source);
    // One side of the read-out.
    static QString ChnText(const QString& Kind, const TChnInfo& Chn);

private:
    struct TQueuedError {
        QString Text;
        QAction* Action = nullptr;
    };
    void Show(TStatusType Kind, const QString& Text);
    void PlaceLabels();
    void ShowFacts();
    QString fFact, fPortType;

    QStatusBar* StatusBar = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbFact = nullptr;
    QTimer* tmStatus = nullptr;
    TStatusType StatusType = stNormal;
    QAction* StatusAct = nullptr;
    QList<TQueuedError> lstErr;
};
