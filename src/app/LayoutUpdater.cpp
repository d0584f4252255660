// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutUpdater.h"

#include "headers/Headers.h"
#include "layout/GroupStates.h"

#include <functional>

namespace {

// The groups below N, each with the key the view file's group states go by (a channel label's
// by its channel); Fn gets the group, or null for a label.
void WalkGroup(const THdrNode* N, const QString& Key,
               const std::function<void(const THdrNode*, TSubHeader*, const QString&)>& Fn) {
    // One table for the siblings of a level, so that groups of the same caption are told apart
    // among themselves; each level below starts a new one.
    QHash<QString, int> seen;
    for (const THdrNode* s : N->Subs()) {
        auto* g = qobject_cast<TSubHeader*>(s->Data.C);
        // The leading \x01 keeps a label's key apart from captions: channel 12 does not share a
        // key with a group named "12".
        const QString key =
            GroupStateKey(Key, g ? g->Caption() : QStringLiteral("\x01%1").arg(s->Data.Chn.ChnId), seen);
        Fn(s, g, key);
        WalkGroup(s, key, Fn);
    }
}

// The keys of a header's top-level groups, in order.
QStringList TopKeys(const THdrNode* Root, const QString& Side) {
    // In the order of Subs(), so key k belongs to child k.
    QStringList keys;
    QHash<QString, int> seen;
    for (const THdrNode* s : Root->Subs()) {
        auto* g = qobject_cast<TSubHeader*>(s->Data.C);
        keys << GroupStateKey(Side, g ? g->Caption() : QStringLiteral("\x01%1").arg(s->Data.Chn.ChnId), seen);
    }
    return keys;
}

void CollectNodes(const THdrNode* N, QSet<const THdrNode*>& Out) {
    Out.insert(N);
    for (const THdrNode* s : N->Subs())
        CollectNodes(s, Out);
}

} // namespace

void ReplaceChangedGroups(TBaseHeader& Hdr, const QString& Side, const std::vector<TLayoutGroup>& Groups,
                          TGoneGroups& Gone) {
    const auto& olds = Hdr.Node()->Subs();
    const auto [pre, suf] = Hdr.UnchangedEnds(Groups);
    // Five old and six new groups with pre 2 and suf 2 give count 1 and made 2. The sizes are
    // unsigned: pre + suf must not exceed either number of groups.
    const size_t count = olds.size() - pre - suf, made = Groups.size() - pre - suf;
    if (count == 0 && made == 0) return;

    // The states of the old groups whose keys the new ones take.
    const QStringList oldKeys = TopKeys(Hdr.Node(), Side);
    QSet<QString> wanted;
    {
        QHash<QString, int> seen;
        // Runs over the unchanged groups too, since earlier ones of the same caption bear on a
        // key; only the changed run's keys are wanted.
        for (size_t k = 0; k < Groups.size(); ++k) {
            const QString key = GroupStateKey(Side, Groups[k].Caption, seen);
            if (k >= pre && k < pre + made) wanted.insert(key);
        }
    }
    TGroupStates states;
    // Must come before ReplaceGroups, while the old groups are still in the header. All old groups
    // are searched, not only those replaced.
    for (size_t k = 0; k < olds.size(); ++k) {
        const QString& key = oldKeys[static_cast<qsizetype>(k)];
        if (!wanted.contains(key)) continue;
        // WalkGroup starts below the node it is given, so the top group is recorded here.
        if (auto* g = qobject_cast<TSubHeader*>(olds[k]->Data.C)) states.insert(key, g->Expanded());
        WalkGroup(olds[k], key, [&](const THdrNode*, TSubHeader* G, const QString& Key) {
            if (G) states.insert(Key, G->Expanded());
        });
    }

    // Gone takes over ownership and is added to, not cleared, so several calls can share one.
    for (auto& g : Hdr.ReplaceGroups(pre, count, Groups, made)) {
        CollectNodes(g->Node(), Gone.Nodes);
        Gone.Groups.push_back(std::move(g));
    }

    std::vector<TSubHeader*> closed;
    // Read again from the header, which now shows the new groups.
    const QStringList newKeys = TopKeys(Hdr.Node(), Side);
    for (size_t k = pre; k < pre + made; ++k) {
        const THdrNode* n = Hdr.Node()->Subs()[k];
        const QString& key = newKeys[static_cast<qsizetype>(k)];
        // A key without a stored state counts as expanded, so only groups known to have been
        // collapsed are gathered, then closed in one call.
        if (auto* g = qobject_cast<TSubHeader*>(n->Data.C); g && !states.value(key, true))
            closed.push_back(g);
        WalkGroup(n, key, [&](const THdrNode*, TSubHeader* G, const QString& Key) {
            if (G && !states.value(Key, true)) closed.push_back(G);
        });
    }
    Hdr.SetGroupsExpanded(closed, false);
}
