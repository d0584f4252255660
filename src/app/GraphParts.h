// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of the window only an audio graph has: Keep Connections, the switch between its audio
// and MIDI ports, snapshots, the routing of both port types at once, and the graph's own pair of
// last-routing files. The window makes them when its device is a graph and asks them, not the
// device, about what only a graph has.

#include "StatusLine.h"
#include "device/GraphEvents.h"
#include "routing/GraphRouting.h"

#include <QString>
#include <cstdint>
#include <functional>

class QMenu;
class QWidget;
class TKeepConnections;
class TPortTypeSwitch;
class TRouter;
class TRtgIfcGraph;
class TSnapshots;

class TGraphParts {
public:
    static inline const QString LastRtgFileName = QStringLiteral("matrix_graph_lrtg~.rtg");
    static inline const QString LastRtgAllFileName = QStringLiteral("matrix_graph_lrtg_all~.rtg");

    struct THost {
        QWidget* Window = nullptr; // the dialogs' parent and the actions' owner
        QMenu* ViewMenu = nullptr; // where the parts add their entries
        QString ViewFile;          // the window's view file, read for the parts' states
        QString UserPath;
        std::function<void(TStatusType Type, const QString& Text)> Show;
        // The open layout's router; nullptr while none is open.
        std::function<TRouter*()> Router;
        // The switch asks the window to show the ports of another type.
        std::function<void(TPortType Type)> ShowPortType;
    };

    // Before the device starts: a held routing is applied as its ports appear.
    TGraphParts(TRtgIfcGraph& Graph, THost Host);
    ~TGraphParts();
    TGraphParts(const TGraphParts&) = delete;
    TGraphParts& operator=(const TGraphParts&) = delete;

    TRtgIfcGraph& Graph() const { return G; }
    TKeepConnections* Keep() const { return fKeep; }
    TPortTypeSwitch* PortSwitch() const { return fPortSwitch; }
    TSnapshots* Snapshots() const { return fSnapshots; }

    // The routing of both types: the type shown as the grid (R) has it, the other from the graph.
    TGraphRouting RoutingToSave(const TRouter& R) const;
    // Makes Routing: the type shown through the grid (one undo step), the other on the graph
    // directly, as the command line does, as the user's edit for Keep Connections. The
    // connections skipped because their ports are absent or the server refused them.
    int32_t LoadRouting(TRouter& R, const TGraphRouting& Routing);

private:
    TRtgIfcGraph& G;
    THost fHost;
    TKeepConnections* fKeep = nullptr;
    TPortTypeSwitch* fPortSwitch = nullptr;
    TSnapshots* fSnapshots = nullptr;
};
