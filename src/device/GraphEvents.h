// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an audio-graph server reports, as values the main thread can hold: the driver turns the
// server's callbacks into these, the graph model takes them in order.

#include <QString>
#include <cstdint>

enum TPortType : uint8_t { ptAudio, ptMidi, ptOther };

struct TGraphPortInfo {
    QString Name; // "client:port"
    bool bOutput = false;
    TPortType Type = ptAudio;
    bool operator==(const TGraphPortInfo&) const = default;
};

struct TGraphEvent {
    enum TKind : uint8_t {
        geAdded,        // Port registered
        geRemoved,      // Port gone
        geRenamed,      // Port.Name is the new name, Other the old one
        geConnected,    // Port.Name (an output) feeds Other (an input)
        geDisconnected, // no longer
        geRate,         // the sample rate changed
        geResync,       // a report could not be read: the graph is to be read afresh
        geLost          // the server is gone
    };
    TKind Kind = geResync;
    TGraphPortInfo Port;
    QString Other;
};
