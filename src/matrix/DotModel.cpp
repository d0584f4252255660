// SPDX-License-Identifier: GPL-3.0-or-later
#include "DotModel.h"

#include "routing/Router.h"

#include <algorithm>
#include <cstring>

namespace {

// Channel IDs the source lookup covers directly; anything else is searched for.
constexpr int32_t LookupIds = 2048;

// The nearest ancestor of N holding at least NumChn channels, or none.
const THdrNode* AncestorOfWidth(const THdrNode* N, uint32_t NumChn) {
    // The search starts at the parent, so N itself is never the result, even when it is wide
    // enough.
    const THdrNode* G = N->Parent();
    while (G && G->Data.Chn.NumChn < NumChn)
        G = G->Parent();
    return G;
}

} // namespace

void TDotMatrix::Resize(int32_t Rows, int32_t Cols) {
    Rows = std::max(Rows, 0);
    Cols = std::max(Cols, 0);
    if (Rows == fRows && Cols == fCols) return;
    // A fresh buffer is needed because a cell's offset depends on the column count: row 1 starts
    // at 3 with three columns, but at 5 with five.
    std::vector<TDotKind> n(static_cast<size_t>(Rows) * Cols, dkNA);
    const int32_t r = std::min(Rows, fRows), c = std::min(Cols, fCols);
    for (int32_t a = 0; a < r; ++a)
        std::memcpy(n.data() + static_cast<size_t>(a) * Cols, (*this)[a], c);
    fData.swap(n);
    fRows = Rows;
    fCols = Cols;
}

void TDotModel::SetNodes(std::vector<const THdrNode*> DestNodes, std::vector<const THdrNode*> SrcNodes) {
    fDest = std::move(DestNodes);
    fSrc = std::move(SrcNodes);
    const auto rows = static_cast<int32_t>(fDest.size()), cols = static_cast<int32_t>(fSrc.size());
    fM.Resize(rows, cols);
    fMo.Resize(rows, cols);
    fRowBuf.resize(static_cast<size_t>(cols));
    fScratch.resize(static_cast<size_t>(cols));
    // The lookup stores indices into fSrc, so it is stale as soon as the list is replaced.
    BuildSrcLookup();
}

