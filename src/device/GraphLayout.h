// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout generated from an audio graph: output ports are the sources, input ports the
// destinations, each client a top-level group. Inside a client, ports are grouped as a user reads
// them: stereo pairs and numbered runs (in banks of eight), and every port is a one-channel group
// captioned with its short name, its full name as the hint.

#include "config/IniDoc.h"

#include <QByteArray>
#include <QString>
#include <vector>

struct TGraphPort {
    QString Name;  // full name, "client:port"
    QString Short; // the part after the client's name
    int16_t Id = -1;
};

struct TGraphClient {
    QString Name;
    std::vector<TGraphPort> Ports; // display order, ascending IDs
};

// A group of consecutive ports of one client: First and Count index its port list.
struct TPortGroup {
    QString Name;
    QString Hint;
    int First = 0;
    int Count = 0;
    std::vector<TPortGroup> Subs;
};

// The groups of one run of ports whose IDs follow each other.
std::vector<TPortGroup> GroupPorts(const std::vector<TGraphPort>& Ports, int First, int Count);

// The whole layout file. Previous (may be null) is the layout generated before: its header
// settings and its "Dimension" entries (the user's axis swap) carry over.
QByteArray GraphLayoutText(const std::vector<TGraphClient>& Sources, const std::vector<TGraphClient>& Dests,
                           const TIniDocument* Previous);
