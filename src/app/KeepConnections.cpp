// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeepConnections.h"

#include "EventHook.h"
#include "config/CfgHdl.h"
#include "config/SafeFile.h"
#include "routing/GraphRoutingService.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <chrono>

// Keeps the graph's connections as a held routing says: links are made again when their ports come
// back, and links that Exclusive forbids are cut. The held routing comes from its file (Resume) or
// from the live graph (TurnOn). The graph reports through PortsArrived, OutsideConnected and
// OwnEdit, which do nothing while bOn is false; fKeeper decides and Ifc makes or cuts the links.
// Three timers carry the slow part: tmRetry for refused links in fPending, tmSave for the held
// file, tmReport for the counts on the status line.
Q_LOGGING_CATEGORY(lcKeep, "tarvo.keep", QtWarningMsg)

namespace {

constexpr int SaveDelayMs = 200;

// "True" in upper or lower case or "1" counts as on; other text, such as "yes", reads as off.
bool StoredTrue(const QString& V) {
    return V.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || V == QLatin1String("1");
}

} // namespace

TKeepConnections::TKeepConnections(QWidget* Window, TRtgIfcGraph& Ifc, const QString& UserPath, TShow Show)
    : QObject(Window), Ifc(Ifc), UserPath(UserPath), Show(std::move(Show)) {
    // Started before the graph can report, since the ages of refused links and the times given to
    // the keeper are read from it.
    fClock.start();
    actKeep = new QAction(QStringLiteral("Keep Connections"), this);
    actKeep->setObjectName(QStringLiteral("actKeepConnections"));
    actKeep->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    actExclusive = new QAction(QStringLiteral("Exclusive"), this);
    actExclusive->setObjectName(QStringLiteral("actKeepExclusive"));
    for (QAction* a : {actKeep, actExclusive}) {
        a->setCheckable(true);
        a->setShortcutContext(Qt::WindowShortcut);
        // The actions belong to the window too, so their shortcuts work while the menu is closed.
        Window->addAction(a);
    }
    // Connected to triggered, not toggled: setChecked in SyncActions does not emit triggered, so
    // showing a state never runs the handlers again.
    connect(actKeep, &QAction::triggered, this,
            [this](bool bChecked) { RunGuarded(actKeep, [&] { TurnOn(bChecked); }); });
    connect(actExclusive, &QAction::triggered, this,
            [this](bool bChecked) { RunGuarded(actExclusive, [&] { SetExclusive(bChecked); }); });
    tmRetry = new QTimer(this);
    tmRetry->setInterval(RetryMs);
    connect(tmRetry, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { Retry(); }); });
    tmReport = new QTimer(this);
    tmReport->setSingleShot(true);
    tmReport->setInterval(ReportMs);
    connect(tmReport, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { TellRestored(); }); });
    tmSave = new QTimer(this);
    tmSave->setSingleShot(true);
    tmSave->setInterval(SaveDelayMs);
    connect(tmSave, &QTimer::timeout, this, [this] { RunGuarded(this, [this] { SaveHeld(); }); });
    SyncActions();
    // Last, because the reports use the timers made above.
    Ifc.SetWatch(this);
}

TKeepConnections::~TKeepConnections() {
    // No report may arrive once destruction has begun. A save still waiting on its delay is then
    // written at once, or the last edits would be lost.
    Ifc.SetWatch(nullptr);
    if (tmSave->isActive()) {
        try {
            SaveHeld();
        } catch (const Exception& E) {
            qCWarning(lcKeep).noquote() << E.Message();
        }
    }
}

QString TKeepConnections::HeldFile() const {
    return QDir(UserPath).filePath(HeldFileName);
}

void TKeepConnections::AddTo(QMenu* Menu) {
    Menu->addSeparator();
    Menu->addAction(actKeep);
    Menu->addAction(actExclusive);
}

void TKeepConnections::SyncActions() {
    actKeep->setChecked(bOn);
    actExclusive->setChecked(fKeeper.Exclusive());
}

