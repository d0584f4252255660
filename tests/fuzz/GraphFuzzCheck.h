// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What any bytes given to the audio graph's readers must satisfy: a routing file (as "Load
// Routing ..." and --apply read it, and as the program reads its own held and last routings), the
// port-ID file, a snapshot's name and the scripts' command line are read or refused with the
// reader's own words, in bounded time and without undefined behaviour; what is read writes back
// to what reads the same, and no name leaves the snapshots' folder. Shared by the fuzz targets and
// the regression test that replays the inputs which once broke them. QtCore only.

#include "app/GraphArgs.h"
#include "app/SnapshotFiles.h"
#include "device/PortRegistry.h"
#include "routing/GraphRouting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // A file lists each type's inputs under its section: the order of the types may change.
    const auto same = [](const TGraphRouting& A, const TGraphRouting& B) {
        return A.OfType(false).Inputs == B.OfType(false).Inputs &&
               A.OfType(true).Inputs == B.OfType(true).Inputs;
    };
    QString again;
    if (!same(TGraphRouting::Parse(strict.Text(), &again), strict) || !again.isEmpty())
        return "what was read strictly writes back to a file that reads the same";
    const TGraphRouting own = TGraphRouting::Parse(Bytes);
    if (!same(TGraphRouting::Parse(own.Text()), own))
        return "what the program read of its own writes back to a file that reads the same";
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

// Bytes as a snapshot's name (UTF-8): refused with a sentence, or a file right inside the
// snapshots' folder, named as the snapshot.
inline const char* CheckSnapshotNameBytes(const QByteArray& Bytes) {
    const QString name = QString::fromUtf8(Bytes);
    const QString user = QStringLiteral("/home/someone/QUORIX/Tarvo Routing Matrix");
    const QString file = SnapshotFiles::FileOf(user, name);
    const bool refused = !SnapshotFiles::Refusal(name).isEmpty();
    if (refused != file.isEmpty()) return "a name is refused exactly when it names no file";
    if (refused) return nullptr;
    const QFileInfo info(file);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(SnapshotFiles::Folder(user)))
        return "a snapshot's file lies right in the snapshots' folder";
    if (info.fileName() != name + QStringLiteral(".rtg")) return "a snapshot's file is named as the snapshot";
    return nullptr;
}

// Bytes as a command line, one argument a line: what a command line asks for holds together, or
// it is refused with a reason.
inline const char* CheckArgsBytes(const QByteArray& Bytes) {
    const QStringList args = QString::fromUtf8(Bytes).split(QLatin1Char('\n'));
    (void)WantsCommandLine(args);
    try {
        const TGraphArgs a = ParseGraphArgs(args);
        if (a.bHelp) return nullptr;
        if (!a.Apply.isEmpty() && !a.Save.isEmpty()) return "--apply and --save together are refused";
        if (a.bWait && a.Apply.isEmpty()) return "--wait goes with --apply";
        if (a.Positional.size() > 2) return "at most two parameters";
        if (!(a.WaitSec >= 0 && a.WaitSec <= 24 * 3600)) return "a wait within a day";
    } catch (const EUsage& E) {
        if (E.Text.isEmpty()) return "a refusal says why";
    }
    return nullptr;
}

} // namespace graph_fuzz
