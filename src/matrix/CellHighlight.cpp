// SPDX-License-Identifier: GPL-3.0-or-later
#include "CellHighlight.h"

#include "Matrix.h"
#include "headers/Headers.h"
#include "routing/Router.h"

#include <algorithm>
#include <functional>
#include <iterator>

// Keeps two sets of header labels marked, those of the matrix's current cell and those of the
// sources feeding its destination. Sync works out both sets from the matrix and the router, and
// Apply turns each into mark changes by comparing it with the set stored last time. The stored
// node pointers are used again at the next change, so the nodes must still exist then.
TCellHighlight::TCellHighlight(const TMatrix& Matrix) : M(Matrix) {
    if (TRouter* R = M.Router()) fRoutingListener = R->ListenRoutingChanged([this] { Sync(); });
}

TCellHighlight::~TCellHighlight() {
    Clear();
}

void TCellHighlight::Clear() {
    Apply(fCurrent, {}, hmCurrent);
    Apply(fSources, {}, hmSource);
}

void TCellHighlight::Sync() {
    // Highlighted exactly while the marker stripes show.
    const auto cell = M.RouteNodeEx();
    if (!cell.Valid() || (M.MarkerV().isEmpty() && M.MarkerH().isEmpty())) return Clear();
    Apply(fCurrent, {cell.Dest->Node, cell.Source->Node}, hmCurrent);
    Apply(fSources, FeedingSources(cell.Dest->Node), hmSource);
}

std::vector<const THdrNode*> TCellHighlight::FeedingSources(const THdrNode* Dest) const {
    const TRouter* R = M.Router();
    if (!R || !Dest) return {};
    const TChnInfo& d = Dest->Data.Chn;
    std::vector<int32_t> ids;
    for (int32_t slot = d.IntNr; slot < d.IntNr + static_cast<int32_t>(d.NumChn); ++slot)
        for (const int16_t s : R->SlotSources(static_cast<int16_t>(slot)))
            ids.push_back(s);
    // The binary search below needs the IDs in ascending order.
    std::sort(ids.begin(), ids.end());
    std::vector<const THdrNode*> r;
    if (ids.empty()) return r;
    for (const auto& I : M.Nodes(M.DimRS()).L) {
        const TChnInfo& c = I->Node->Data.Chn;
        // The first ID not below the node's range decides: with IDs 3 and 9, a node holding 4 to 7
        // finds 9, which lies past its end, so it feeds nothing.
        const auto it = std::lower_bound(ids.begin(), ids.end(), static_cast<int32_t>(c.ChnId));
        if (it != ids.end() && *it < c.ChnId + static_cast<int32_t>(c.NumChn)) r.push_back(I->Node);
    }
    return r;
}

void TCellHighlight::Apply(std::vector<const THdrNode*>& Have, std::vector<const THdrNode*> Want,
                           uint8_t Mark) {
    // Sorted, so that a move between two widely fed destinations stays linear.
    std::sort(Want.begin(), Want.end(), std::less<>());
    std::vector<const THdrNode*> gone;
    // Have is sorted too, since it is the Want of an earlier call.
    std::set_difference(Have.begin(), Have.end(), Want.begin(), Want.end(), std::back_inserter(gone),
                        std::less<>());
    for (const THdrNode* n : gone)
        SetNodeMark(n, Mark, false);
    for (const THdrNode* n : Want)
        SetNodeMark(n, Mark, true);
    Have = std::move(Want);
}