// A view file that cannot be read leaves both off: the window reports it when it opens the layout.
void TKeepConnections::ReadView(const QString& ViewFile) {
    if (!QFile::exists(ViewFile)) return;
    bool bKeep = false, bExclusive = false;
    try {
        const std::unique_ptr<TConfig> view = TConfig::CreateRO(ViewFile, QStringLiteral("Matrix"), this);
        TCfgPathLevel level(*view, this, QStringLiteral("Window"));
        bExclusive = StoredTrue(view->ReadString(ExclusiveEntry, QString()));
        bKeep = StoredTrue(view->ReadString(KeepEntry, QString()));
    } catch (const Exception& E) {
        qCWarning(lcKeep).noquote() << E.Message();
    }
    fKeeper.SetExclusive(bExclusive);
    Resume(bKeep);
}

void TKeepConnections::SaveView(TConfig& View) const {
    TCfgPathLevel level(View, this, QStringLiteral("Window"));
    const auto text = [](bool B) { return B ? QStringLiteral("True") : QStringLiteral("False"); };
    View.WriteString(KeepEntry, text(bOn));
    View.WriteString(ExclusiveEntry, text(fKeeper.Exclusive()));
}

// Applies a stored state without a message, and unlike TurnOn it also works while the server is
// away. An unchanged state returns early, so the held routing is not loaded again and waiting
// retries are kept.
void TKeepConnections::Resume(bool bKeep) {
    if (bKeep == bOn) return;
    bOn = bKeep;
    fPending.clear();
    if (bOn) LoadHeld();
    SyncActions();
}

void TKeepConnections::LoadHeld() {
    QFile f(HeldFile());
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (!TGraphRouting::Recognise(bytes)) {
        // Nothing to go by: the routing the graph has when it is first there is the one held.
        bHoldOnConnect = true;
        // With the server away, the first PortsArrived does this instead.
        if (Ifc.bActive()) HoldGraph();
        return;
    }
    fKeeper.Hold(TGraphRouting::Parse(bytes));
}

void TKeepConnections::HoldGraph() {
    // Cleared first, so that later arrivals restore connections rather than hold the graph anew.
    bHoldOnConnect = false;
    fKeeper.Hold(TGraphRoutingService(Ifc).Whole());
    Changed();
}

void TKeepConnections::TurnOn(bool bKeep) {
    // The click has already flipped the check mark, so the refusal has to set it back from bOn.
    if (bKeep && !Ifc.bActive()) {
        // Holding now would hold an empty graph in place of the user's routing.
        SyncActions();
        Show(stInfo, QStringLiteral("Keep Connections needs the server: it is not there."));
        return;
    }
    bOn = bKeep;
    // Links still waiting belong to the routing held before.
    fPending.clear();
    if (bOn) {
        HoldGraph();
        // HoldGraph has only started the save delay; this writes now and stops that timer. Turning
        // off leaves the file in place.
        SaveHeld();
        Show(stInfo, fKeeper.Size() == 1
                         ? QStringLiteral("Keep Connections: 1 connection held.")
                         : QStringLiteral("Keep Connections: %1 connections held.").arg(fKeeper.Size()));
    } else {
        Show(stInfo, QStringLiteral("Keep Connections: off, connections no longer held."));
    }
    SyncActions();
}

void TKeepConnections::SetExclusive(bool bExclusive) {
    fKeeper.SetExclusive(bExclusive);
    SyncActions();
}

void TKeepConnections::Changed() {
    // Starting a running timer begins its delay again, so a burst of edits gives one write: edits
    // at 0, 50 and 120 ms are saved at about 320 ms.
    tmSave->start();
}

// A failed write is shown and not tried again until the next change or turning on starts another
// save.
void TKeepConnections::SaveHeld() {
    tmSave->stop();
    try {
        WriteFileAtomic(HeldFile(), fKeeper.Routing().Text());
    } catch (const Exception& E) {
        Show(stError, QStringLiteral("Error: %1.").arg(E.Message()));
    }
}

// --- The graph's reports

