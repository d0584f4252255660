// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortRegistry.h"

#include "IniDoc.h"
#include "SysUtils.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <exception>

namespace {
const QString SideSection[2] = {QStringLiteral("Ports\\Sources"), QStringLiteral("Ports\\Destinations")};
}

void TPortRegistry::Put(TSpace& S, int16_t Id, const QString& Name) {
    QString& slot = S.Names[static_cast<size_t>(Id)];
    if (!slot.isEmpty()) S.Ids.remove(slot);
    if (const auto old = S.Ids.constFind(Name); old != S.Ids.constEnd()) S.Names[static_cast<size_t>(*old)].clear();
    slot = Name;
    S.Ids.insert(Name, Id);
}

void TPortRegistry::Load(const QString& FileName) {
    fSpaces = {};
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
    } catch (const std::exception&) {
        fSpaces = {}; // a damaged registry costs the old numbering, never the start
    }
}

void TPortRegistry::Save(const QString& FileName) const {
    TIniDocument doc;
    for (int side = 0; side < 2; ++side) {
        const TSpace& s = fSpaces[static_cast<size_t>(side)];
        for (int id = 0; id < NumChnIds; ++id)
            if (!s.Names[static_cast<size_t>(id)].isEmpty())
                doc.WriteValue(SideSection[side], QString::number(id), s.Names[static_cast<size_t>(id)]);
    }
    // Replaced in one step: a failed write leaves the old numbering in place.
    const QByteArray bytes = doc.SaveToBytes();
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
}

int16_t TPortRegistry::Id(TSide Side, const QString& Port) const {
    return fSpaces[Side].Ids.value(Port, NoChn);
}

QString TPortRegistry::Port(TSide Side, int16_t Id) const {
    return Id >= 0 && Id <= MaxChnId ? fSpaces[Side].Names[static_cast<size_t>(Id)] : QString();
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): landed before the lint; to be split by its owner
QHash<QString, int16_t> TPortRegistry::Assign(TSide Side, const std::vector<QStringList>& Clients) {
    TSpace& sp = fSpaces[Side];
    QSet<QString> present;
    for (const QStringList& c : Clients)
        for (const QString& p : c) present.insert(p);

    // Free: never given out. Taken over only when nothing is free: IDs of absent ports.
    const auto isFree = [&](int id) { return sp.Names[static_cast<size_t>(id)].isEmpty(); };
    const auto freeRun = [&](int from, int n) {
        if (from < 0 || from + n > NumChnIds) return false;
        for (int i = from; i < from + n; ++i)
            if (!isFree(i)) return false;
        return true;
    };

    QHash<QString, int16_t> result;
    std::vector<std::pair<const QStringList*, QStringList>> pending; // client, its new ports
    for (const QStringList& c : Clients) {
        QStringList fresh;
        for (const QString& p : c) {
            if (const int16_t id = sp.Ids.value(p, NoChn); id >= 0) result.insert(p, id);
            else fresh << p;
        }
        if (!fresh.isEmpty()) pending.emplace_back(&c, fresh);
    }
    // Clients that grew first: their new ports may still fit right after their own.
    std::stable_partition(pending.begin(), pending.end(), [&](const auto& P) {
        return std::any_of(P.first->begin(), P.first->end(), [&](const QString& Port) { return result.contains(Port); });
    });
    for (auto& [client, fresh] : pending) {
        const int n = static_cast<int>(fresh.size());
        int start = -1;
        int last = -1;
        for (const QString& p : *client)
            last = std::max<int>(last, result.value(p, NoChn));
        if (last >= 0 && freeRun(last + 1, n)) start = last + 1;
        for (int id = 0; start < 0 && id + n <= NumChnIds; ++id)
            if (freeRun(id, n)) start = id;
        if (start >= 0) {
            for (int i = 0; i < n; ++i) {
                Put(sp, static_cast<int16_t>(start + i), fresh[i]);
                result.insert(fresh[i], static_cast<int16_t>(start + i));
            }
            continue;
        }
        for (const QString& p : fresh) {
            int id = 0;
            while (id < NumChnIds && !isFree(id)) ++id;
            if (id == NumChnIds) {
                id = 0;
                while (id < NumChnIds && present.contains(sp.Names[static_cast<size_t>(id)])) ++id;
            }
            if (id == NumChnIds) {
                result.insert(p, NoChn);
                continue;
            }
            Put(sp, static_cast<int16_t>(id), p);
            result.insert(p, static_cast<int16_t>(id));
        }
    }
    return result;
}
