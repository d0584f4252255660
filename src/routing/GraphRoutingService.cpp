// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphRoutingService.h"

#include "Router.h"
#include "config/CfgHdl.h"
#include "device/PortRegistry.h"
#include "device/RtgIfc_graph.h"

#include <QDir>
#include <QFile>

namespace {

// Joins the audio and the MIDI plan. A port may be missing from both, so Absent is checked again
// here to keep each name once.
void Append(TGraphApplyPlan& To, const TGraphApplyPlan& P) {
    To.Connect.insert(To.Connect.end(), P.Connect.begin(), P.Connect.end());
    To.Disconnect.insert(To.Disconnect.end(), P.Disconnect.begin(), P.Disconnect.end());
    for (const QString& p : P.Absent)
        if (!To.Absent.contains(p)) To.Absent << p;
    To.Skipped += P.Skipped;
}

// Turns entries of the form destination=source, both channel IDs, into port names by way of Ids.
// Each input gets at most one source, and bMidi stays false, so the result counts as audio.
TGraphRouting FromSlotFile(const QString& File, const TPortRegistry& Ids, QStringList& Unknown) {
    const std::unique_ptr<TConfig> store = TConfig::CreateRO(File, TRouter::RoutingSection, nullptr);
    if (!store->Document().SectionExists(TRouter::RoutingSection))
        throw Exception(QStringLiteral("\"%1\" holds no routing data.").arg(QDir::toNativeSeparators(File)));
    QStringList lines;
    store->ReadEntries(lines);
    TGraphRouting r;
    for (const QString& line : lines) {
        const QString k = line.section(QLatin1Char('='), 0, 0).trimmed();
        int32_t dest = -1, src = -1;
        // Keys that are no number, or lie outside 0 to MaxChnId, are passed over without a word in
        // Unknown.
        if (!TryStrToInt(k, dest) || dest < 0 || dest > MaxChnId) continue;
        // A source that is no number or out of range means "no source": the input is still listed,
        // with empty Sources, and making the routing then disconnects it.
        const bool hasSrc = TryStrToInt(store->ReadString(k, QString()), src) && src >= 0 && src <= MaxChnId;
        const QString d = Ids.Port(TPortRegistry::psDest, static_cast<int16_t>(dest));
        const QString s = hasSrc ? Ids.Port(TPortRegistry::psSrc, static_cast<int16_t>(src)) : QString();
        // An entry needs a port for each ID it names. It is told in Unknown if it had a source; a
        // destination without one loses no connection by being dropped.
        if (d.isEmpty() || (hasSrc && s.isEmpty())) {
            if (hasSrc)
                Unknown << QStringLiteral("channel ID %1 (destination) or %2 (source)").arg(dest).arg(src);
            continue;
        }
        r.Inputs.push_back({d, s.isEmpty() ? QStringList() : QStringList{s}});
    }
    return r;
}

} // namespace

TGraphRouting TGraphRoutingService::Whole() const {
    QStringList inputs;
    QSet<QString> midi;
    const TGraphModel& m = G.Model();
    // Outputs appear as sources through Feeds and need no entry of their own. Ports of type
    // ptOther have no section in the file and are left out.
    for (const TGraphPortInfo& p : m.Ports()) {
        if (p.bOutput || p.Type == ptOther) continue;
        inputs << p.Name;
        if (p.Type == ptMidi) midi.insert(p.Name);
    }
    return GraphRoutingOf(inputs, m.Feeds(), midi);
}

TGraphRouting TGraphRoutingService::WithShown(const TGraphRouting& Shown) const {
    TGraphRouting out = Shown;
    const bool bMidi = G.PortType() == ptMidi;
    // The type is stamped on here because Shown need not carry it: TRouter::SaveGraph leaves bMidi
    // false.
    for (TGraphRouting::TInput& in : out.Inputs)
        in.bMidi = bMidi;
    // OfType hands back a copy, so its inputs can be moved out without harm to anything else.
    for (TGraphRouting::TInput& in : Whole().OfType(!bMidi).Inputs)
        out.Inputs.push_back(std::move(in));
    return out;
}

// A port of another type than the file names counts as absent: the server would refuse it.
TGraphApplyPlan TGraphRoutingService::Plan(const TGraphRouting& Routing, std::optional<TPortType> Only,
                                           bool bGridPorts) const {
    const TGraphModel& m = G.Model();
    const TPortType shown = G.PortType();
    // The two types are kept apart so that each pass of TGraphApplyPlan::Make sees just the ports
    // of its own type.
    QSet<QString> audio, midi;
    for (const TGraphPortInfo& p : m.Ports()) {
        if (p.Type == ptOther) continue;
        // A negative ID means the grid has no place for the port yet. Ports of the type not shown
        // are not held to this test.
        if (bGridPorts && p.Type == shown && (p.bOutput ? G.SourceId(p.Name) : G.DestId(p.Name)) < 0)
            continue;
        (p.Type == ptMidi ? midi : audio).insert(p.Name);
    }
    const TFeedMap& feeds = m.Feeds();
    TGraphApplyPlan plan;
    if (!Only || *Only == ptAudio) Append(plan, TGraphApplyPlan::Make(Routing.OfType(false), audio, feeds));
    if (!Only || *Only == ptMidi) Append(plan, TGraphApplyPlan::Make(Routing.OfType(true), midi, feeds));
    return plan;
}

TGraphRoutingService::TMade TGraphRoutingService::Make(const TGraphRouting& Routing,
                                                       std::optional<TPortType> Only, const TOnEdit& OnEdit) {
    TMade made;
    made.Plan = Plan(Routing, Only);
    // ConnectPorts gives 0 when it succeeded, and OnEdit is called after such a success alone, so
    // its listener can record what really changed.
    const auto edit = [&](const TConnection& C, bool bOn) {
        if (G.ConnectPorts(C.first, C.second, bOn) != 0) return false;
        if (OnEdit) OnEdit(C, bOn);
        return true;
    };
    G.Batch([&] {
        for (const TConnection& c : made.Plan.Disconnect)
            if (!edit(c, false))
                made.Refused << QStringLiteral("%1 from %2 not disconnected").arg(c.first, c.second);
        // A client that has not yet activated refuses connections to its ports: the caller may try again.
        for (const TConnection& c : made.Plan.Connect)
            if (!edit(c, true)) {
                // Counts connections that could not be made. A disconnection that failed is told
                // in Refused but not counted here.
                ++made.NotConnected;
                made.Refused << QStringLiteral("%1 to %2 not connected").arg(c.first, c.second);
            }
    });
    return made;
}

TGraphRouting TGraphRoutingService::Read(const QString& File, const TPortRegistry& Ids,
                                         QStringList& Unknown) {
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(File), f.errorString()));
    const QByteArray bytes = f.readAll();
    // Recognise is false for a file of nothing but blanks and comments as well. That file also
    // goes to FromSlotFile, which throws because the routing section is missing.
    if (!TGraphRouting::Recognise(bytes)) return FromSlotFile(File, Ids, Unknown);
    QString refusal;
    // Passing refusal is what turns on the strict reading; an empty text afterwards means that
    // every line was accepted.
    TGraphRouting r = TGraphRouting::Parse(bytes, &refusal);
    if (!refusal.isEmpty())
        throw Exception(QStringLiteral("\"%1\", %2.").arg(QDir::toNativeSeparators(File), refusal));
    return r;
}
