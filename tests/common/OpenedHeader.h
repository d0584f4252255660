// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A header as the window opens it, for the tests that compare headers built in different ways.

#include "headers/Headers.h"

#include <functional>
#include <vector>

// As the window opens a header: every group's state set, which spaces the groups as the loading
// of the view does.
inline TBaseHeader* Opened(TBaseHeader* Hdr) {
    std::vector<TSubHeader*> all;
    const std::function<void(const THdrNode*)> walk = [&](const THdrNode* N) {
        for (const THdrNode* s : N->Subs())
            if (auto* g = qobject_cast<TSubHeader*>(s->Data.C)) {
                all.push_back(g);
                walk(s);
            }
    };
    walk(Hdr->Node());
    Hdr->SetGroupsExpanded(all, true);
    return Hdr;
}
