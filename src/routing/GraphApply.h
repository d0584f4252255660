// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What it takes to bring a graph in line with a routing file, worked out without a server: each
// input the file names is made exactly as saved (sources others added since are taken away),
// inputs it does not name are left alone, and connections whose ports are absent are named.

#include "GraphRouting.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

using TConnection = std::pair<QString, QString>; // output, input
using TFeedMap = QHash<QString, QSet<QString>>;  // input -> the outputs connected to it

struct TGraphApplyPlan {
    std::vector<TConnection> Connect;
    std::vector<TConnection> Disconnect;
    // Ports the file needs that the graph lacks, each once, in the file's order.
    QStringList Absent;
    // Connections the file names that cannot be made now.
    int Skipped = 0;

    // Ports: every port present. Feeds: the graph's connections now.
    static TGraphApplyPlan Make(const TGraphRouting& Routing, const QSet<QString>& Ports,
                                const TFeedMap& Feeds);
};

// The routing of the graph as a file holds it: every input with its sources, in the order a user
// reads them; the inputs in Midi are MIDI ports.
TGraphRouting GraphRoutingOf(const QStringList& Inputs, const TFeedMap& Feeds,
                             const QSet<QString>& Midi = {});