bool TDotModel::Set(int32_t DestIdx, int32_t SrcIdx, TDotKind Kind) {
    TDotKind& k = fM[DestIdx][SrcIdx];
    if (k == Kind) return false;
    k = Kind;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Source lookup

void TDotModel::BuildSrcLookup() {
    // A counting sort into one flat array: the entries of an ID lie from its start up to the start
    // of the next ID. The extra element at the end gives the last ID an end as well.
    fSrcLookupStart.assign(LookupIds + 1, 0);
    auto clipped = [](const THdrNode* N, int32_t& lo, int32_t& hi) {
        const TChnInfo& c = N->Data.Chn;
        // A node wholly outside the covered IDs ends up with lo not below hi, so the loops over it
        // do nothing.
        lo = std::max<int32_t>(c.ChnId, 0);
        hi = std::min<int32_t>(c.ChnId + c.NumChn, LookupIds);
    };
    int32_t lo = 0, hi = 0;
    for (const THdrNode* N : fSrc) {
        clipped(N, lo, hi);
        for (int32_t id = lo; id < hi; ++id)
            ++fSrcLookupStart[id + 1];
    }
    for (int32_t id = 0; id < LookupIds; ++id)
        fSrcLookupStart[id + 1] += fSrcLookupStart[id];
    fSrcLookup.resize(static_cast<size_t>(fSrcLookupStart[LookupIds]));
    // The write positions advance in a copy, because the starts themselves must stay as they are
    // for FindSrcNode.
    std::vector<int32_t> fill(fSrcLookupStart.begin(), fSrcLookupStart.end() - 1);
    // Going through the nodes in ascending order leaves each ID's entries ascending, which the
    // binary search in FindSrcNode relies on.
    for (size_t k = 0; k < fSrc.size(); ++k) {
        clipped(fSrc[k], lo, hi);
        for (int32_t id = lo; id < hi; ++id)
            fSrcLookup[static_cast<size_t>(fill[id]++)] = static_cast<int32_t>(k);
    }
}

bool TDotModel::Contains(int32_t k, int32_t Id) const {
    const TChnInfo& c = fSrc[static_cast<size_t>(k)]->Data.Chn;
    return c.ChnId <= Id && Id < c.ChnId + static_cast<int32_t>(c.NumChn);
}

int32_t TDotModel::FindSrcNode(int32_t Id, int32_t k) const {
    if (k < 0) k = 0;
    if (Id >= 0 && Id < LookupIds) {
        const int32_t* b = fSrcLookup.data() + fSrcLookupStart[Id];
        const int32_t* e = fSrcLookup.data() + fSrcLookupStart[Id + 1];
        // The first entry at or after k; callers step through all nodes holding an ID by passing
        // the last result plus one.
        const int32_t* f = std::lower_bound(b, e, k);
        return f == e ? -1 : *f;
    }
    for (; k < Cols(); ++k)
        if (Contains(k, Id)) return k;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TDotModel::Update(int32_t First, int32_t Last, bool Preview, const TCellChanged& Changed) {
    if (Last < First) std::swap(First, Last);
    First = std::max(First, 0);
    Last = std::min(Last, fM.Rows() - 1);
    // An empty matrix also ends here, as clipping makes Last -1.
    if (!R || First > Last) return;
    const int32_t cols = fM.Cols();
    for (int32_t a = First; a <= Last; ++a) {
        TDotKind* row = fM[a];
        if (!Changed && !Preview) {
            ComputeRow(a, row);
            continue;
        }
        // The row is built aside so that the old kinds are still there to compare with.
        TDotKind* buf = fRowBuf.data();
        ComputeRow(a, buf);
        if (Preview) MarkPreview(a, buf);
        if (std::memcmp(row, buf, static_cast<size_t>(cols)) == 0) continue;
        for (int32_t i = 0; i < cols; ++i) {
            if (row[i] == buf[i]) continue;
            // Stored before the call, so a listener reading this cell gets the new kind; cells
            // further right may still hold the old one.
            row[i] = buf[i];
            if (Changed) Changed(a, i);
        }
    }
}

// New kinds get the preview group's mark, vanished ones the removal's, others the change's.
void TDotModel::MarkPreview(int32_t a, TDotKind* Row) const {
    // The sums work because both sides are plain kinds from 0 to 3: a new dot is 1 + 4 =
    // dkPREVdot, a circle that replaces another shape is 2 + 8 = dkCHGcircle. Save therefore has
    // to run while the matrix holds no preview marks.
    const TDotKind* old = fMo[a];
    for (int32_t i = 0; i < fM.Cols(); ++i) {
        const TDotKind cur = Row[i], o = old[i];
        if (cur == o) continue;
        if (o == dkNA)
            Row[i] = static_cast<TDotKind>(cur + dkPREVIEW);
        else if (cur == dkNA)
            Row[i] = static_cast<TDotKind>(o + dkDELETE);
        else
            Row[i] = static_cast<TDotKind>(cur + dkCHANGE);
    }
}

void TDotModel::ComputeRow(int32_t a, TDotKind* Row) const {
    if (R->ManySources()) return ComputeGraphRow(a, Row);
    // The rules write only the cells they mark, so the row has to be blank before they run.
    std::memset(Row, dkNA, static_cast<size_t>(fM.Cols()));
    const THdrNode* destNode = fDest[static_cast<size_t>(a)];
    const TChnInfo& Dest = destNode->Data.Chn;
    TRouteKind RK = rkNoSrc;
    const TRouteSourceList list = R->GetRoute(Dest, Dest.NumChn, RK);
    const int16_t S0 = list.empty() ? int16_t(-1) : list.front();
    ApplyRule(RK, destNode, S0, list, Row);
}

void TDotModel::ApplyRule(TRouteKind RK, const THdrNode* DestNode, int16_t S0,
                          const std::vector<int16_t>& List, TDotKind* Row) const {
    const TChnInfo& Dest = DestNode->Data.Chn;
    switch (RK) {
    case rkNoSrc:
        break;
    case rkOneDst:
        RuleOneDst(DestNode, S0, Row);
        break;
    case rkOneSrc:
        RuleOneSrc(Dest, S0, Row);
        break;
    case rkContSrc:
        RuleContSrc(Dest, S0, Row);
        break;
    case rkMixedSrc:
        RuleMixedSrc(Dest, List, Row);
        break;
    }
}

// A single destination channel: every source node holding its source is marked; a group is
// in step when the channel sits at the same place in a destination group at least as wide.
void TDotModel::RuleOneDst(const THdrNode* DestNode, int16_t S0, TDotKind* Row) const {
    const TChnInfo& Dest = DestNode->Data.Chn;
    // The same channel can be held by several columns, and each of them gets its own mark.
    for (int32_t k = FindSrcNode(S0, 0); k >= 0; k = FindSrcNode(S0, k + 1)) {
        const TChnInfo& s = fSrc[static_cast<size_t>(k)]->Data.Chn;
        if (s.NumChn == 1) {
            Row[k] = dkDOT;
            continue;
        }
        const THdrNode* G = AncestorOfWidth(DestNode, s.NumChn);
        // A source pair 10 and 11 is in step with a destination pair when 11 feeds the second
        // channel (offset 1 on both sides). If 10 feeds that channel, or no ancestor is wide
        // enough, the cell is a circle.
        Row[k] = G && Dest.IntNr - G->Data.Chn.IntNr == S0 - s.ChnId ? dkDOT : dkCIRCLE;
    }
}

// One source on every slot of a destination group.
void TDotModel::RuleOneSrc(const TChnInfo& Dest, int16_t S0, TDotKind* Row) const {
    // Only the first column holding the source is considered, and the width relations not listed
    // below leave it blank.
    const int32_t k = FindSrcNode(S0, 0);
    if (k < 0) return;
    switch (ChnWidthRelation(Dest, fSrc[static_cast<size_t>(k)]->Data.Chn)) {
    case 2:
        Row[k] = dkLINE;
        break;
    case 4:
        Row[k] = dkCIRCLE;
        break;
    default:
        break;
    }
}

// Ascending consecutive sources: the run of visible source nodes that continues them.
void TDotModel::RuleContSrc(const TChnInfo& Dest, int16_t S0, TDotKind* Row) const {
    const int32_t Last = S0 + static_cast<int32_t>(Dest.NumChn) - 1;
    int32_t r = S0;
    int32_t k = FindSrcNode(r, 0);
    if (k < 0) return;
    // With S0 4 and four destination channels Last is 7: neighbouring columns holding 4 to 5 and 6
    // to 7 both get a dot, then r is 8 and the run ends. A column that does not hold the next
    // expected ID ends it early.
    while (k < Cols() && r <= Last && Contains(k, r)) {
        Row[k] = dkDOT;
        const TChnInfo& s = fSrc[static_cast<size_t>(k)]->Data.Chn;
        r = s.ChnId + static_cast<int32_t>(s.NumChn);
        ++k;
    }
}

// Anything else: each source node feeding part of the group is in step (dot) or not (circle).
void TDotModel::RuleMixedSrc(const TChnInfo& Dest, const std::vector<int16_t>& List, TDotKind* Row) const {
    const size_t n = List.size();
    size_t i = 0;
    int32_t k = 0;
    while (i < n && k < Cols()) {
        const int16_t b = List[i];
        // The search goes on from the column after the last match, so columns are visited left to
        // right and at most once. When no later column holds b, the rest of the list is left out.
        k = FindSrcNode(b, k);
        if (k < 0) break;
        size_t j = i + 1;
        // Takes in the following list entries that the same node holds; j - i is then the number
        // of slots it feeds.
        while (j < n && Contains(k, List[j]))
            ++j;
        Row[k] = MixedKind(Dest, fSrc[static_cast<size_t>(k)], b, j - i);
        i = j;
        ++k;
    }
}

// The source node feeds m of the group's slots, the first of them from its channel b.
TDotKind TDotModel::MixedKind(const TChnInfo& Dest, const THdrNode* SrcNode, int16_t b, size_t m) const {
    const TChnInfo& s = SrcNode->Data.Chn;
    // A node at least as wide as the group cannot be a part of it, and more slots than channels
    // means that some channel feeds twice.
    if (s.NumChn >= Dest.NumChn || m > s.NumChn) return dkCIRCLE;
    int32_t f = -1;
    for (int32_t slot = Dest.IntNr; slot < Dest.IntNr + static_cast<int32_t>(Dest.NumChn); ++slot) {
        if (SlotSrc(slot) == b) {
            f = slot;
            break;
        }
    }
    // b was taken from the sources of this very group, so one of its slots must carry it.
    if (f < 0) throw EMatrix(QStringLiteral("ERROR. Internal Routing Error."));
    const THdrNode* G = AncestorOfWidth(SrcNode, Dest.NumChn);
    // The node's place in its own group must equal the place of the fed slot in the destination
    // group. A pair 6 and 7 inside a source group starting at 4 has offset 2, so it must begin at
    // the third slot. Without a wide enough ancestor the expected offset is 0.
    const int32_t offS = G ? s.ChnId - G->Data.Chn.ChnId : 0;
    const int32_t offD = f - Dest.IntNr;
    if (offS != offD) return dkCIRCLE;
    if (s.NumChn == 1) return dkDOT;
    TChnInfo part;
    part.IntNr = static_cast<int16_t>(f);
    part.NumChn = s.NumChn;
    // Matching starts are not enough for a wider node: its remaining channels must follow in
    // ascending order on the next slots.
    return SlotKind(part, s.NumChn) == rkContSrc ? dkDOT : dkCIRCLE;
}

// ---------------------------------------------------------------------------------------------
// Graph rows

int16_t TDotModel::SlotSrc(int32_t Slot) const {
    if (!fView) return R->GetRoute(static_cast<int16_t>(Slot));
    // The view counts from the destination's first slot; slots outside it read as unconnected.
    const int32_t i = Slot - fViewBase;
    return i >= 0 && i < static_cast<int32_t>(fView->size()) ? (*fView)[static_cast<size_t>(i)] : NoChn;
}

// The router's classification, over SlotSrc.
TRouteKind TDotModel::SlotKind(const TChnInfo& Dest, int32_t NumDest) const {
    if (!fView) return R->GetRouteKind(Dest, NumDest);
    if (NumDest == 1) return rkOneDst;
    if (NumDest < 1) return rkNoSrc;
    const auto valid = [](int16_t s) { return s >= 0 && s <= MaxChnId; };
    const int16_t first = SlotSrc(Dest.IntNr);
    bool allValid = true, contiguous = true, allSame = true;
    for (int32_t i = Dest.IntNr; i < Dest.IntNr + NumDest; ++i) {
        const int16_t src = SlotSrc(i);
        allValid = allValid && valid(src);
        // allValid is updated first, so one invalid source also breaks the ascending run.
        contiguous = contiguous && allValid && (i == Dest.IntNr || src == SlotSrc(i - 1) + 1);
        allSame = allSame && src == first;
    }
    // Sources 5, 5, 5 give rkOneSrc, 5, 6, 7 give rkContSrc and 5, 7, 6 give rkMixedSrc. Slots
    // that all hold the same invalid number count as having no source.
    if (allSame) return allValid ? rkOneSrc : rkNoSrc;
    return contiguous ? rkContSrc : rkMixedSrc;
}

void TDotModel::ComputeGraphRow(int32_t a, TDotKind* Row) const {
    std::memset(Row, dkNA, static_cast<size_t>(fM.Cols()));
    const THdrNode* destNode = fDest[static_cast<size_t>(a)];
    const TChnInfo& Dest = destNode->Data.Chn;
    if (!R->InRange(Dest)) return;
    struct THit {
        int32_t K, Slot;
        int16_t Src;
    };
    std::vector<THit> hits;
    for (int32_t slot = Dest.IntNr; slot < Dest.IntNr + static_cast<int32_t>(Dest.NumChn); ++slot)
        for (const int16_t src : R->SlotSources(static_cast<int16_t>(slot)))
            for (int32_t k = FindSrcNode(src, 0); k >= 0; k = FindSrcNode(src, k + 1))
                hits.push_back({k, slot, src});
    // Brings the hits of one column together, so that the loop below can handle one source node at
    // a time.
    std::stable_sort(hits.begin(), hits.end(), [](const THit& x, const THit& y) { return x.K < y.K; });
    std::vector<int16_t> view;
    // The inner loop moves h past all hits of one column, hence no step here.
    for (size_t h = 0; h < hits.size();) {
        const int32_t k = hits[h].K;
        view.assign(Dest.NumChn, NoChn);
        bool several = false; // two channels of the node feed one slot: not in step
        for (; h < hits.size() && hits[h].K == k; ++h) {
            int16_t& v = view[static_cast<size_t>(hits[h].Slot - Dest.IntNr)];
            several = several || v != NoChn;
            v = hits[h].Src;
        }
        // A view holds one source per slot, so a node feeding a slot twice cannot be judged by the
        // rules and gets a circle directly.
        Row[k] = several ? dkCIRCLE : GraphKind(destNode, view, k);
    }
}

TDotKind TDotModel::GraphKind(const THdrNode* DestNode, const std::vector<int16_t>& View, int32_t k) const {
    const TChnInfo& Dest = DestNode->Data.Chn;
    // From here SlotSrc and SlotKind answer from the view instead of the router. The view and the
    // scratch row are shared state of the model, so graph cells of one model must not be computed
    // concurrently.
    fView = &View;
    fViewBase = Dest.IntNr;
    TDotKind* row = fScratch.data();
    std::memset(row, dkNA, fScratch.size());
    const TRouteKind rk = SlotKind(Dest, Dest.NumChn);
    std::vector<int16_t> list;
    if (rk == rkMixedSrc) {
        for (const int16_t s : View)
            if (s >= 0 && s <= MaxChnId) list.push_back(s);
        // RuleMixedSrc moves only forward through the columns, and MixedKind expects the lowest
        // channel of the node first.
        std::sort(list.begin(), list.end());
    }
    const int16_t S0 = rk == rkMixedSrc ? list.front() : View.front();
    try {
        ApplyRule(rk, DestNode, S0, list, row);
    } catch (...) {
        // The view belongs to the caller and dies with it, so the pointer must be dropped on the
        // error path too.
        fView = nullptr;
        throw;
    }
    fView = nullptr;
    // The rules may mark other columns that hold the same channels; those marks are dropped, since
    // each column is judged by its own view.
    return row[k];
}
