// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout generated from an audio graph: output ports are the sources, input ports the
// destinations, each client a top-level group. Inside a client, ports are grouped as a user reads
// them: stereo pairs and numbered runs (in banks of eight), and every port is a one-channel group
// captioned with its short name, its full name as the hint. A port's name shows on its channel
// label, which the header sizes to the longest name, so it reads in full on either edge.

#include "LayoutData.h"
#include "config/IniDoc.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct TGraphPort {
    QString Name;  // full name, "client:port"
    QString Short; // the part after the client's name
    int16_t Id = -1;
    bool operator==(const TGraphPort&) const = default;
};

struct TGraphClient {
    QString Name;
    std::vector<TGraphPort> Ports; // display order, ascending IDs
    bool operator==(const TGraphClient&) const = default;
};

// The ports a graph device offers for its layout, per side, clients in display order.
struct TGraphPorts {
    std::vector<TGraphClient> Sources;
    std::vector<TGraphClient> Destinations;
};

// A group of consecutive ports of one client: First and Count index its port list.
struct TPortGroup {
    QString Name;
    QString Hint;
    int First = 0;
    int Count = 0;
    std::vector<TPortGroup> Subs;
    bool Port = false; // a port of its own
};

// The groups of one run of ports whose IDs follow each other.
std::vector<TPortGroup> GroupPorts(const std::vector<TGraphPort>& Ports, int First, int Count);

// How wide a collapsed group must be to show its caption where captions run across it, in the
// header's units; measured by whoever knows the font. Empty: the header settings apply.
using TCaptionWidth = std::function<int(const QString& Caption)>;

// The whole layout. Previous (may be null) is the layout generated before: its header settings
// and its "Dimension" entries (the user's axis swap) carry over.
TLayout GraphLayout(const TGraphPorts& Ports, const TLayout* Previous, const TCaptionWidth& Width);

// Writes the layout of Ports to File in one step, carrying over what File held before unless
// bAnew. EFCreateError when it cannot be written.
void WriteGraphLayoutFile(const QString& File, const TGraphPorts& Ports, const TCaptionWidth& Width,
                          bool bAnew = false);
// The old generated layout, or nothing when File is absent or unreadable (which costs only its
// settings).
std::optional<TIniDocument> ReadPreviousLayout(const QString& File);
// The same with the old file's contents read already (null: nothing carries over); returns the
// layout written, bound to File.
TIniDocument WriteGraphLayoutFile(const QString& File, const TGraphPorts& Ports, const TCaptionWidth& Width,
                                  const TIniDocument* Previous);
