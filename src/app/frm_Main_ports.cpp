// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's layout between audio and MIDI ports: each type's generated layout, IDs, collapse
// state and undo history stay its own.
#include "GraphParts.h"
#include "PortTypeSwitch.h"
#include "device/RtgIfc_graph.h"
#include "frm_Main.h"
#include "layout/GroupStates.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>

// Both grids look alike: the MIDI one says what it shows; the audio one, as before, says nothing.
void TfrmMain::ShowPortTypeNote(TPortType Type) {
    fStatusLine->SetPortTypeNote(Type == ptMidi ? QStringLiteral("MIDI ports") : QString());
}

void TfrmMain::ShowPortType(TPortType Type) {
    if (!fGraphParts || fGraphParts->Graph().PortType() == Type) return;
    TRtgIfcGraph* graph = &fGraphParts->Graph();
    TPortTypeSwitch* portSwitch = fGraphParts->PortSwitch();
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
    portSwitch->History(was) = std::exchange(fGraphHistory, portSwitch->History(Type));
    fUserCfgFln.clear();
    graph->SetPortType(Type);
    portSwitch->Shown(Type);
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
    return PortTypeSwitch() && PortTypeSwitch()->Type() == ptMidi ? QStringLiteral("MIDI")
                                                                  : QStringLiteral("audio");
}
