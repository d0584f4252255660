// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio graph as the program sees it, without a server: its ports, their stable channel IDs,
// the ports a layout shows, and every connection. It takes the driver's events in the order they
// came, tells the program's own changes (still to be reported by the server) from those of other
// programs, and answers what feeds an input. It holds ports of every type; one type is shown.

#include "GraphEvents.h"
#include "PortRegistry.h"
#include "glob.h"
#include "layout/GraphLayout.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <vector>

class TGraphModel {
public:
    struct TChanges {
        bool bPorts = false;       // ports came, went or were renamed: IDs and layout are stale
        bool bConnections = false; // what feeds a shown input changed
        bool bRate = false;
        bool bLost = false;
        bool bResync = false; // a report was unreadable: read the graph afresh
    };

    // Everything read from the server at once (after connecting, or a resync).
    void Reset(const std::vector<TGraphPortInfo>& Ports,
               const std::vector<std::pair<QString, QString>>& Connections);
    // Connections read apart from the ports (later than them): those between ports present count.
    void AddConnections(const std::vector<std::pair<QString, QString>>& Connections);
    // The server is gone: no port, no connection.
    void Clear();
    // Takes the server's reports in order.
    TChanges Apply(const std::vector<TGraphEvent>& Events);

    // The program made (bOn) or broke a connection; the server's report of it is still to come and
    // then changes nothing.
    void NoteOwn(const QString& Src, const QString& Dst, bool bOn);
    // The server holds the connection so (or not) already; no report of it is to come.
    void Settle(const QString& Src, const QString& Dst, bool bOn) { SetFeed(Src, Dst, bOn); }

    // Channel IDs for the ports present, kept in Registry; the shown ports per side in display
    // order, destinations within DestLimit. Call after a change of ports (or of the limit).
    void Arrange(TPortRegistry& Registry, int DestLimit);
    // Whether the ports are those last arranged (ports came and went before anyone saw them):
    // nothing shown would change.
    bool ArrangedAsNow(const TPortRegistry& Registry, int DestLimit) const {
        return SameAsArranged(Registry, DestLimit) && !fArranged->bShownGone;
    }
    const TGraphPorts& Shown() const { return fShown; }
    // The type of the ports shown; another one takes effect at the next Arrange.
    TPortType ShownType() const { return fType; }
    void SetShownType(TPortType Type) { fType = Type; }
    int OmittedSources() const { return fOmitted[0]; }
    int OmittedDests() const { return fOmitted[1]; }

    // Ports of the layout by ID and back (-1 / empty when not shown).
    int16_t Id(TChnType Side, const QString& Port) const;
    QString Name(TChnType Side, int16_t Id) const;
    bool HasPort(const QString& Port) const { return fPorts.contains(Port); }
    // Shown sources feeding a shown input, ascending.
    const std::vector<int16_t>& SourcesOf(int16_t DestId) const;
    bool Connected(const QString& Src, const QString& Dst) const;
    int PortCount() const { return static_cast<int>(fPorts.size()); }
    // Every port present, and every connection: input -> the outputs feeding it.
    const QHash<QString, TGraphPortInfo>& Ports() const { return fPorts; }
    const QHash<QString, QSet<QString>>& Feeds() const { return fFeeds; }

private:
    bool SameAsArranged(const TPortRegistry& Registry, int DestLimit) const {
        return fArranged && fArranged->Limit == DestLimit && fArranged->Type == fType &&
               fArranged->Registry == &Registry && fArranged->Ports == fPorts;
    }
    struct TOwnKey {
        QString Src;
        QString Dst;
        bool bOn = false;
        bool operator==(const TOwnKey&) const = default;
    };
    friend size_t qHash(const TOwnKey& K, size_t Seed) { return qHashMulti(Seed, K.Src, K.Dst, K.bOn); }

    bool SetFeed(const QString& Src, const QString& Dst, bool bOn);
    void RemovePort(const QString& Port);
    // One event each; true when it changed what the shown type's ports or connections are.
    bool TakeRename(const TGraphEvent& E);
    bool TakeConnection(const TGraphEvent& E);
    void RebuildIds();
    void RebuildConnections();
    static size_t SideOf(TChnType Side) { return Side == ctSrc ? 0 : 1; }

    QHash<QString, TGraphPortInfo> fPorts;
    QHash<QString, QSet<QString>> fFeeds; // input -> the outputs connected to it
    QHash<TOwnKey, int> fOwnPending;

    // The shown ports.
    TGraphPorts fShown;
    std::array<QHash<QString, int16_t>, 2> fIds; // [0] sources, [1] destinations
    std::array<std::array<QString, NumChnIds>, 2> fNames;
    std::array<std::vector<int16_t>, NumChnIds> fConn; // by destination ID
    int fOmitted[2] = {0, 0};
    TPortType fType = ptAudio;
    // What the shown ports were arranged from: the same again (a client came and went before the
    // window followed) arranges to the same.
    struct TArranged {
        QHash<QString, TGraphPortInfo> Ports;
        int Limit = -1;
        TPortType Type = ptAudio;
        const TPortRegistry* Registry = nullptr;
        bool bShownGone = false; // a shown port went since (and may be back without its connections)
    };
    std::optional<TArranged> fArranged;
};
