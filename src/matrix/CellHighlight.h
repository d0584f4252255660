// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The labels of the current cell stand out: the row's and the column's label (or collapsed group)
// strongly, and the labels of the sources that feed the current destination quietly. Everything
// follows the matrix's current cell: Sync reads it, so whatever moves that cell (pointer, keys,
// scrolling) only has to call Sync afterwards; routing changes it hears of itself.

#include "headers/HeaderGlob.h"
#include "routing/Router.h"

#include <vector>

class TMatrix;

class TCellHighlight {
public:
    // Follows the routing by itself: a new route moves the quiet marks at once.
    explicit TCellHighlight(const TMatrix& Matrix);
    // Takes every mark away; call it before the headers go.
    ~TCellHighlight();
    TCellHighlight(const TCellHighlight&) = delete;
    TCellHighlight& operator=(const TCellHighlight&) = delete;

    void Sync();
    void Clear();

    const std::vector<const THdrNode*>& Current() const { return fCurrent; }
    const std::vector<const THdrNode*>& Sources() const { return fSources; }

private:
    // Marks Want with Mark, unmarks what Have held and Want lacks.
    static void Apply(std::vector<const THdrNode*>& Have, std::vector<const THdrNode*> Want, uint8_t Mark);
    std::vector<const THdrNode*> FeedingSources(const THdrNode* Dest) const;

    const TMatrix& M;
    TRouter::TListener fRoutingListener;
    std::vector<const THdrNode*> fCurrent;
    std::vector<const THdrNode*> fSources;
};
