// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routing of an audio graph as routing files hold it, read from the graph device and made on
// it: the one way the window's routing files, Keep Connections, the last-routing files and the
// command line's --apply and --save see and change a graph's whole routing.

#include "GraphApply.h"
#include "GraphRouting.h"
#include "device/GraphEvents.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TRtgIfcGraph;
class TPortRegistry;

class TGraphRoutingService {
public:
    explicit TGraphRoutingService(TRtgIfcGraph& Graph) : G(Graph) {}

    // Every input of the graph, audio and MIDI, with its sources, client by client.
    TGraphRouting Whole() const;
    // The whole routing, with the inputs of the type the grid shows as the grid has them (Shown,
    // in its order).
    TGraphRouting WithShown(const TGraphRouting& Shown) const;

    // What making Routing's inputs of one type (none: both) takes on the graph now. bGridPorts:
    // a port of the type the grid shows counts as present only once the grid shows it.
    TGraphApplyPlan Plan(const TGraphRouting& Routing, std::optional<TPortType> Only,
                         bool bGridPorts = false) const;

    struct TMade {
        TGraphApplyPlan Plan;
        QStringList Refused; // what the server would not do, one line each
        int NotConnected = 0;
    };
    using TOnEdit = std::function<void(const TConnection& C, bool bOn)>;
    // Makes each input of Routing of one type (none: both) exactly as saved, in one batch of
    // changes; OnEdit hears of every connection made or broken. Not undoable: the grid makes the
    // type it shows itself.
    TMade Make(const TGraphRouting& Routing, std::optional<TPortType> Only, const TOnEdit& OnEdit = {});

    // A routing file of either form. One of the emulated device's form names channel IDs: the IDs
    // Ids gave the graph's ports name them, and entries of IDs it does not know are told in
    // Unknown. Throws Exception when the file cannot be read or refuses to be read.
    static TGraphRouting Read(const QString& File, const TPortRegistry& Ids, QStringList& Unknown);

private:
    TRtgIfcGraph& G;
};
