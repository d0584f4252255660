// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channel IDs of audio-graph ports, kept in a file so that a port that comes back gets its old
// ID and saved routings keep their meaning across runs. Sources and destinations are numbered
// separately, each within 0..1599.

#include "glob.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TPortRegistry {
public:
    enum TSide : uint8_t { psSrc, psDest };

    // Reads the file; a missing or damaged file leaves the registry empty.
    void Load(const QString& FileName);
    // EFCreateError when the file cannot be written. A registry that did not change since it was
    // last written to that file is not written again.
    void Save(const QString& FileName);

    // IDs for the present ports of one side, given per client in display order. Known ports keep
    // their IDs; the new ports of a client go onto consecutive IDs where a free run exists (after
    // the client's own IDs first), since groups route channel by channel through consecutive IDs.
    // When the space is full, IDs of absent ports are taken over, lowest first. A port that gets
    // no ID maps to -1.
    QHash<QString, int16_t> Assign(TSide Side, const std::vector<QStringList>& Clients);

    // -1 when the port has no ID.
    int16_t Id(TSide Side, const QString& Port) const;
    QString Port(TSide Side, int16_t Id) const;

private:
    struct TSpace {
        std::array<QString, NumChnIds> Names;
        QHash<QString, int16_t> Ids;
    };
    void Put(TSpace& S, int16_t Id, const QString& Name);
    // Port takes Id in S and in Result; -1: it gets none.
    void Give(TSpace& S, QHash<QString, int16_t>& Result, const QString& Port, int Id);
    std::array<TSpace, 2> fSpaces;
    QString fSavedTo; // the file that holds the IDs as they are; empty: none does
};
