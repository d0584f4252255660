// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphApply.h"

#include "layout/NaturalOrder.h"

#include <algorithm>

namespace {

// The sources an input has that the file does not want, in a steady order.
QStringList Gone(const QSet<QString>& Have, const QSet<QString>& Want) {
    QStringList gone;
    for (const QString& s : Have)
        if (!Want.contains(s)) gone << s;
    // A QSet is walked in no fixed order, so without this sort the same graph and file could give
    // their disconnections in a different order each time.
    gone.sort();
    return gone;
}

} // namespace

// Compares each input's present sources with the wanted ones and lists just the difference. With a
// and b connected and b and c in the file, a goes to Disconnect, c to Connect, and b is not
// touched.
TGraphApplyPlan TGraphApplyPlan::Make(const TGraphRouting& Routing, const QSet<QString>& Ports,
                                      const TFeedMap& Feeds) {
    TGraphApplyPlan plan;
    QSet<QString> named;
    const auto absent = [&](const QString& Port) {
        if (!named.contains(Port)) {
            named.insert(Port);
            plan.Absent << Port;
        }
    };
    for (const TGraphRouting::TInput& in : Routing.Inputs) {
        if (!Ports.contains(in.Name)) {
            // An absent input that is to stay unconnected is as the file wants it.
            if (!in.Sources.isEmpty()) absent(in.Name);
            for (const QString& s : in.Sources)
                if (!Ports.contains(s)) absent(s);
            // With the input itself missing, its sources all count as skipped, present or not:
            // three sources add 3.
            plan.Skipped += static_cast<int>(in.Sources.size());
            continue;
        }
        const QSet<QString> have = Feeds.value(in.Name);
        const QSet<QString> want(in.Sources.begin(), in.Sources.end());
        for (const QString& s : Gone(have, want))
            plan.Disconnect.emplace_back(s, in.Name);
        for (const QString& s : in.Sources) {
            if (!Ports.contains(s)) {
                absent(s);
                ++plan.Skipped;
            } else if (!have.contains(s)) {
                plan.Connect.emplace_back(s, in.Name);
            }
        }
    }
    return plan;
}

TGraphRouting GraphRoutingOf(const QStringList& Inputs, const TFeedMap& Feeds, const QSet<QString>& Midi) {
    TGraphRouting out;
    for (const auto& [client, ports] : ByClient(Inputs))
        for (const QString& p : ports) {
            // An input without connections gives an empty set here and is still written out, so
            // making the saved routing later clears that input again.
            const QSet<QString> feeds = Feeds.value(p);
            QStringList sources(feeds.begin(), feeds.end());
            std::sort(sources.begin(), sources.end(), NaturalLess);
            out.Inputs.push_back({p, sources, Midi.contains(p)});
        }
    return out;
}
