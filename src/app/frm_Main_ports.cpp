// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's layout between audio and MIDI ports: each type's generated layout, IDs, collapse
// state and undo history stay its own.
#include "KeepConnections.h"
#include "PortTypeSwitch.h"
#include "Snapshots.h"
#include "ViewAids.h"
#include "device/RtgIfc_graph.h"
#include "frm_Main.h"
#include "layout/GroupStates.h"
#include "routing/GraphApply.h"
#include "routing/GraphRoutingService.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>

void TfrmMain::CreatePortTypeSwitch(TRtgIfcGraph& Graph) {
    fPortSwitch = new TPortTypeSwitch(this, [this](TPortType Type) { ShowPortType(Type); });
    fPortSwitch->AddTo(fViewAids->ViewMenu());
    const TPortType type = TPortTypeSwitch::ReadView(QDir(WorkPath).filePath(ViewFileName));
    Graph.SetPortType(type);
    fPortSwitch->Shown(type);
    ShowPortTypeNote(type);
}

// A snapshot is saved and recalled as "Save Routing ..." and "Load Routing ..." do with a file.
void TfrmMain::CreateSnapshots() {
    TSnapshots::THost host;
    host.Routing = [this]() -> std::optional<TGraphRouting> {
        if (!View.R || !View.R->ManySources()) return std::nullopt;
        return GraphRoutingToSave();
    };
    host.Recall = [this](const TGraphRouting& Routing) -> std::optional<int32_t> {
        if (!View.R || !View.R->ManySources()) return std::nullopt;
        return LoadGraphRouting(Routing);
    };
    fSnapshots =
        new TSnapshots(this, UserPath, std::move(host),
                       [this](TStatusType Type, const QString& Text) { ShowStatus(Type, Text, nullptr); });
    fSnapshots->AddTo(fViewAids->ViewMenu());
}

// Both grids look alike: the MIDI one says what it shows; the audio one, as before, says nothing.
void TfrmMain::ShowPortTypeNote(TPortType Type) {
    fStatusLine->SetPortTypeNote(Type == ptMidi ? QStringLiteral("MIDI ports") : QString());
}

void TfrmMain::ShowPortType(TPortType Type) {
    auto* graph = dynamic_cast<TRtgIfcGraph*>(RtgIfc.get());
    if (!graph || !fPortSwitch || graph->PortType() == Type) return;
    const TPortType was = graph->PortType();
    const QString view = QDir(WorkPath).filePath(ViewFileName);
    const QString left = graph->GeneratedLayoutFile();
    const bool bGenerated = LayoutCfg && LayoutFileName() == left;
    // A file that could not be written is named once the other type shows; the switch goes on.
    std::exception_ptr failure;
    try {
        CloseLayout();
    } catch (...) {
        failure = std::current_exception();
    }
    // The collapse states of the type left wait in a file of their own; the view file takes those
    // of the type coming, placed on its layout as it was last written (the reopening carries
    // them over to the graph as it is now).
    if (bGenerated)
        ApplyGroupStates(GroupStatesByCaption(left, view), left, TPortTypeSwitch::StatesFile(WorkPath, was));
    fPortSwitch->History(was) = std::exchange(fGraphHistory, fPortSwitch->History(Type));
    fUserCfgFln.clear();
    graph->SetPortType(Type);
    fPortSwitch->Shown(Type);
    ShowPortTypeNote(Type);
    const QString coming = graph->GeneratedLayoutFile();
    const QString states = TPortTypeSwitch::StatesFile(WorkPath, Type);
    ApplyGroupStates(QFileInfo::exists(states) ? GroupStatesByCaption(coming, states) : TGroupStates(),
                     coming, view);
    // Without a server, a type never shown has no layout yet: the server's return opens it.
    if (graph->bActive() || QFileInfo::exists(coming)) ReopenLayout();
    if (failure) std::rethrow_exception(failure);
}

QString TfrmMain::EmptyGraphKind() const {
    return fPortSwitch && fPortSwitch->Type() == ptMidi ? QStringLiteral("MIDI") : QStringLiteral("audio");
}

TGraphRouting TfrmMain::GraphRoutingToSave() const {
    auto* graph = dynamic_cast<TRtgIfcGraph*>(RtgIfc.get());
    if (!graph) return View.R->SaveGraph();
    return TGraphRoutingService(*graph).WithShown(View.R->SaveGraph());
}

// The type not shown has no grid to undo in: its part is made on the graph directly, as the
// command line does, and counts as the user's edit for Keep Connections.
int32_t TfrmMain::LoadGraphRouting(const TGraphRouting& Routing) {
    auto* graph = dynamic_cast<TRtgIfcGraph*>(RtgIfc.get());
    if (!graph) return View.R->LoadGraph(Routing);
    const bool bMidi = graph->PortType() == ptMidi;
    int32_t skipped = View.R->LoadGraph(Routing.OfType(bMidi));
    const TGraphRouting other = Routing.OfType(!bMidi);
    if (other.Inputs.empty()) return skipped;
    const TGraphRoutingService::TMade made = TGraphRoutingService(*graph).Make(
        other, bMidi ? ptAudio : ptMidi, [this](const TConnection& C, bool bOn) {
            if (fKeep) fKeep->OwnEdit(C.first, C.second, bOn);
        });
    return skipped + made.Plan.Skipped + made.NotConnected;
}
