// SPDX-License-Identifier: GPL-3.0-or-later
#include "RoutingTable.h"

#include "Router.h"

#include <QStringList>
#include <vector>

namespace {

const QString PathSep = QStringLiteral(" / ");

// A spreadsheet takes a cell starting with one of these for a formula; layout files come from
// anywhere, so such a text is shown as text.
bool LooksLikeFormula(const QString& S) {
    if (S.isEmpty()) return false;
    switch (S.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void AppendField(QByteArray& Out, const QString& Text) {
    const QString s = LooksLikeFormula(Text) ? QLatin1Char('\'') + Text : Text;
    const QByteArray u = s.toUtf8();
    if (u.contains(',') || u.contains('"') || u.contains('\r') || u.contains('\n')) {
        Out += '"';
        for (char c : u) {
            if (c == '"') Out += '"';
            Out += c;
        }
        Out += '"';
    } else {
        Out += u;
    }
}

// Captions of the groups above a channel, from the top level down.
QString GroupPath(const THdrNode* Chn) {
    QStringList parts;
    for (const THdrNode* g = Chn->Parent(); g && g->Parent(); g = g->Parent())
        parts.prepend(g->Data.Chn.Name);
    return parts.join(PathSep);
}

template <typename F> void ForEachChannel(const THdrNode* Root, F&& Fn) {
    if (!Root) return;
    for (const THdrNode* n : Root->Subs()) {
        if (n->HasSubs())
            ForEachChannel(n, Fn);
        else if (n->Parent() && n->Parent()->Parent())
            Fn(n); // a top-level node is a group, even without channels
    }
}

} // namespace

QByteArray RoutingTableCsv(const THdrNode* DestRoot, const THdrNode* SrcRoot, const TRouter& R) {
    std::vector<const THdrNode*> srcOf(static_cast<size_t>(NumChnIds), nullptr);
    ForEachChannel(SrcRoot, [&](const THdrNode* n) {
        const int id = n->Data.Chn.ChnId;
        if (id >= 0 && id < NumChnIds && !srcOf[static_cast<size_t>(id)]) srcOf[static_cast<size_t>(id)] = n;
    });

    QByteArray out = "Destination Group,Destination Channel,Source Group,Source Channel,Slot\r\n";
    const TRouter::TRouteSlots& table = R.RtgSlots();
    // The paths of consecutive channels of one group are the same: built once per group.
    const THdrNode* lastGroup = nullptr;
    QByteArray destPath;
    ForEachChannel(DestRoot, [&](const THdrNode* n) {
        if (n->Parent() != lastGroup) {
            lastGroup = n->Parent();
            destPath.clear();
            AppendField(destPath, GroupPath(n));
        }
        out += destPath;
        out += ',';
        out += QByteArray::number(n->Data.Chn.UsrNr);
        out += ',';
        const int slot = n->Data.Chn.Slot();
        const int src = slot >= 0 && static_cast<size_t>(slot) < table.size()
                            ? table[static_cast<size_t>(slot)].SrcID
                            : NoChn;
        if (src >= 0 && src < NumChnIds) {
            if (const THdrNode* s = srcOf[static_cast<size_t>(src)]) {
                AppendField(out, GroupPath(s));
                out += ',';
                out += QByteArray::number(s->Data.Chn.UsrNr);
            } else {
                // Routed from a channel this layout does not show: still named, never lost.
                AppendField(out, QStringLiteral("(not in layout: ID %1)").arg(src));
                out += ',';
            }
        } else {
            out += ',';
        }
        out += ',';
        out += QByteArray::number(slot);
        out += "\r\n";
    });
    return out;
}
