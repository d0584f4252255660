// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortRegistry.h"

#include "config/IniDoc.h"
#include "config/SafeFile.h"
#include "config/SysUtils.h"
#include "layout/NaturalOrder.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <exception>
#include <functional>

namespace {
const QString SideSection[2] = {QStringLiteral("Ports\\Sources"), QStringLiteral("Ports\\Destinations")};

using TNames = std::array<QString, NumChnIds>;
using TNewPorts = std::vector<std::pair<const QStringList*, QStringList>>; // client, its new ports

// Free: never given out. Taken over only when nothing is free: IDs of absent ports.
bool IsFree(const TNames& Names, int Id) {
    return Names[static_cast<size_t>(Id)].isEmpty();
}

bool FreeRun(const TNames& Names, int From, int N) {
    if (From < 0 || From + N > NumChnIds) return false;
    for (int i = From; i < From + N; ++i)
        if (!IsFree(Names, i)) return false;
    return true;
}

// Where N new ports of a client go together: right after its highest ID (Last, -1 for none) when
// that run is free, else the lowest free run; -1 when there is none.
int RunStart(const TNames& Names, int Last, int N) {
    if (Last >= 0 && FreeRun(Names, Last + 1, N)) return Last + 1;
    for (int id = 0; id + N <= NumChnIds; ++id)
        if (FreeRun(Names, id, N)) return id;
    return -1;
}

// An ID for one port when no run is free: the lowest free one, else the lowest of a port not
// present; -1 when present ports hold them all.
int SpareId(const TNames& Names, const QSet<QString>& Present) {
    int id = 0;
    while (id < NumChnIds && !IsFree(Names, id))
        ++id;
    if (id == NumChnIds) {
        id = 0;
        while (id < NumChnIds && Present.contains(Names[static_cast<size_t>(id)]))
            ++id;
    }
    return id == NumChnIds ? -1 : id;
}

// Known ports go into Result; the others are returned per client, the clients that grew first:
// their new ports may still fit right after their own. Alias: the ID a port takes over from an
// absent one whose name differs only by the client's process number.
TNewPorts SplitKnown(const QHash<QString, int16_t>& Ids, const std::vector<QStringList>& Clients,
                     QHash<QString, int16_t>& Result, const std::function<int16_t(const QString&)>& Alias) {
    TNewPorts pending;
    for (const QStringList& c : Clients) {
        QStringList fresh;
        for (const QString& p : c) {
            if (const int16_t id = Ids.value(p, NoChn); id >= 0)
                Result.insert(p, id);
            else if (const int16_t alias = Alias(p); alias >= 0)
                Result.insert(p, alias);
            else
                fresh << p;
        }
        if (!fresh.isEmpty()) pending.emplace_back(&c, fresh);
    }
    std::stable_partition(pending.begin(), pending.end(), [&](const auto& P) {
        return std::any_of(P.first->begin(), P.first->end(),
                           [&](const QString& Port) { return Result.contains(Port); });
    });
    return pending;
}

} // namespace

void TPortRegistry::Put(TSpace& S, int16_t Id, const QString& Name) {
    QString& slot = S.Names[static_cast<size_t>(Id)];
    if (slot == Name) return;
    fSavedTo.clear();
    if (!slot.isEmpty()) S.Ids.remove(slot);
    if (const auto old = S.Ids.constFind(Name); old != S.Ids.constEnd())
        S.Names[static_cast<size_t>(*old)].clear();
    slot = Name;
    S.Ids.insert(Name, Id);
}

void TPortRegistry::Load(const QString& FileName) {
    fSpaces = {};
    fSavedTo.clear();
    if (!QFileInfo(FileName).isFile()) return;
    try {
        const TIniDocument doc(FileName);
        for (int side = 0; side < 2; ++side)
            for (const QString& line : doc.SectionLines(SideSection[side])) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                int32_t id = -1;
                if (eq <= 0 || !TryStrToInt(line.left(eq).trimmed(), id) || id < 0 || id > MaxChnId) continue;
                const QString name = line.mid(eq + 1);
                if (!name.isEmpty()) Put(fSpaces[static_cast<size_t>(side)], static_cast<int16_t>(id), name);
            }
        fSavedTo = FileName; // what a start reads, it need not write back
    } catch (const std::exception&) {
        fSpaces = {}; // a damaged registry costs the old numbering, never the start
    }
}

void TPortRegistry::Save(const QString& FileName) {
    // Ports come and go all the time on a desktop graph, mostly under IDs they had before.
    if (FileName == fSavedTo) return;
    TIniDocument doc;
    for (int side = 0; side < 2; ++side) {
        const TSpace& s = fSpaces[static_cast<size_t>(side)];
        for (int id = 0; id < NumChnIds; ++id)
            if (!s.Names[static_cast<size_t>(id)].isEmpty())
                doc.WriteValue(SideSection[side], QString::number(id), s.Names[static_cast<size_t>(id)]);
    }
    // Replaced in one step: a failed write leaves the old numbering in place.
    WriteFileAtomic(FileName, doc.SaveToBytes());
    fSavedTo = FileName;
}

int16_t TPortRegistry::Id(TSide Side, const QString& Port) const {
    return fSpaces[Side].Ids.value(Port, NoChn);
}

QString TPortRegistry::Port(TSide Side, int16_t Id) const {
    return Id >= 0 && Id <= MaxChnId ? fSpaces[Side].Names[static_cast<size_t>(Id)] : QString();
}

QHash<QString, int16_t> TPortRegistry::Assign(TSide Side, const std::vector<QStringList>& Clients) {
    TSpace& sp = fSpaces[Side];
    QSet<QString> present;
    for (const QStringList& c : Clients)
        for (const QString& p : c)
            present.insert(p);

    // Absent ports by their names without process numbers, for clients started anew.
    QHash<QString, int16_t> absent;
    for (auto it = sp.Ids.constBegin(); it != sp.Ids.constEnd(); ++it)
        if (!present.contains(it.key())) absent.insert(WithoutProcessNumber(it.key()), it.value());
    const auto alias = [&](const QString& Port) -> int16_t {
        const QString key = WithoutProcessNumber(Port);
        if (key == Port) return NoChn;
        const auto it = absent.find(key);
        if (it == absent.end()) return NoChn;
        const int16_t id = *it;
        absent.erase(it);
        Put(sp, id, Port);
        return id;
    };
    QHash<QString, int16_t> result;
    for (const auto& [client, fresh] : SplitKnown(sp.Ids, Clients, result, alias)) {
        const int n = static_cast<int>(fresh.size());
        int last = -1;
        for (const QString& p : *client)
            last = std::max<int>(last, result.value(p, NoChn));
        if (const int start = RunStart(sp.Names, last, n); start >= 0) {
            for (int i = 0; i < n; ++i)
                Give(sp, result, fresh[i], start + i);
            continue;
        }
        for (const QString& p : fresh)
            Give(sp, result, p, SpareId(sp.Names, present));
    }
    return result;
}

void TPortRegistry::Give(TSpace& S, QHash<QString, int16_t>& Result, const QString& Port, int Id) {
    if (Id >= 0) Put(S, static_cast<int16_t>(Id), Port);
    Result.insert(Port, Id >= 0 ? static_cast<int16_t>(Id) : NoChn);
}
