// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphModel.h"

#include "layout/NaturalOrder.h"

#include <algorithm>

namespace {

// Keeps the ports and connections of an audio graph by name and derives from them the ID tables of
// the ports shown. Reset loads a full reading, Apply folds in later events, and Arrange gets IDs
// from the registry and rebuilds the tables. Connections are held twice: fFeeds maps an input's
// name to the names feeding it, and fConn maps a destination ID to sorted source IDs. SetFeed
// updates both, while port changes in Apply leave the ID tables as they were until Arrange runs.
bool ValidId(int Id) {
    return Id >= 0 && Id <= MaxChnId;
}

// SourcesOf returns a reference, so an invalid ID needs an empty list that outlives the call.
const std::vector<int16_t> NoSources;

// The clients with IDs; ports without one, and ports past Limit, are left out (counted in
// Omitted). Ports follow their IDs inside a client.
std::vector<TGraphClient> Arrange(const TClientPorts& Clients, const QHash<QString, int16_t>& Ids, int Limit,
                                  int& Omitted) {
    std::vector<TGraphClient> out;
    int total = 0;
    Omitted = 0;
    for (const auto& [name, ports] : Clients) {
        TGraphClient c{name, {}};
        for (const QString& p : ports) {
            const int16_t id = Ids.value(p, NoChn);
            // Only accepted ports count towards Limit; one without a valid ID uses up no place.
            if (!ValidId(id) || total >= Limit) {
                ++Omitted;
                continue;
            }
            ++total;
            // Skips the client's name and the colon: "synth:out_1" under "synth" gets the short
            // name "out_1".
            c.Ports.push_back({p, p.mid(name.size() + 1), id});
        }
        std::stable_sort(c.Ports.begin(), c.Ports.end(),
                         [](const TGraphPort& a, const TGraphPort& b) { return a.Id < b.Id; });
        if (!c.Ports.empty()) out.push_back(std::move(c));
    }
    return out;
}

} // namespace

void TGraphModel::Reset(const std::vector<TGraphPortInfo>& Ports,
                        const std::vector<std::pair<QString, QString>>& Connections) {
    fPorts.clear();
    fFeeds.clear();
    fOwnPending.clear();
    fArranged.reset();
    for (const TGraphPortInfo& p : Ports)
        fPorts.insert(p.Name, p);
    // A connection naming an unknown port is dropped, so fFeeds refers only to ports in fPorts.
    for (const auto& [src, dst] : Connections)
        if (fPorts.contains(src) && fPorts.contains(dst)) fFeeds[dst].insert(src);
    // fShown is still the old arrangement, so the IDs last until the next Arrange; only the
    // connections change.
    RebuildIds();
}

void TGraphModel::AddConnections(const std::vector<std::pair<QString, QString>>& Connections) {
    for (const auto& [src, dst] : Connections)
        SetFeed(src, dst, true);
}

// Reset rebuilds the tables from the old fShown, so they are built again once it is empty;
// otherwise the old IDs and names would remain.
void TGraphModel::Clear() {
    Reset({}, {});
    fShown = {};
    RebuildIds();
}

// Returns true only when fConn was brought up to date as well. A repeated connect, an unknown port
// or the removal of a missing connection changes nothing and gives false; a change between ports
// without IDs is recorded by name and gives false too.
bool TGraphModel::SetFeed(const QString& Src, const QString& Dst, bool bOn) {
    if (bOn) {
        if (!fPorts.contains(Src) || !fPorts.contains(Dst)) return false;
        QSet<QString>& feeds = fFeeds[Dst];
        if (feeds.contains(Src)) return false;
        feeds.insert(Src);
    } else {
        const auto it = fFeeds.find(Dst);
        if (it == fFeeds.end() || !it->remove(Src)) return false;
        if (it->isEmpty()) fFeeds.erase(it);
    }
    const int16_t d = Id(ctDest, Dst), s = Id(ctSrc, Src);
    if (!ValidId(d) || !ValidId(s)) return false;
    std::vector<int16_t>& conn = fConn[static_cast<size_t>(d)];
    // The list is sorted, so one search finds both the place to insert and the entry to erase: 4
    // goes into {2, 5} before the 5.
    const auto at = std::lower_bound(conn.begin(), conn.end(), s);
    if (bOn)
        conn.insert(at, s);
    else if (at != conn.end() && *at == s)
        conn.erase(at);
    return true;
}

