// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionKeeper.h"

#include "layout/NaturalOrder.h"

#include <algorithm>

// Stores the wanted connections twice, by input in fHeld and by output in fOut, so that a port can
// be looked up from either end; fSize counts the pairs. Both maps and the count must change
// together, as they do here and in NoteEdit. An input with an empty set is still held, which
// differs from an input without an entry: Strangers and TakeAway act on held inputs only.
void TConnectionKeeper::Put(const QString& Src, const QString& Dst) {
    QSet<QString>& s = fHeld[Dst];
    if (s.contains(Src)) return;
    s.insert(Src);
    fOut[Src].insert(Dst);
    ++fSize;
}

void TConnectionKeeper::Hold(const QStringList& Inputs, const TFeeds& Feeds, const QSet<QString>& Midi) {
    fHeld.clear();
    fOut.clear();
    fMidi = Midi;
    fSize = 0;
    fTaken.clear();
    fLetBe.clear();
    for (const QString& in : Inputs) {
        // Creates the entry even when nothing feeds the input, so that in Exclusive mode a
        // connection to it counts as foreign.
        fHeld[in];
        for (const QString& s : Feeds.value(in))
            Put(s, in);
    }
}

void TConnectionKeeper::Hold(const TGraphRouting& Routing) {
    // Also empties fMidi, through the default argument, and the guard's records.
    Hold({}, {});
    for (const TGraphRouting::TInput& in : Routing.Inputs) {
        fHeld[in.Name];
        if (in.bMidi) fMidi.insert(in.Name);
        for (const QString& s : in.Sources)
            Put(s, in.Name);
    }
}

TGraphRouting TConnectionKeeper::Routing() const {
    QStringList inputs = fHeld.keys();
    // Hash order is arbitrary; sorting gives the same routing the same listing.
    std::sort(inputs.begin(), inputs.end(), NaturalLess);
    TGraphRouting out;
    for (const QString& in : std::as_const(inputs)) {
        const QSet<QString>& feeds = fHeld[in];
        QStringList sources(feeds.begin(), feeds.end());
        std::sort(sources.begin(), sources.end(), NaturalLess);
        out.Inputs.push_back({in, sources, fMidi.contains(in)});
    }
    return out;
}

bool TConnectionKeeper::Holds(const QString& Src, const QString& Dst) const {
    const auto it = fHeld.constFind(Dst);
    return it != fHeld.constEnd() && it->contains(Src);
}

void TConnectionKeeper::NoteEdit(const QString& Src, const QString& Dst, bool bOn, bool bMidi) {
    // An edit by the user, on or off, puts the pair back under the guard.
    fLetBe.remove({Src, Dst});
    if (bMidi) fMidi.insert(Dst);
    if (bOn) return Put(Src, Dst);
    fHeld[Dst]; // the user's choice for this input counts from now on
    // Removing a pair that was not held must leave fSize and fOut alone.
    if (!fHeld[Dst].remove(Src)) return;
    --fSize;
    if (const auto o = fOut.find(Src); o != fOut.end()) {
        o->remove(Dst);
        if (o->isEmpty()) fOut.erase(o);
    }
}

void TConnectionKeeper::SetExclusive(bool bOn) {
    bExclusive = bOn;
    fTaken.clear();
    fLetBe.clear();
}

std::vector<TConnectionKeeper::TLink> TConnectionKeeper::Strangers(const QStringList& Arrived,
                                                                   const TFeeds& Feeds) const {
    std::vector<TLink> out;
    if (!bExclusive) return out;
    const QSet<QString> arrived(Arrived.begin(), Arrived.end());
    for (auto in = fHeld.constBegin(); in != fHeld.constEnd(); ++in) {
        const bool bInArrived = arrived.contains(in.key());
        for (const QString& s : Feeds.value(in.key()))
            if ((bInArrived || arrived.contains(s)) && !in->contains(s)) out.emplace_back(s, in.key());
    }
    // Ordered by output, then input, whatever the hash order was.
    std::sort(out.begin(), out.end());
    return out;
}

bool TConnectionKeeper::TakeAway(const QString& Src, const QString& Dst, int64_t NowMs, QString& Warning) {
    Warning.clear();
    if (!bExclusive || !fHeld.contains(Dst) || Holds(Src, Dst)) return false;
    const TLink l{Src, Dst};
    if (fLetBe.contains(l)) return false;
    std::vector<int64_t>& times = fTaken[l];
    // With take-aways at 0 and 400 ms, a return at 900 finds both still counted and gives up; at
    // 1000 the first has expired, so it is taken away again.
    std::erase_if(times, [&](int64_t T) { return NowMs - T >= GuardMs; });
    if (static_cast<int>(times.size()) >= GuardCount) {
        // This ends the life of the list that times refers to, so times must not be used after it.
        fTaken.remove(l);
        fLetBe.insert(l);
        Warning = QStringLiteral("Warning: another program keeps connecting %1 to %2; the connection is left "
                                 "as it is.")
                      .arg(Src, Dst);
        return false;
    }
    times.push_back(NowMs);
    return true;
}
