// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphParts.h"

#include "KeepConnections.h"
#include "PortTypeSwitch.h"
#include "Snapshots.h"
#include "device/RtgIfc_graph.h"
#include "routing/GraphRoutingService.h"
#include "routing/Router.h"

#include <optional>
#include <utility>

// Builds the graph-only parts in the window's View menu and moves routings between the grid and
// the graph. Snapshots call back into RoutingToSave and LoadRouting, so they share the path of the
// file commands. Both split the work by the port type now shown: that type goes through the
// router, the other through the graph service.
TGraphParts::TGraphParts(TRtgIfcGraph& Graph, THost Host) : G(Graph), fHost(std::move(Host)) {
    const QString& view = fHost.ViewFile;
    fKeep = new TKeepConnections(fHost.Window, G, fHost.UserPath, fHost.Show);
    fKeep->AddTo(fHost.ViewMenu);
    fKeep->ReadView(view);

    fPortSwitch = new TPortTypeSwitch(fHost.Window, [this](TPortType Type) { fHost.ShowPortType(Type); });
    fPortSwitch->AddTo(fHost.ViewMenu);
    const TPortType type = TPortTypeSwitch::ReadView(view);
    // The device gets the stored type before the switch displays it, so both start out alike.
    G.SetPortType(type);
    fPortSwitch->Shown(type);

    // A snapshot is saved and recalled as "Save Routing ..." and "Load Routing ..." do with a file.
    TSnapshots::THost host;
    // The router is fetched at each call because it changes with the open layout; without a
    // suitable one there is no routing to give.
    host.Routing = [this]() -> std::optional<TGraphRouting> {
        const TRouter* r = fHost.Router();
        if (!r || !r->ManySources()) return std::nullopt;
        return RoutingToSave(*r);
    };
    host.Recall = [this](const TGraphRouting& Routing) -> std::optional<int32_t> {
        TRouter* r = fHost.Router();
        if (!r || !r->ManySources()) return std::nullopt;
        return LoadRouting(*r, Routing);
    };
    fSnapshots = new TSnapshots(fHost.Window, fHost.UserPath, std::move(host), fHost.Show);
    fSnapshots->AddTo(fHost.ViewMenu);
}

// Keeping watches the device, and the menus call into these parts: all go before the device.
TGraphParts::~TGraphParts() {
    delete fSnapshots;
    delete fPortSwitch;
    delete fKeep;
}

TGraphRouting TGraphParts::RoutingToSave(const TRouter& R) const {
    return TGraphRoutingService(G).WithShown(R.SaveGraph());
}

int32_t TGraphParts::LoadRouting(TRouter& R, const TGraphRouting& Routing) {
    const bool bMidi = G.PortType() == ptMidi;
    const int32_t skipped = R.LoadGraph(Routing.OfType(bMidi));
    const TGraphRouting other = Routing.OfType(!bMidi);
    if (other.Inputs.empty()) return skipped;
    // The service gets the type that is not shown, and each change it reports goes to fKeep as an
    // edit of the user's own.
    const TGraphRoutingService::TMade made =
        TGraphRoutingService(G).Make(other, bMidi ? ptAudio : ptMidi, [this](const TConnection& C, bool bOn) {
            fKeep->OwnEdit(C.first, C.second, bOn);
        });
    // With 2 skipped by the grid, 1 by the plan and 1 not connected, the result is 4.
    return skipped + made.Plan.Skipped + made.NotConnected;
}