// Takes the port out as an input and as a source of every other input, dropping sets that become
// empty. The ID tables are not touched.
void TGraphModel::RemovePort(const QString& Port) {
    fPorts.remove(Port);
    fFeeds.remove(Port);
    for (auto it = fFeeds.begin(); it != fFeeds.end();) {
        it->remove(Port);
        it = it->isEmpty() ? fFeeds.erase(it) : std::next(it);
    }
    // A report of its own change that can no longer come.
    fOwnPending.removeIf([&](const auto& E) { return E.key().Src == Port || E.key().Dst == Port; });
}

// Records the change at once and counts the report still to come, which TakeConnection then
// swallows. It is a count because connect, disconnect, connect can leave two equal connect reports
// outstanding.
void TGraphModel::NoteOwn(const QString& Src, const QString& Dst, bool bOn) {
    ++fOwnPending[TOwnKey{Src, Dst, bOn}];
    SetFeed(Src, Dst, bOn);
}

TGraphModel::TChanges TGraphModel::Apply(const std::vector<TGraphEvent>& Events) {
    TChanges ch;
    for (const TGraphEvent& e : Events) {
        switch (e.Kind) {
        case TGraphEvent::geAdded:
            if (fPorts.contains(e.Port.Name)) break;
            fPorts.insert(e.Port.Name, e.Port);
            // Ports of another type are kept in the model but do not ask for a new arrangement.
            ch.bPorts = ch.bPorts || e.Port.Type == fType;
            break;
        case TGraphEvent::geRemoved: {
            const auto it = fPorts.constFind(e.Port.Name);
            if (it == fPorts.constEnd()) break;
            ch.bPorts = ch.bPorts || it->Type == fType;
            // Must come before RemovePort, which invalidates the iterator. The flag is set only
            // for a port that has an ID on its side.
            if (fArranged && fIds[it->bOutput ? 0 : 1].contains(e.Port.Name)) fArranged->bShownGone = true;
            RemovePort(e.Port.Name);
            break;
        }
        case TGraphEvent::geRenamed:
            // The call stands first so that || cannot skip it once the flag is set; the same holds
            // for connections below.
            ch.bPorts = TakeRename(e) || ch.bPorts;
            break;
        case TGraphEvent::geConnected:
        case TGraphEvent::geDisconnected:
            ch.bConnections = TakeConnection(e) || ch.bConnections;
            break;
        case TGraphEvent::geRate:
            ch.bRate = true;
            break;
        case TGraphEvent::geResync:
            ch.bResync = true;
            break;
        case TGraphEvent::geLost:
            ch.bLost = true;
            break;
        }
    }
    return ch;
}

// A port renamed keeps its connections under the new name.
bool TGraphModel::TakeRename(const TGraphEvent& E) {
    if (!fPorts.contains(E.Other)) return false;
    // Both directions are gathered before RemovePort erases them: what feeds the port, and which
    // inputs it feeds.
    const QSet<QString> feeds = fFeeds.value(E.Other);
    QList<QString> feeding;
    for (auto it = fFeeds.constBegin(); it != fFeeds.constEnd(); ++it)
        if (it->contains(E.Other)) feeding << it.key();
    RemovePort(E.Other);
    fPorts.insert(E.Port.Name, E.Port);
    if (!feeds.isEmpty()) fFeeds.insert(E.Port.Name, feeds);
    for (const QString& d : feeding)
        fFeeds[d].insert(E.Port.Name);
    return E.Port.Type == fType;
}

// The echo of the program's own change is already in the model.
bool TGraphModel::TakeConnection(const TGraphEvent& E) {
    const bool on = E.Kind == TGraphEvent::geConnected;
    if (const auto own = fOwnPending.find(TOwnKey{E.Port.Name, E.Other, on}); own != fOwnPending.end()) {
        // Each report uses up one count; after the last, an equal report is treated as a change
        // from outside.
        if (--*own <= 0) fOwnPending.erase(own);
        return false;
    }
    return SetFeed(E.Port.Name, E.Other, on);
}

