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
// A backslash, a control character, a blank, "#" or "[" at the start of a name, or a blank at its
// end, is written as \xHH (a backslash as \\).
//
// Read as people write them: the title line is a comment like any other ("#" first on a line,
// blanks before it allowed), blank lines go anywhere, any run of tabs or blanks indents, lines
// before the first section are audio, and section names ignore case.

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

    // The forms a routing file may have: this one, the emulated device's (an INI section of
    // channel IDs, which no file of this form can hold), or none (nothing but blanks and comments).
    enum TForm { fmNone, fmGraph, fmSlots };
    static TForm FormOf(const QByteArray& Bytes);
    static bool Recognise(const QByteArray& Bytes) { return FormOf(Bytes) == fmGraph; }
    // Without Refusal, the program's own files read as they always have: indented lines under no
    // input and the lines of sections of types the program does not know are passed over. With
    // it, the first line that is neither a port name ("client:port"), a section nor a comment
    // refuses the whole file: Refusal says "line N: what is wrong" and the routing is empty.
    static TGraphRouting Parse(const QByteArray& Bytes, QString* Refusal = nullptr);
    QByteArray Text() const;
    // The inputs of one type (bMidi), in their order.
    TGraphRouting OfType(bool bMidi) const;
    // The inputs of Newer replace those of the same name here; the others stay.
    void Merge(const TGraphRouting& Newer);
};
