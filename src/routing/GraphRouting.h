// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routing of an audio graph as a file a person can read and diff: every input port on a line
// of its own, the outputs connected to it on the indented lines below, by their full names. Names
// survive moving the file to another machine and any renumbering of channel IDs.
//
//   # Tarvo Routing Matrix: connections of the audio graph
//   [audio]
//   system:playback_1
//   	jack_thru:output_1
//   	src:out_1
//   system:playback_2
//   [midi]
//   synth:midi_in
//   	seq:midi_out
//
// Each port is named under its type's section; a file of audio ports alone has no [midi] section.
// A backslash, a control character, or a blank, "#" or "[" at the start of a name is written as
// \xHH (a backslash as \\).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct TGraphRouting {
    struct TInput {
        QString Name;
        QStringList Sources;
        bool bMidi = false; // its ports are MIDI ports, not audio ones
        bool operator==(const TInput&) const = default;
    };
    std::vector<TInput> Inputs;

    static inline const QByteArray Magic = "# Tarvo Routing Matrix: connections of the audio graph";

    // True when Bytes are in this form (not the slot form of the routing files).
    static bool Recognise(const QByteArray& Bytes);
    // Lines of other port types, and lines before the first section, are skipped.
    static TGraphRouting Parse(const QByteArray& Bytes);
    QByteArray Text() const;
    // The inputs of one type (bMidi), in their order.
    TGraphRouting OfType(bool bMidi) const;
    // The inputs of Newer replace those of the same name here; the others stay.
    void Merge(const TGraphRouting& Newer);
};
