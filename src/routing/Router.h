// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routing model: one slot table mirroring the device's routing memory, the pairing of
// channel groups into per-slot source changes, a preview copy that never reaches the device,
// and the undo list of every real change. Nothing here throws but the listeners it calls.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "GraphRouting.h"
#include "RouteMode.h"
#include "UnReDo.h"
#include "device/glob.h"
#include "headers/HeaderGlob.h"

class TRtgIfc;
class TConfig;

// How a destination node's slots are fed.
enum TRouteKind : uint8_t { rkNoSrc, rkOneSrc, rkOneDst, rkContSrc, rkMixedSrc };

using TRouteSourceList = std::vector<int16_t>;

class TRouter {
public:
    struct TRoute {
        int16_t DestID = 0; // destination channel held by the slot; fixed by Init
        int16_t SrcID = -1; // anything outside 0..1599 means no source
    };
    using TRouteSlots = std::vector<TRoute>;
    using PRouteSlots = TRouteSlots*;

    struct TRouteUnReDoData {
        int16_t DestSlot = 0;
        int16_t SrcID = -1;
    };
    using TRouteUnReDo = TUnReDo<TRouteUnReDoData>;

    // One connection made or broken on a graph, by port names: a step outlives the port IDs and
    // the layout it was made in.
    struct TGraphStep {
        QString Dst;
        QString Src;
        bool bConnected = false;
    };
    using TGraphUnReDo = TUnReDo<TGraphStep>;

    // Root section of routing files (user files and the working files alike).
    static inline const QString RoutingSection = QStringLiteral("Tarvo Routing Matrix Data");

    // Hears of routing changes until it goes or is overwritten, so the router and the listener
    // may end in either order.
    class TListener {
    public:
        TListener() = default;
        TListener(TListener&& Other) noexcept;
        TListener& operator=(TListener&& Other) noexcept;
        TListener(const TListener&) = delete;
        TListener& operator=(const TListener&) = delete;
        ~TListener() { Stop(); }
        void Stop();

    private:
        friend class TRouter;
        struct TList;
        std::weak_ptr<TList> fList;
        uint64_t fId = 0;
    };

    TRouter();
    ~TRouter();
    TRouter(const TRouter&) = delete;
    TRouter& operator=(const TRouter&) = delete;

    // The two last-routing working files read by Init: the routing of the previous layout and
    // the routing accumulated over all destinations ever saved. Empty paths: no files.
    void SetLastRoutingFiles(const QString& LastRtgFile, const QString& LastRtgAllFile);

    // Builds the slot table over the top-level destination nodes starting at DestHeaderTree and
    // brings the device in line with it. Reports the layout's and the device's slot counts.
    void Init(TRtgIfc* RtgIfc, THdrNode* DestHeaderTree, uint16_t& CfgNumRtgSlots, uint16_t& HwNumRtgSlots);

    // Sets or removes the routes between two nodes according to the route mode.
    void SetRoute(const THdrNode* DestNode, const THdrNode* SrcNode);
    // The channel ranges a route between the two nodes pairs; False when the destination lies
    // outside the slot table.
    bool GetRouteInfo(const THdrNode* DestNode, const THdrNode* SrcNode, TRouteMode RM, TChnInfo& DestChns,
                      TChnInfo& SrcChns) const;

    // Handler is called, once per operation, after the real table (what the device holds)
    // changed: Init, SetRoute outside a preview, Load, an undo or redo step. Listeners are called
    // in the order they came; an exception ends the round and reaches the operation's caller.
    [[nodiscard]] TListener ListenRoutingChanged(std::function<void()> Handler);
    // Tells every listener; for a change made where the router cannot see it.
    void RoutingChanged();

    void NewRouteAction();
    void UndoRouteAction();
    void RedoRouteAction();

    // Source of one slot in the table in use; -1 outside the table.
    int16_t GetRoute(int16_t Dest) const;
    // What feeds a destination node.
    TRouteSourceList GetRoute(const TChnInfo& Dest, int32_t NumDest, TRouteKind& RK) const;
    TRouteKind GetRouteKind(const TChnInfo& Dest, int32_t NumDest) const;
    // Puts the real entries of a destination node's slots back into the preview copy.
    void RestoreRoute(const TChnInfo& Dest);

