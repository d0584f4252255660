// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderSearch.h"

namespace {

void Walk(const THdrNode* N, const QString& Text, std::vector<const THdrNode*>& Out) {
    for (const THdrNode* s : N->Subs()) {
        const TChnInfo& c = s->Data.Chn;
        bool hit;
        if (s->HasSubs())
            // A full name is searched for with its ":" (a bare client name finds the client's group).
            hit = c.Name.contains(Text, Qt::CaseInsensitive) ||
                  (Text.contains(QLatin1Char(':')) && s->Data.Hint.contains(Text, Qt::CaseInsensitive));
        else
            hit = c.Info.contains(Text, Qt::CaseInsensitive) &&
                  !N->Data.Chn.Info.contains(Text, Qt::CaseInsensitive);
        if (hit) Out.push_back(s);
        Walk(s, Text, Out);
    }
}

} // namespace

std::vector<const THdrNode*> FindHeaderNodes(const THdrNode* Root, const QString& Text) {
    std::vector<const THdrNode*> r;
    const QString t = Text.trimmed();
    if (Root && !t.isEmpty()) Walk(Root, t, r);
    return r;
}