void TKeepConnections::PortsArrived(const QStringList& Ports) {
    if (!bOn) return;
    if (bHoldOnConnect) return HoldGraph();
    const TGraphModel& m = Ifc.Model();
    // Connected while the program did not look (closed, or the server away): Exclusive holds
    // from the start, not only for connections made from now on.
    for (const auto& [s, d] : fKeeper.Strangers(Ports, m.Feeds()))
        if (Ifc.ConnectPorts(s, d, false) == 0) ++fTakenAway;
    const auto links = fKeeper.ToRestore(
        Ports, [&](const QString& P) { return m.HasPort(P); },
        [&](const QString& S, const QString& D) { return m.Connected(S, D); });
    // A result of 0 means the link was made. A refused one is queued with the time of its first
    // refusal, from which GiveUpMs counts.
    for (const auto& l : links) {
        if (Ifc.ConnectPorts(l.first, l.second, true) == 0) {
            ++fRestored;
            fLastRestoredNs = std::chrono::steady_clock::now().time_since_epoch().count();
        } else {
            fPending.push_back({l, fClock.elapsed()});
        }
    }
    // While links wait, the message waits too: Retry reports once the queue is empty, so late
    // restores join the same count.
    if (!fPending.empty())
        tmRetry->start();
    else
        Report();
}

void TKeepConnections::Retry() {
    Ifc.Batch([this] { RetryPending(); });
    if (fPending.empty()) {
        tmRetry->stop();
        Report();
    }
}

void TKeepConnections::RetryPending() {
    const TGraphModel& m = Ifc.Model();
    const qint64 now = fClock.elapsed();
    // The test does the work itself: true drops the entry, false keeps it for the next round.
    std::erase_if(fPending, [&](const TPending& P) {
        const auto& [s, d] = P.Link;
        // Things may have changed since the refusal: Keep turned off, the link no longer held, a
        // port gone, or the link already made.
        if (!bOn || !fKeeper.Holds(s, d) || !m.HasPort(s) || !m.HasPort(d) || m.Connected(s, d)) return true;
        if (Ifc.ConnectPorts(s, d, true) == 0) {
            ++fRestored;
            fLastRestoredNs = std::chrono::steady_clock::now().time_since_epoch().count();
            return true;
        }
        // A link first refused at 1000 ms is kept through refusals up to 3999 ms; one at 4000 ms
        // or later drops it with a warning.
        if (now - P.Since < GiveUpMs) return false;
        qCWarning(lcKeep).noquote() << QStringLiteral("%1 to %2 not restored: refused.").arg(s, d);
        return true;
    });
}

// A client's ports may be announced over several rounds: the restores of one arrival are told as
// one count.
void TKeepConnections::Report() {
    // Each call restarts the delay: rounds ending at 0 and 100 ms give one message at about 250
    // ms.
    if (fRestored > 0 || fTakenAway > 0) tmReport->start();
}

void TKeepConnections::TellRestored() {
    // Read and reset together, so the next message counts from zero.
    const int n = std::exchange(fRestored, 0);
    const int taken = std::exchange(fTakenAway, 0);
    const auto connections = [](int N) {
        return N == 1 ? QStringLiteral("1 connection") : QStringLiteral("%1 connections").arg(N);
    };
    if (n > 0 && taken > 0)
        Show(stInfo, QStringLiteral("Keep Connections: %1 restored, %2 taken away (Exclusive).")
                         .arg(connections(n))
                         .arg(taken));
    else if (n > 0)
        Show(stInfo, QStringLiteral("Keep Connections: %1 restored.").arg(connections(n)));
    else if (taken > 0)
        Show(stInfo, QStringLiteral("Keep Connections: %1 taken away (Exclusive).").arg(connections(taken)));
}

void TKeepConnections::OutsideConnected(const QString& Src, const QString& Dst) {
    if (!bOn) return;
    QString warning;
    // There are three outcomes: true cuts the link, false with a text shows that warning, and
    // false without one lets the link stand.
    if (fKeeper.TakeAway(Src, Dst, fClock.elapsed(), warning)) {
        if (Ifc.ConnectPorts(Src, Dst, false) == 0)
            Show(stInfo, QStringLiteral("Keep Connections: %1 to %2 taken away (Exclusive).").arg(Src, Dst));
    } else if (!warning.isEmpty()) {
        Show(stError, warning);
    }
}

void TKeepConnections::OwnEdit(const QString& Src, const QString& Dst, bool bOn) {
    // The parameter bOn, the state of the edited link, hides the member that tells whether Keep is
    // on.
    if (!this->bOn) return;
    fKeeper.NoteEdit(Src, Dst, bOn, Ifc.Model().Ports().value(Dst).Type == ptMidi);
    Changed();
}