void TGraphModel::Arrange(TPortRegistry& Registry, int DestLimit) {
    // The same ports: a shown one that went and came back has its old ID and no connections.
    if (SameAsArranged(Registry, DestLimit)) {
        fArranged->bShownGone = false;
        return RebuildConnections();
    }
    // Index 0 is the output side and 1 the input side, here and in fIds, fNames and fOmitted.
    QStringList names[2];
    for (const TGraphPortInfo& p : std::as_const(fPorts))
        if (p.Type == fType) names[p.bOutput ? 0 : 1] << p.Name;
    for (QStringList& n : names)
        n.sort(); // the registry hands out IDs in the order it is given ports: the same every time
    const TClientPorts clients[2] = {ByClient(names[0]), ByClient(names[1])};
    for (size_t side = 0; side < 2; ++side) {
        std::vector<QStringList> perClient;
        for (const auto& c : clients[side])
            perClient.push_back(c.second);
        const QHash<QString, int16_t> ids =
            Registry.Assign(side == 0 ? TPortRegistry::psSrc : TPortRegistry::psDest, perClient);
        auto& shown = side == 0 ? fShown.Sources : fShown.Destinations;
        // The leading :: picks the free function, which the member of the same name hides.
        // Destinations stop at the caller's limit, sources at NumChnIds.
        shown = ::Arrange(clients[side], ids, side == 0 ? NumChnIds : DestLimit, fOmitted[side]);
    }
    RebuildIds();
    fArranged = TArranged{fPorts, DestLimit, fType, &Registry};
}

// Derives fIds and fNames from fShown alone. Indexing by ID is in range because the free Arrange
// admits only valid IDs. The connections follow last, as they are looked up through fIds.
void TGraphModel::RebuildIds() {
    for (size_t side = 0; side < 2; ++side) {
        fIds[side].clear();
        for (QString& n : fNames[side])
            n.clear();
        for (const TGraphClient& c : side == 0 ? fShown.Sources : fShown.Destinations)
            for (const TGraphPort& p : c.Ports) {
                fIds[side].insert(p.Name, p.Id);
                fNames[side][static_cast<size_t>(p.Id)] = p.Name;
            }
    }
    RebuildConnections();
}

// A port taken out leaves its connections here until now.
void TGraphModel::RebuildConnections() {
    for (auto& c : fConn)
        c.clear();
    for (auto it = fFeeds.constBegin(); it != fFeeds.constEnd(); ++it) {
        const int16_t d = fIds[1].value(it.key(), NoChn);
        // Connections with an end that is not shown stay in fFeeds and are left out of fConn.
        if (!ValidId(d)) continue;
        std::vector<int16_t>& conn = fConn[static_cast<size_t>(d)];
        for (const QString& src : *it)
            if (const int16_t s = fIds[0].value(src, NoChn); ValidId(s)) conn.push_back(s);
        // A QSet has no fixed order, and the binary search in SetFeed relies on a sorted list.
        std::sort(conn.begin(), conn.end());
    }
}

int16_t TGraphModel::Id(TChnType Side, const QString& Port) const {
    return fIds[SideOf(Side)].value(Port, NoChn);
}

// An ID in range that no shown port holds gives an empty name, just as an invalid one does.
QString TGraphModel::Name(TChnType Side, int16_t Id) const {
    return ValidId(Id) ? fNames[SideOf(Side)][static_cast<size_t>(Id)] : QString();
}

const std::vector<int16_t>& TGraphModel::SourcesOf(int16_t DestId) const {
    if (!ValidId(DestId)) return NoSources;
    return fConn[static_cast<size_t>(DestId)];
}

// Asks by name, so it also answers for ports without an ID, which SourcesOf cannot show.
bool TGraphModel::Connected(const QString& Src, const QString& Dst) const {
    const auto it = fFeeds.constFind(Dst);
    return it != fFeeds.constEnd() && it->contains(Src);
}
