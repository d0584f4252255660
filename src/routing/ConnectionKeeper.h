// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routing a user wants kept on an audio graph, and the rules that keep it, without a server:
// what is held (every input with the outputs it is to be fed by), which held connections to make
// again when ports appear, and whether a connection another program made to a held input is to
// be taken away (Exclusive), with a guard against fighting that program in a loop.

#include "GraphRouting.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class TConnectionKeeper {
public:
    using TLink = std::pair<QString, QString>;    // output, input
    using TFeeds = QHash<QString, QSet<QString>>; // input -> outputs
    static constexpr int64_t GuardMs = 1000;      // two take-aways within this: give up
    static constexpr int GuardCount = 2;

    // Holds the routing as the graph has it: every input named, with what feeds it; the inputs in
    // Midi are MIDI ports.
    void Hold(const QStringList& Inputs, const TFeeds& Feeds, const QSet<QString>& Midi = {});
    void Hold(const TGraphRouting& Routing);
    TGraphRouting Routing() const;
    bool Holds(const QString& Src, const QString& Dst) const;
    bool HoldsInput(const QString& Input) const { return fHeld.contains(Input); }
    int Size() const { return fSize; }

    // The user's own edit: the held routing follows it.
    void NoteEdit(const QString& Src, const QString& Dst, bool bOn, bool bMidi = false);

    // Held connections that touch the ports that appeared and whose two ports are present now,
    // not yet connected.
    template <class TPresent, class TConnected>
    std::vector<TLink> ToRestore(const QStringList& Arrived, TPresent Present, TConnected Connected) const;

    // Connections to held inputs that are not held, found where one of their ports is among those
    // that appeared (Feeds: the graph's connections now): with Exclusive, those the graph had
    // before the program saw it, to be taken away.
    std::vector<TLink> Strangers(const QStringList& Arrived, const TFeeds& Feeds) const;

    // Another program connected Src to Dst. True: take it away (Exclusive, Dst held, Src not held
    // for it). When the same connection comes back too often, it is let be from then on and
    // Warning tells so.
    bool TakeAway(const QString& Src, const QString& Dst, int64_t NowMs, QString& Warning);
    void SetExclusive(bool bOn);
    bool Exclusive() const { return bExclusive; }

private:
    void Put(const QString& Src, const QString& Dst);
    TFeeds fHeld;                       // input -> outputs
    QHash<QString, QSet<QString>> fOut; // output -> inputs, for an output that appears
    QSet<QString> fMidi;                // held inputs that are MIDI ports
    int fSize = 0;
    bool bExclusive = false;
    QHash<TLink, std::vector<int64_t>> fTaken; // recent take-aways per connection
    QSet<TLink> fLetBe;
};

template <class TPresent, class TConnected>
std::vector<TConnectionKeeper::TLink>
TConnectionKeeper::ToRestore(const QStringList& Arrived, TPresent Present, TConnected Connected) const {
    std::vector<TLink> out;
    QSet<TLink> seen;
    const auto offer = [&](const QString& Src, const QString& Dst) {
        const TLink l{Src, Dst};
        if (seen.contains(l) || !Present(Src) || !Present(Dst) || Connected(Src, Dst)) return;
        seen.insert(l);
        out.push_back(l);
    };
    for (const QString& p : Arrived) {
        if (const auto in = fHeld.constFind(p); in != fHeld.constEnd())
            for (const QString& s : *in)
                offer(s, p);
        if (const auto o = fOut.constFind(p); o != fOut.constEnd())
            for (const QString& d : *o)
                offer(p, d);
    }
    return out;
}
