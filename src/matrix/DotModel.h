// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dot kinds of the matrix, computed from the router: one row per destination node and one
// column per source node, each in display order. During a preview a kind also tells what the
// preview adds, changes or removes against the kinds saved when it started. No widgets here, so
// the rules are tested without a display.

#include <cstdint>
#include <functional>
#include <vector>

#include "config/SysUtils.h"
#include "headers/HeaderGlob.h"
#include "routing/Router.h"

class TRouter;

class EMatrix : public Exception {
public:
    using Exception::Exception;
};

// Low two bits: shape (none, dot, circle, line); the rest: group (routing, new, changed,
// removed in a preview).
enum TDotKind : uint8_t {
    dkNA,
    dkDOT,
    dkCIRCLE,
    dkLINE,
    dkPREVIEW,
    dkPREVdot,
    dkPREVcircle,
    dkPREVline,
    dkCHANGE,
    dkCHGdot,
    dkCHGcircle,
    dkCHGline,
    dkDELETE,
    dkDELdot,
    dkDELcircle,
    dkDELline,
    dkDELempty
};

// [destination node index][source node index], stored row by row.
class TDotMatrix {
public:
    int32_t Rows() const { return fRows; }
    int32_t Cols() const { return fCols; }
    // Kinds in the overlap keep their values, new cells are dkNA.
    void Resize(int32_t Rows, int32_t Cols);
    TDotKind* operator[](int32_t Row) { return fData.data() + static_cast<size_t>(Row) * fCols; }
    const TDotKind* operator[](int32_t Row) const { return fData.data() + static_cast<size_t>(Row) * fCols; }

private:
    int32_t fRows = 0;
    int32_t fCols = 0;
    std::vector<TDotKind> fData;
};

class TDotModel {
public:
    // Told of every cell whose kind an update changes.
    using TCellChanged = std::function<void(int32_t DestIdx, int32_t SrcIdx)>;

    // Not owned; without a router no row is computed.
    void SetRouter(const TRouter* Router) { R = Router; }
    // New node lists: both matrices take their size (the overlap keeps its kinds) and the source
    // lookup is rebuilt. Kinds are not recomputed.
    void SetNodes(std::vector<const THdrNode*> DestNodes, std::vector<const THdrNode*> SrcNodes);

    const TDotMatrix& Dots() const { return fM; }
    int32_t Rows() const { return fM.Rows(); }
    int32_t Cols() const { return fM.Cols(); }
    TDotKind Get(int32_t DestIdx, int32_t SrcIdx) const { return fM[DestIdx][SrcIdx]; }
    // False when the cell already held Kind.
    bool Set(int32_t DestIdx, int32_t SrcIdx, TDotKind Kind);
    // Keeps the current kinds as the ones a preview is compared with.
    void Save() { fMo = fM; }

    // Recomputes the rows First..Last (either order, clipped to the matrix). With Preview, cells
    // that differ from the saved kinds get the preview marks. Changed hears of every changed cell;
    // without it and without Preview rows are written in place, the quickest way.
    void Update(int32_t First, int32_t Last, bool Preview, const TCellChanged& Changed = {});
    // The routing kinds of one row, written into Row (Cols() cells).
    void ComputeRow(int32_t a, TDotKind* Row) const;
    // First source node from index k on whose channel IDs contain Id, or -1.
    int32_t FindSrcNode(int32_t Id, int32_t k) const;

private:
    void BuildSrcLookup();
    void MarkPreview(int32_t a, TDotKind* Row) const;
    // The dots of a row by the kind of its routing.
    void ApplyRule(TRouteKind RK, const THdrNode* DestNode, int16_t S0, const std::vector<int16_t>& List,
                   TDotKind* Row) const;
    void RuleOneDst(const THdrNode* DestNode, int16_t S0, TDotKind* Row) const;
    void RuleOneSrc(const TChnInfo& Dest, int16_t S0, TDotKind* Row) const;
    void RuleContSrc(const TChnInfo& Dest, int16_t S0, TDotKind* Row) const;
    void RuleMixedSrc(const TChnInfo& Dest, const std::vector<int16_t>& List, TDotKind* Row) const;
    TDotKind MixedKind(const TChnInfo& Dest, const THdrNode* SrcNode, int16_t b, size_t m) const;
    // A graph: each source node's cell follows the rules as if that node's connections were the
    // only sources of the row ("connected" rather than "the one source").
    void ComputeGraphRow(int32_t a, TDotKind* Row) const;
    TDotKind GraphKind(const THdrNode* DestNode, const std::vector<int16_t>& View, int32_t k) const;
    // The source of a slot and the route kind of a run of slots: the router's table, or the view
    // of one source node's connections while a graph cell is computed.
    int16_t SlotSrc(int32_t Slot) const;
    TRouteKind SlotKind(const TChnInfo& Dest, int32_t NumDest) const;
    bool Contains(int32_t k, int32_t Id) const;

    const TRouter* R = nullptr;
    std::vector<const THdrNode*> fDest;
    std::vector<const THdrNode*> fSrc;
    TDotMatrix fM;
    TDotMatrix fMo;
    // Source channel ID -> source node indices containing it (ascending), for IDs 0..2047.
    std::vector<int32_t> fSrcLookupStart;
    std::vector<int32_t> fSrcLookup;
    // Rows computed here before they are compared with the stored ones.
    std::vector<TDotKind> fRowBuf;
    mutable std::vector<TDotKind> fScratch;
    mutable const std::vector<int16_t>* fView = nullptr;
    mutable int32_t fViewBase = 0;
};