    // Routing files: one entry per slot, keyed by destination channel ID. A load is one undo block;
    // it returns how many sources the device refused (for a graph: ports that are absent).
    void Save(TConfig& Cfg) const;
    int32_t Load(TConfig& Cfg);

    // Takes every slot's source from the device after another program changed it; records no
    // undo step. True when anything changed.
    bool ReadDevice();

    TRouteMode RouteMode() const { return fRouteMode; }
    void SetRouteMode(TRouteMode M);
    THdrNode* DestNodes() const { return fDestNodes; }

    // --- A device whose inputs take several sources (an audio graph) is routed by connections:
    // each slot holds every source feeding it, setting adds one, removing takes exactly the
    // connections named away. Undo steps name ports.
    bool ManySources() const { return bMany; }
    // The sources of a slot in the table in use, ascending (at most one on a slot device).
    TRouteSourceList SlotSources(int16_t Slot) const;
    bool InRange(const TChnInfo& Dest) const;
    // The graph's history lives as long as its owner (the window): it survives this router, so
    // a layout rebuilt after the graph changed keeps it. Bound to this router until it goes.
    void SetGraphHistory(std::shared_ptr<TGraphUnReDo> History);
    const TGraphUnReDo& GraphUnReDo() const { return *fGraphUnReDo; }
    // Connections the last undo or redo could not restore because a port is absent (or the
    // device refused).
    int32_t SkippedSteps() const { return fSkipped; }
    // Graph routing files: every input of the layout with its sources. A load makes each input
    // the file names exactly so, as one undo block, and leaves the others alone; it returns how
    // many connections it skipped because a port is absent.
    TGraphRouting SaveGraph() const;
    int32_t LoadGraph(const TGraphRouting& Routing);
    // Told when the device refuses a write (the server is gone, a port vanished).
    void SetOnRefused(std::function<void()> Handler) { fOnRefused = std::move(Handler); }

    // Inspection
    int32_t RtgSlotCount() const { return NumRtgSlots; }
    const TRouteSlots& RtgSlots() const { return fRtgSlots; }       // the real table
    const TRouteSlots& RtgSlotsTmp() const { return fRtgSlotsTmp; } // the preview copy
    const TRouteUnReDo& UnReDo() const { return *RtgUnReDo; }

private:
    void SyncRtgSlots();
    void SetSlotSrc(int16_t Slot, int16_t SrcID);
    void SetSlotSrcReal(int16_t Slot, int16_t SrcID);
    void ApplyUnReDo(const TRouteUnReDoData& D);
    void EndChange();
    void EvUndo(const TRouteUnReDoData& Pre, const TRouteUnReDoData& Act);
    void EvRedo(const TRouteUnReDoData& Pre, const TRouteUnReDoData& Act);
    // Graph
    void ReadConnections();
    void SetConn(int16_t Slot, int16_t SrcID, bool bOn);
    bool SetConnReal(int16_t Slot, int16_t SrcID, bool bOn);
    void RefreshDest(int16_t DestID);
    void ApplyGraphStep(const TGraphStep& Step, bool bConnected);
    void BindGraphHistory();

    int32_t NumRtgSlots = 0;
    TRouteSlots fRtgSlots;
    TRouteSlots fRtgSlotsTmp;
    TRouteMode fRouteMode = rmNone;
    PRouteSlots pRtgSlots = &fRtgSlots;
    THdrNode* fDestNodes = nullptr;
    TRtgIfc* RtgIfc = nullptr;
    std::unique_ptr<TRouteUnReDo> RtgUnReDo;
    QString fLastRtgFile;
    QString fLastRtgAllFile;
    std::shared_ptr<TListener::TList> fListeners;
    bool bChanged = false;
    // Graph
    bool bMany = false;
    std::vector<TRouteSourceList> fConn;    // per slot, the real connections
    std::vector<TRouteSourceList> fConnTmp; // the preview copy
    std::vector<TRouteSourceList>* pConn = &fConn;
    std::shared_ptr<TGraphUnReDo> fGraphUnReDo;
    int32_t fSkipped = 0;
    std::function<void()> fOnRefused;
};
