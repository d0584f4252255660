// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Snapshots of the audio graph: named routings, each a routing file of the graph's form in the
// user folder's "snapshots" folder, saved and recalled in one step from the View button's menu
// and by name from the command line (--apply NAME).
//
// A name becomes a file name as typed. Only names that cannot leave the folder or hide in it are
// taken, so nothing from outside decides which path is written.

#include "StatusLine.h"
#include "routing/GraphRouting.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

class TSnapshots : public QObject {
    Q_OBJECT
public:
    using TShow = std::function<void(TStatusType Type, const QString& Text)>;
    // What the snapshots ask of the window: the routing of the graph as it is now, and to make
    // one as "Load Routing ..." does (the number of routes skipped). Nothing while no grid of
    // the graph is open.
    struct THost {
        std::function<std::optional<TGraphRouting>()> Routing;
        std::function<std::optional<int32_t>(const TGraphRouting&)> Recall;
    };

    // Window is the dialogs' parent.
    TSnapshots(QWidget* Window, const QString& UserPath, THost Host, TShow Show);
    // The "Snapshots" submenu goes at the end of Menu.
    void AddTo(QMenu* Menu);

    void Save();
    void Recall(const QString& Name);
    void Rename(const QString& Name);
    void Delete(const QString& Name);
    // The submenu lists the snapshots as the folder holds them now.
    void Rebuild();

    QMenu* Menu() const { return mnSnapshots; }
    QAction* actSave = nullptr;

private:
    static QString Quoted(const QString& Name);

    QWidget* Window;
    QString UserPath;
    THost Host;
    TShow Show;
    QMenu* mnSnapshots = nullptr;
};
