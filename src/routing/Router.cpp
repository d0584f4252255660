// SPDX-License-Identifier: GPL-3.0-or-later
#include "Router.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <exception>
#include <utility>

#include "config/CfgHdl.h"
#include "device/RtgIfc.h"
#include "layout/NaturalOrder.h"

namespace {

// Both ends count: 0 and MaxChnId are channels.
bool ValidSrc(int16_t id) {
    return id >= 0 && id <= MaxChnId;
}

// Destinations beyond the end of the table, and negative ones, have no default source and give
// NoChn.
int16_t DefaultSrc(int16_t destId) {
    return destId >= 0 && destId < static_cast<int16_t>(DefaultSrcOfDst.size())
               ? DefaultSrcOfDst[static_cast<size_t>(destId)]
               : NoChn;
}

// Opens a routing file for reading only; none when the file is missing or cannot be read, so
// that a damaged working file costs the remembered routing, never the start.
std::unique_ptr<TConfig> OpenRoutingFile(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return nullptr;
    try {
        return TConfig::CreateRO(fileName, TRouter::RoutingSection, nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

// Held by the router through a shared pointer and by each handle through a weak one, so a handle
// may outlive its router. Numbers start at 1 because 0 marks a handle that listens to nothing.
struct TRouter::TListener::TList {
    uint64_t NextId = 1;
    std::vector<std::pair<uint64_t, std::function<void()>>> L;
};

TRouter::TListener::TListener(TListener&& Other) noexcept
    : fList(std::move(Other.fList)), fId(std::exchange(Other.fId, 0)) {}

TRouter::TListener& TRouter::TListener::operator=(TListener&& Other) noexcept {
    // Stop comes first, or the handler this handle had until now would stay in the list with no
    // handle left to remove it. The test for self-assignment keeps Stop from dropping the handler
    // that is to be kept.
    if (this != &Other) {
        Stop();
        fList = std::move(Other.fList);
        fId = std::exchange(Other.fId, 0);
    }
    return *this;
}

// When the router is gone the lock fails and nothing is left to remove. Clearing both fields makes
// a second call do nothing.
void TRouter::TListener::Stop() {
    if (const std::shared_ptr<TList> list = fList.lock())
        std::erase_if(list->L, [this](const auto& e) { return e.first == fId; });
    fList.reset();
    fId = 0;
}

TRouter::TRouter()
    : RtgUnReDo(std::make_unique<TRouteUnReDo>()), fListeners(std::make_shared<TListener::TList>()),
      fGraphUnReDo(std::make_shared<TGraphUnReDo>()) {
    // Undo writes back the state before a step, redo the one after it. This history serves devices
    // with one source per slot; a graph uses fGraphUnReDo instead.
    RtgUnReDo->Init([this](const TRouteUnReDoData& Pre, const TRouteUnReDoData& Act) { EvUndo(Pre, Act); },
                    [this](const TRouteUnReDoData& Pre, const TRouteUnReDoData& Act) { EvRedo(Pre, Act); });
    BindGraphHistory();
}

TRouter::~TRouter() {
    // The history outlives this router: it must not call back into it.
    fGraphUnReDo->Init({}, {});
}

// Each step carries the state to bring about: for a connection that was made, Pre has bConnected
// false, so undoing it disconnects and redoing it connects.
void TRouter::BindGraphHistory() {
    fGraphUnReDo->Init(
        [this](const TGraphStep& Pre, const TGraphStep&) { ApplyGraphStep(Pre, Pre.bConnected); },
        [this](const TGraphStep&, const TGraphStep& Act) { ApplyGraphStep(Act, Act.bConnected); });
}

void TRouter::SetGraphHistory(std::shared_ptr<TGraphUnReDo> History) {
    if (!History || History == fGraphUnReDo) return;
    // The old history may have other owners and live on, so its callbacks are cleared before it is
    // let go; otherwise it could still change this router's graph.
    fGraphUnReDo->Init({}, {});
    fGraphUnReDo = std::move(History);
    BindGraphHistory();
}

void TRouter::SetLastRoutingFiles(const QString& LastRtgFile, const QString& LastRtgAllFile) {
    fLastRtgFile = LastRtgFile;
    fLastRtgAllFile = LastRtgAllFile;
}

void TRouter::Init(TRtgIfc* Ifc, THdrNode* DestHeaderTree, uint16_t& CfgNumRtgSlots,
                   uint16_t& HwNumRtgSlots) {
    RtgIfc = Ifc;
    fDestNodes = DestHeaderTree;

    CfgNumRtgSlots = 0;
    if (fDestNodes) {
        const THdrNode* last = fDestNodes;
        while (last->Next())
            last = last->Next();
        // The last node alone gives the slot count: one that starts at slot 16 with 8 channels
        // makes 24. The header list must therefore end with the highest slots.
        CfgNumRtgSlots = static_cast<uint16_t>(last->Data.Chn.IntNr + last->Data.Chn.NumChn);
    }
    HwNumRtgSlots = RtgIfc ? static_cast<uint16_t>(RtgIfc->MaxDestinations()) : 0;
    // The table has no slot that either the layout or the device lacks; the two counts go back to
    // the caller, who can see when they differ.
    NumRtgSlots = std::min(CfgNumRtgSlots, HwNumRtgSlots);

    fRtgSlots.assign(static_cast<size_t>(NumRtgSlots), TRoute{0, NoChn});
    fRtgSlotsTmp.assign(static_cast<size_t>(NumRtgSlots), TRoute{0, NoChn});
    fRouteMode = rmNone;
    // Pointing back at the real tables, with the mode reset above, ends any preview: its copies
    // have just been thrown away.
    pRtgSlots = &fRtgSlots;

    for (const THdrNode* n = fDestNodes; n; n = n->Next()) {
        const TChnInfo& c = n->Data.Chn;
        // Slots count on from the node's first channel: with IntNr 8 and ChnId 40, slot 10 gets
        // destination 42. The bounds keep a node that reaches past the table from writing outside
        // it.
        for (int s = std::max<int>(c.IntNr, 0); s < c.IntNr + c.NumChn && s < NumRtgSlots; ++s)
            fRtgSlots[static_cast<size_t>(s)].DestID = static_cast<int16_t>(c.ChnId + (s - c.IntNr));
    }
    // Settles for the whole router whether a slot has one source or a list of them, and with that
    // which tables and which undo history the other methods use.
    bMany = RtgIfc && RtgIfc->Graph() != nullptr;
    fConn.assign(static_cast<size_t>(NumRtgSlots), {});
    pConn = &fConn;
    // A graph is only read: its connections are the user's own, nothing is written on the way in.
    if (bMany)
        ReadConnections();
    else
        SyncRtgSlots();
    fConnTmp = fConn;
    fRtgSlotsTmp = fRtgSlots;
    bChanged = false;
    // Called directly and not through EndChange: the tables are new, so listeners must hear of it
    // even if no source differs.
    RoutingChanged();
}

TRouter::TListener TRouter::ListenRoutingChanged(std::function<void()> Handler) {
    TListener l;
    l.fId = fListeners->NextId++;
    l.fList = fListeners;
    fListeners->L.emplace_back(l.fId, std::move(Handler));
    return l;
}

void TRouter::RoutingChanged() {
    // A listener may stop itself or another one meanwhile: only those still listening are called.
    const auto round = fListeners->L;
    // Going over a copy keeps the loop valid while handlers add or remove listeners, and keeps a
    // handler alive while it runs even if it stops itself. One added meanwhile is first called in
    // the next round.
    for (const auto& [id, handler] : round) {
        const auto& now = fListeners->L;
        if (std::any_of(now.begin(), now.end(), [id = id](const auto& e) { return e.first == id; }))
            handler();
    }
}

// The writing methods just set bChanged; the call at the end of an action turns any number of
// changes into one notice. The flag is cleared before the handlers run, so a change made by one of
// them is not wiped out afterwards.
void TRouter::EndChange() {
    if (std::exchange(bChanged, false)) RoutingChanged();
}

void TRouter::SyncRtgSlots() {
    if (!RtgIfc) return;
    // Every destination keeps the source it had in the device, wherever the device held it; all
    // reads come first because the writes below move destinations between slots.
    for (TRoute& r : fRtgSlots)
        r.SrcID = RtgIfc->GetSrcOfDstID(r.DestID);
    for (int i = 0; i < NumRtgSlots; ++i) {
        const auto slot = static_cast<int16_t>(i);
        // The slot gets its destination before its source, so the source is set for the
        // destination that now belongs there.
        RtgIfc->SetDestChnId(slot, fRtgSlots[static_cast<size_t>(i)].DestID);
        RtgIfc->SetSrc(slot, fRtgSlots[static_cast<size_t>(i)].SrcID);
    }

    // Destinations the previous layout did not have take their remembered or default source;
    // a device whose routing is the user's own is only read, never rewritten on the way in.
    if (RtgIfc->Graph() != nullptr) return;
    // Without the last routing file this step is left out as a whole, defaults included, and the
    // slots keep what the device gave them.
    if (const std::unique_ptr<TConfig> last = OpenRoutingFile(fLastRtgFile)) {
        const std::unique_ptr<TConfig> all = OpenRoutingFile(fLastRtgAllFile);
        for (int i = 0; i < NumRtgSlots; ++i) {
            TRoute& r = fRtgSlots[static_cast<size_t>(i)];
            const QString key = QString::number(r.DestID);
            // An entry in the last file means the destination was there before, so the source read
            // from the device stands.
            if (last->EntryExists(key)) continue;
            const int16_t def = DefaultSrc(r.DestID);
            // The default is used both when the second file cannot be opened and when it has no
            // entry for this destination.
            const auto src = all ? static_cast<int16_t>(all->ReadInteger(key, def)) : def;
            // The table follows the device: a refused write leaves the entry as read.
            if (RtgIfc->SetSrc(static_cast<int16_t>(i), src)) r.SrcID = src;
        }
    }
    RtgIfc->InvalidateSlots(NumRtgSlots);
}

void TRouter::SetRouteMode(TRouteMode M) {
    if (M == fRouteMode) return;
    // Just the step from a real mode into a preview makes fresh copies. Going from rmSetPreview to
    // rmRemovePreview keeps them, so previewed edits add up until the preview ends.
    if (fRouteMode < rmPREVIEW && M > rmPREVIEW) {
        fRtgSlotsTmp = fRtgSlots;
        pRtgSlots = &fRtgSlotsTmp;
        fConnTmp = fConn;
        pConn = &fConnTmp;
    } else if (fRouteMode > rmPREVIEW && M < rmPREVIEW) {
        // Leaving a preview merely points back at the real tables. The copies are not carried
        // over, so previewed edits vanish unless they are made again in a real mode.
        pRtgSlots = &fRtgSlots;
        pConn = &fConn;
    }
    fRouteMode = M;
}

// The whole node must fit: slots 6 to 9 are out of range in a table of 8, although the first two
// exist.
bool TRouter::InRange(const TChnInfo& Dest) const {
    const auto last = static_cast<int16_t>(Dest.IntNr + Dest.NumChn - 1);
    return Dest.IntNr >= 0 && last >= 0 && last < NumRtgSlots;
}

bool TRouter::GetRouteInfo(const THdrNode* DestNode, const THdrNode* SrcNode, TRouteMode RM,
                           TChnInfo& DestChns, TChnInfo& SrcChns) const {
    if (!DestNode || !SrcNode) return false;
    DestChns = DestNode->Data.Chn;
    SrcChns = SrcNode->Data.Chn;
    // Pairing matters for rmSet alone. Any other action gets both nodes uncut, because removing
    // looks at every source channel against every slot.
    if (!InRange(DestChns) || RM != rmSet) return InRange(DestChns);

    const int32_t s = SrcChns.UsrNr, sE = s + SrcChns.NumChn - 1;
    const int32_t d = DestChns.UsrNr, dE = d + DestChns.NumChn - 1;
    // Channels pair by user number when one node's numbers contain the other's.
    if (s >= d && sE <= dE) {
        // With destination channels 1 to 8 and source channels 3 and 4, off is 2: the destination
        // starts at its channel 3 and two pairs are made, 3 to 3 and 4 to 4.
        const int32_t off = s - d;
        DestChns.IntNr = static_cast<int16_t>(DestChns.IntNr + off);
        DestChns.UsrNr = static_cast<int16_t>(DestChns.UsrNr + off);
        DestChns.ChnId = static_cast<int16_t>(DestChns.ChnId + off);
    } else if (d >= s && dE <= sE) {
        // The mirror case: source channels 1 to 8 onto destinations 5 and 6 give an offset of 4,
        // so source channel 5 feeds destination 5.
        const int32_t off = d - s;
        SrcChns.IntNr = static_cast<int16_t>(SrcChns.IntNr + off);
        SrcChns.UsrNr = static_cast<int16_t>(SrcChns.UsrNr + off);
        SrcChns.ChnId = static_cast<int16_t>(SrcChns.ChnId + off);
    }
    // When neither node contains the other, as with sources 9 to 16 and destinations 1 to 8, no
    // offset was applied and they pair first to first, up to the shorter count.
    const uint16_t n = std::min(DestChns.NumChn, SrcChns.NumChn);
    DestChns.NumChn = n;
    SrcChns.NumChn = n;
    return true;
}

void TRouter::SetRoute(const THdrNode* DestNode, const THdrNode* SrcNode) {
    // Reduces a preview to its base action: rmSetPreview (4) gives rmSet, rmRemovePreview (5)
    // gives rmRemove, and rmCancel (6) gives rmNone, which changes nothing. SetSlotSrc and SetConn
    // look at the full mode to choose between copy and device.
    const auto rm = static_cast<TRouteMode>(fRouteMode % 3);
    TChnInfo dst, src;
    if (!GetRouteInfo(DestNode, SrcNode, rm, dst, src)) return;
    if (bMany) {
        // Set adds a connection and never takes another away; remove takes exactly those named.
        if (rm == rmSet)
            for (int i = 0; i < dst.NumChn; ++i)
                SetConn(static_cast<int16_t>(dst.IntNr + i), static_cast<int16_t>(src.ChnId + i), true);
        else if (rm == rmRemove)
            for (int i = 0; i < src.NumChn; ++i)
                for (int s = dst.IntNr; s < dst.IntNr + dst.NumChn; ++s)
                    SetConn(static_cast<int16_t>(s), static_cast<int16_t>(src.ChnId + i), false);
        EndChange();
        return;
    }
    if (rm == rmSet) {
        for (int i = 0; i < dst.NumChn; ++i)
            SetSlotSrc(static_cast<int16_t>(dst.IntNr + i), static_cast<int16_t>(src.ChnId + i));
    } else if (rm == rmRemove) {
        // Whole nodes count: every route from any of the source's channels to any of the
        // destination's slots goes.
        for (int i = 0; i < src.NumChn; ++i) {
            const auto id = static_cast<int16_t>(src.ChnId + i);
            for (int s = dst.IntNr; s < dst.IntNr + dst.NumChn; ++s)
                if ((*pRtgSlots)[static_cast<size_t>(s)].SrcID == id)
                    SetSlotSrc(static_cast<int16_t>(s), NoChn);
        }
    }
    // Edits to a preview copy do not set bChanged, so listeners hear nothing of them.
    EndChange();
}

void TRouter::SetSlotSrc(int16_t Slot, int16_t SrcID) {
    if (Slot < 0 || Slot >= NumRtgSlots) return;
    if (fRouteMode > rmPREVIEW) {
        fRtgSlotsTmp[static_cast<size_t>(Slot)].SrcID = SrcID;
        return;
    }
    SetSlotSrcReal(Slot, SrcID);
}

// The device goes first: if it refuses, table, history and bChanged all stay as they were.
void TRouter::SetSlotSrcReal(int16_t Slot, int16_t SrcID) {
    if (!RtgIfc || !RtgIfc->SetSrc(Slot, SrcID)) return;
    TRoute& r = fRtgSlots[static_cast<size_t>(Slot)];
    // Must come before the table is written, since the undo side takes the old source from r.
    RtgUnReDo->SnapShot(TRouteUnReDoData{Slot, r.SrcID}, TRouteUnReDoData{Slot, SrcID});
    bChanged = bChanged || r.SrcID != SrcID;
    r.SrcID = SrcID;
    if (pRtgSlots != &fRtgSlots) (*pRtgSlots)[static_cast<size_t>(Slot)].SrcID = SrcID;
}

// Opens the block that the following steps join, so that one undo takes them back together. Load
// and LoadGraph open their own; SetRoute does not, so its caller has to do it first.
void TRouter::NewRouteAction() {
    if (bMany)
        fGraphUnReDo->NewSnapBlock();
    else
        RtgUnReDo->NewSnapBlock();
}
void TRouter::UndoRouteAction() {
    // ApplyGraphStep counts into this while the block runs, so afterwards it holds the steps
    // skipped by this one undo.
    fSkipped = 0;
    if (bMany)
        fGraphUnReDo->UndoBlock();
    else
        RtgUnReDo->UndoBlock();
    EndChange();
}

void TRouter::RedoRouteAction() {
    fSkipped = 0;
    if (bMany)
        fGraphUnReDo->RedoBlock();
    else
        RtgUnReDo->RedoBlock();
    EndChange();
}

// An undo or redo step during a preview reaches the device, so it lands in the real table as
// well as in the preview copy: the real table never disagrees with the device.
void TRouter::ApplyUnReDo(const TRouteUnReDoData& D) {
    // Init can change the number of slots, so the slot a step recorded is checked against the
    // present table. The write goes straight to the device and not through SetSlotSrcReal, which
    // would record the undo as a new step.
    if (D.DestSlot < 0 || D.DestSlot >= NumRtgSlots || !RtgIfc) return;
    if (!RtgIfc->SetSrc(D.DestSlot, D.SrcID)) return;
    bChanged = bChanged || fRtgSlots[static_cast<size_t>(D.DestSlot)].SrcID != D.SrcID;
    fRtgSlots[static_cast<size_t>(D.DestSlot)].SrcID = D.SrcID;
    if (pRtgSlots != &fRtgSlots) (*pRtgSlots)[static_cast<size_t>(D.DestSlot)].SrcID = D.SrcID;
}

void TRouter::EvUndo(const TRouteUnReDoData& Pre, const TRouteUnReDoData&) {
    ApplyUnReDo(Pre);
}
void TRouter::EvRedo(const TRouteUnReDoData&, const TRouteUnReDoData& Act) {
    ApplyUnReDo(Act);
}

// Reads through pRtgSlots, so a running preview is seen here as if it were real.
int16_t TRouter::GetRoute(int16_t Dest) const {
    if (Dest < 0 || Dest >= NumRtgSlots) return NoChn;
    return (*pRtgSlots)[static_cast<size_t>(Dest)].SrcID;
}

TRouteKind TRouter::GetRouteKind(const TChnInfo& Dest, int32_t NumDest) const {
    if (!InRange(Dest)) return rkNoSrc;
    // A single slot is rkOneDst whatever feeds it, even nothing; the caller has to look at its
    // source.
    if (NumDest == 1) return rkOneDst;
    // A count that leaves the table (or holds no slot) cannot be fed.
    if (NumDest < 1 || Dest.IntNr + NumDest > NumRtgSlots) return rkNoSrc;

    const TRouteSlots& t = *pRtgSlots;
    const int16_t first = t[static_cast<size_t>(Dest.IntNr)].SrcID;
    bool allValid = true, contiguous = true, allSame = true;
    // Sources 5, 5, 5 are rkOneSrc, 5, 6, 7 are rkContSrc and 5, 7, 6 are rkMixedSrc. One slot
    // without a valid source ends contiguous for good, because allValid does not become true
    // again.
    for (int i = Dest.IntNr; i < Dest.IntNr + NumDest; ++i) {
        const int16_t src = t[static_cast<size_t>(i)].SrcID;
        allValid = allValid && ValidSrc(src);
        contiguous =
            contiguous && allValid && (i == Dest.IntNr || src == t[static_cast<size_t>(i - 1)].SrcID + 1);
        allSame = allSame && src == first;
    }
    // Asked first because slots that all lack a source are also "all the same": that case must
    // come out as rkNoSrc, not as one source.
    if (allSame) return allValid ? rkOneSrc : rkNoSrc;
    return contiguous ? rkContSrc : rkMixedSrc;
}

TRouteSourceList TRouter::GetRoute(const TChnInfo& Dest, int32_t NumDest, TRouteKind& RK) const {
    if (!InRange(Dest)) {
        RK = rkNoSrc;
        return {};
    }
    RK = GetRouteKind(Dest, NumDest);
    const TRouteSlots& t = *pRtgSlots;
    // For these kinds the first slot says it all; with rkContSrc the others count up from it. With
    // rkNoSrc the entry need not be a valid channel, so look at RK before using the list.
    if (RK != rkMixedSrc) return {t[static_cast<size_t>(Dest.IntNr)].SrcID};

    TRouteSourceList list;
    list.reserve(Dest.NumChn);
    for (int i = Dest.IntNr; i < Dest.IntNr + Dest.NumChn; ++i)
        if (const int16_t src = t[static_cast<size_t>(i)].SrcID; ValidSrc(src)) list.push_back(src);
    // A source feeding several slots stays in the list once for each: slots holding 7, 5, 7 give
    // 5, 7, 7.
    std::sort(list.begin(), list.end());
    return list;
}

// Puts one node's slots in the preview copies back to the real state, while previewed edits of
// other nodes stay.
void TRouter::RestoreRoute(const TChnInfo& Dest) {
    for (int s = std::max<int>(Dest.IntNr, 0); s < Dest.IntNr + Dest.NumChn && s < NumRtgSlots; ++s) {
        fRtgSlotsTmp[static_cast<size_t>(s)] = fRtgSlots[static_cast<size_t>(s)];
        fConnTmp[static_cast<size_t>(s)] = fConn[static_cast<size_t>(s)];
    }
}

// Writes the real table, not the preview, with the destination ID as key; Load looks entries up by
// the same key, so slots may move between saving and loading.
void TRouter::Save(TConfig& Cfg) const {
    for (const TRoute& r : fRtgSlots)
        Cfg.WriteInteger(QString::number(r.DestID), r.SrcID);
}

// A load always reaches the device and the real table, even while a preview runs: a load that
// only fed the preview copy would vanish with it while being reported as done.
int32_t TRouter::Load(TConfig& Cfg) {
    NewRouteAction();
    int32_t refused = 0;
    if (bMany) {
        // A graph input the file names takes exactly its one source (or none); the others stay.
        for (int i = 0; i < NumRtgSlots; ++i) {
            const QString key = QString::number(fRtgSlots[static_cast<size_t>(i)].DestID);
            if (!Cfg.EntryExists(key)) continue;
            const auto v = static_cast<int16_t>(Cfg.ReadInteger(key, NoChn));
            // A copy is needed: each SetConnReal that succeeds has RefreshDest rewrite fConn for
            // this slot, which would pull the list from under the loop.
            const TRouteSourceList have = fConn[static_cast<size_t>(i)];
            for (const int16_t s : have)
                if (s != v) SetConnReal(static_cast<int16_t>(i), s, false);
            if (ValidSrc(v) && !SetConnReal(static_cast<int16_t>(i), v, true)) ++refused;
        }
        EndChange();
        return refused;
    }
    for (int i = 0; i < NumRtgSlots; ++i) {
        TRoute& r = fRtgSlots[static_cast<size_t>(i)];
        // Unlike a graph input, a destination without an entry reads as NoChn here, so the load
        // clears its slot.
        const auto v = static_cast<int16_t>(Cfg.ReadInteger(QString::number(r.DestID), NoChn));
        SetSlotSrcReal(static_cast<int16_t>(i), v);
        // r is the table's own entry, which SetSlotSrcReal updates when the device accepted the
        // write. If it still differs from v, the write was refused; a refused clearing is not
        // counted.
        if (r.SrcID != v && ValidSrc(v)) ++refused;
    }
    EndChange();
    return refused;
}

// Takes over changes made outside this router. They go into the tables and to the listeners but
// not into the undo history.
bool TRouter::ReadDevice() {
    if (!RtgIfc) return false;
    if (bMany) {
        for (size_t i = 0; i < fRtgSlots.size(); ++i) {
            std::vector<int16_t> now = RtgIfc->SourcesOf(fRtgSlots[i].DestID);
            if (now == fConn[i]) continue;
            fRtgSlots[i].SrcID = now.empty() ? NoChn : now.front();
            if (pConn != &fConn) {
                // The preview copy must be filled before now is moved into fConn further down and
                // left without its contents.
                fConnTmp[i] = now;
                fRtgSlotsTmp[i].SrcID = fRtgSlots[i].SrcID;
            }
            fConn[i] = std::move(now);
            bChanged = true;
        }
        // Kept aside because EndChange clears the flag before this method returns it.
        const bool changed = bChanged;
        EndChange();
        return changed;
    }
    for (size_t i = 0; i < fRtgSlots.size(); ++i) {
        const int16_t src = RtgIfc->GetSrcOfDstID(fRtgSlots[i].DestID);
        // A negative answer is passed over, so the table keeps the entry it had.
        if (src < 0 || src == fRtgSlots[i].SrcID) continue;
        fRtgSlots[i].SrcID = src;
        // A running preview shows the change too; its own edits elsewhere stay.
        if (pRtgSlots != &fRtgSlots) fRtgSlotsTmp[i].SrcID = src;
        bChanged = true;
    }
    const bool changed = bChanged;
    EndChange();
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Graph: connections instead of one source per slot

namespace {

// Needs the list in rising order of IDs. Put keeps it that way, and the lists taken from SourcesOf
// have to come sorted too.
bool Has(const TRouteSourceList& L, int16_t Id) {
    return std::binary_search(L.begin(), L.end(), Id);
}

// Adds or removes Id in the sorted list; true when it changed.
bool Put(TRouteSourceList& L, int16_t Id, bool bOn) {
    // One search answers both questions, whether Id is there and where it belongs: adding 5 to 3,
    // 7 finds the place of 7 and gives 3, 5, 7.
    const auto at = std::lower_bound(L.begin(), L.end(), Id);
    const bool has = at != L.end() && *at == Id;
    if (has == bOn) return false;
    if (bOn)
        L.insert(at, Id);
    else
        L.erase(at);
    return true;
}

} // namespace

void TRouter::ReadConnections() {
    for (size_t i = 0; i < fRtgSlots.size(); ++i) {
        fConn[i] = RtgIfc->SourcesOf(fRtgSlots[i].DestID);
        // SrcID mirrors the first of the connections, so methods that read one source per slot
        // have something to show for a graph too.
        fRtgSlots[i].SrcID = fConn[i].empty() ? NoChn : fConn[i].front();
    }
}

// Gives the same kind of answer for both kinds of device: the list of a graph, or the one source
// of a slot as a list of one, empty if it has none.
TRouteSourceList TRouter::SlotSources(int16_t Slot) const {
    if (Slot < 0 || Slot >= NumRtgSlots) return {};
    if (bMany) return (*pConn)[static_cast<size_t>(Slot)];
    const int16_t s = (*pRtgSlots)[static_cast<size_t>(Slot)].SrcID;
    return ValidSrc(s) ? TRouteSourceList{s} : TRouteSourceList{};
}

void TRouter::SetConn(int16_t Slot, int16_t SrcID, bool bOn) {
    if (Slot < 0 || Slot >= NumRtgSlots || !ValidSrc(SrcID)) return;
    if (fRouteMode > rmPREVIEW) {
        // In a preview just the copies change, list and first source together; device and history
        // are left alone.
        TRouteSourceList& c = fConnTmp[static_cast<size_t>(Slot)];
        Put(c, SrcID, bOn);
        fRtgSlotsTmp[static_cast<size_t>(Slot)].SrcID = c.empty() ? NoChn : c.front();
        return;
    }
    SetConnReal(Slot, SrcID, bOn);
}

// Every slot of the destination follows the device (a layout may list a channel twice).
void TRouter::RefreshDest(int16_t DestID) {
    // Reads the list back from the device instead of patching the old one, so the tables show what
    // it really holds now. In a preview this also replaces edits previewed on the same
    // destination.
    const std::vector<int16_t> now = RtgIfc->SourcesOf(DestID);
    for (size_t i = 0; i < fRtgSlots.size(); ++i) {
        if (fRtgSlots[i].DestID != DestID) continue;
        bChanged = bChanged || fConn[i] != now;
        fConn[i] = now;
        fRtgSlots[i].SrcID = now.empty() ? NoChn : now.front();
        if (pConn != &fConn) {
            fConnTmp[i] = now;
            fRtgSlotsTmp[i].SrcID = fRtgSlots[i].SrcID;
        }
    }
}

bool TRouter::SetConnReal(int16_t Slot, int16_t SrcID, bool bOn) {
    if (!RtgIfc) return false;
    const int16_t dest = fRtgSlots[static_cast<size_t>(Slot)].DestID;
    // A connection already as asked counts as success, with no call to the device and no undo
    // step. Load relies on this when the wanted source is already there.
    if (Has(fConn[static_cast<size_t>(Slot)], SrcID) == bOn) return true;
    if (!RtgIfc->SetConnected(dest, SrcID, bOn)) {
        if (fOnRefused) fOnRefused();
        return false;
    }
    // The history stores port names and not IDs; ApplyGraphStep looks the IDs up again, so a step
    // still finds its ports after they were renumbered.
    const QString d = RtgIfc->PortName(ctDest, dest), s = RtgIfc->PortName(ctSrc, SrcID);
    // The state before is simply the opposite of bOn, because the test above has already sent away
    // requests that change nothing.
    fGraphUnReDo->SnapShot(TGraphStep{d, s, !bOn}, TGraphStep{d, s, bOn});
    RefreshDest(dest);
    return true;
}

void TRouter::ApplyGraphStep(const TGraphStep& Step, bool bConnected) {
    if (!RtgIfc) return;
    const int16_t d = RtgIfc->PortId(ctDest, Step.Dst), s = RtgIfc->PortId(ctSrc, Step.Src);
    // A port that has gone since the step was recorded is counted and passed over, so the rest of
    // the block still runs.
    if (d < 0 || s < 0) {
        ++fSkipped;
        return;
    }
    // Asks the device itself, not the table. A connection already in the wanted state is neither
    // written nor counted as skipped.
    if (Has(RtgIfc->SourcesOf(d), s) == bConnected) return;
    if (!RtgIfc->SetConnected(d, s, bConnected)) {
        ++fSkipped;
        return;
    }
    RefreshDest(d);
}

TGraphRouting TRouter::SaveGraph() const {
    TGraphRouting out;
    if (!RtgIfc) return out;
    QSet<int16_t> seen;
    for (size_t i = 0; i < fRtgSlots.size(); ++i) {
        const int16_t d = fRtgSlots[i].DestID;
        // A layout may list a destination in several slots, but the file gets one entry for it.
        if (seen.contains(d)) continue;
        seen.insert(d);
        const QString name = RtgIfc->PortName(ctDest, d);
        if (name.isEmpty()) continue;
        TGraphRouting::TInput in{name, {}};
        // Takes the real connections, so a running preview is not saved. Sources without a name
        // are left out, as nothing could find them again.
        for (const int16_t s : fConn[i])
            if (const QString src = RtgIfc->PortName(ctSrc, s); !src.isEmpty()) in.Sources << src;
        std::sort(in.Sources.begin(), in.Sources.end(), NaturalLess);
        out.Inputs.push_back(std::move(in));
    }
    return out;
}

// Always the real table and the device, even during a preview (as Load).
int32_t TRouter::LoadGraph(const TGraphRouting& Routing) {
    NewRouteAction();
    int32_t skipped = 0;
    for (const TGraphRouting::TInput& in : Routing.Inputs) {
        const int16_t d = RtgIfc ? RtgIfc->PortId(ctDest, in.Name) : NoChn;
        const auto slot =
            std::find_if(fRtgSlots.begin(), fRtgSlots.end(), [d](const TRoute& R) { return R.DestID == d; });
        if (d < 0 || slot == fRtgSlots.end()) {
            // As in TGraphApplyPlan::Make, a missing input costs all its sources: each counts as
            // one skipped connection.
            skipped += static_cast<int32_t>(in.Sources.size());
            continue;
        }
        const auto i = static_cast<int16_t>(slot - fRtgSlots.begin());
        // Filling the list through Put keeps it sorted, as Has requires, and a source the file
        // names twice goes in once.
        TRouteSourceList want;
        for (const QString& src : in.Sources) {
            const int16_t s = RtgIfc->PortId(ctSrc, src);
            if (s < 0)
                ++skipped;
            else
                Put(want, s, true);
        }
        // A copy, since SetConnReal changes fConn for this slot as it goes. With 3 and 5 connected
        // and 5 and 8 wanted, 3 is taken away and 8 added, while 5 stays connected throughout.
        const TRouteSourceList have = fConn[static_cast<size_t>(i)];
        for (const int16_t s : have)
            if (!Has(want, s)) SetConnReal(i, s, false);
        for (const int16_t s : want)
            if (!Has(have, s) && !SetConnReal(i, s, true)) ++skipped;
    }
    EndChange();
    return skipped;
}
