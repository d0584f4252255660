// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What any bytes given to the audio graph's readers must satisfy: a routing file (as "Load
// Routing ..." and --apply read it, and as the program reads its own held and last routings) and
// the port-ID file are read or refused with the reader's own words, in bounded time and without
// undefined behaviour, and what is read writes back to what reads the same. Shared by the fuzz
// target and the regression test that replays the inputs which once broke them. QtCore only.

#include "device/PortRegistry.h"
#include "routing/GraphRouting.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace graph_fuzz {

// Bytes read as a routing file, strictly (a person's file) and as the program reads its own.
inline const char* CheckRoutingBytes(const QByteArray& Bytes) {
    (void)TGraphRouting::FormOf(Bytes);
    QString refusal;
    const TGraphRouting strict = TGraphRouting::Parse(Bytes, &refusal);
    if (!refusal.isEmpty()) {
        if (!refusal.startsWith(QLatin1String("line "))) return "a refusal names its line";
        if (!strict.Inputs.empty()) return "a refused file yields no routing";
    }
    for (const TGraphRouting& read : {strict, TGraphRouting::Parse(Bytes)}) {
        QString again;
        const TGraphRouting back = TGraphRouting::Parse(read.Text(), &again);
        if (!again.isEmpty()) return "what was read writes back to a file that reads";
        if (back.Inputs != read.Inputs) return "what was read writes back unchanged";
    }
    return nullptr;
}

// Bytes as the port-ID file: whatever it holds, ports get distinct IDs within the channel range,
// and a port keeps its ID when asked again.
inline const char* CheckRegistryBytes(const QByteArray& Bytes) {
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ids.cfg"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
            return nullptr; // nothing to read
    }
    TPortRegistry reg;
    reg.Load(file);
    const std::vector<QStringList> clients{{QStringLiteral("a:out_1"), QStringLiteral("a:out_2")},
                                           {QStringLiteral("system:capture_1")}};
    for (const TPortRegistry::TSide side : {TPortRegistry::psSrc, TPortRegistry::psDest}) {
        const QHash<QString, int16_t> ids = reg.Assign(side, clients);
        QSet<int16_t> seen;
        for (auto it = ids.constBegin(); it != ids.constEnd(); ++it) {
            if (it.value() < 0 || it.value() >= NumChnIds) return "every port gets an ID in range";
            if (seen.contains(it.value())) return "no two ports share an ID";
            seen.insert(it.value());
            if (reg.Id(side, it.key()) != it.value() || reg.Port(side, it.value()) != it.key())
                return "an ID names its port and back";
        }
        if (reg.Assign(side, clients) != ids) return "ports keep their IDs";
    }
    return nullptr;
}

} // namespace graph_fuzz
