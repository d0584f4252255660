// SPDX-License-Identifier: GPL-3.0-or-later
// The router on the largest layout: 2048 destination slots in groups of 512, 64 and 8 with one
// node per channel, and 1600 sources grouped the same way.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "device/RtgIfc_emu.h"
#include "headers/HeaderGlob.h"
#include "routing/Router.h"

namespace {

// Times the router's start-up from two routing files, the setting and the undoing of a 512-channel
// route, and route queries over a fully expanded tree. TBigTree supplies the channel trees and
// StartDevice an emulated device; both are created ahead of the router that gets pointers to them,
// so they outlive it. The set and undo benchmarks make both calls in each pass and pause the timer
// around the half that is not measured.
struct TState : ITreeNodeState {
    bool GetExpanded() const override { return true; }
};

class TBigTree {
public:
    // Channel IDs run from FirstId; past 1599 they start over, as a layout of 2048 destinations
    // must reuse IDs.
    TBigTree(int NumChn, int FirstId) : fRoot(Make(nullptr, true)) {
        // The last top group may be short: 1600 channels give three groups of 512 and one of 64.
        for (int top = 0; top < NumChn; top += 512)
            Build(fRoot, top, std::min(512, NumChn - top), 512, FirstId);
    }
    THdrNode* FirstTop() const { return fRoot->FirstSub(); }
    THdrNode* Root() const { return fRoot; }

private:
    // Adds one node for num channels from first, then recurses into its parts. size is the nominal
    // group size that picks the level, while num is the real count, so a short group still gets
    // all levels: num 64 at size 512 holds one group of 64, which holds eight of 8.
    void Build(THdrNode* parent, int first, int num, int size, int firstId) {
        THdrNode* n = Make(parent, size > 1);
        TChnInfo& c = n->Data.Chn;
        c.UsrNr = static_cast<int16_t>(first + 1);
        c.ChnId = static_cast<int16_t>((firstId + first) % NumChnIds);
        c.NumChn = static_cast<uint16_t>(num);
        c.IntNr = static_cast<int16_t>(first);
        if (size == 1) return;
        const int sub = size == 512 ? 64 : size == 64 ? 8 : 1;
        for (int i = first; i < first + num; i += sub)
            Build(n, i, std::min(sub, first + num - i), sub, firstId);
    }
    // fNodes owns each node and the tree links are raw pointers. Groups share the one fState,
    // which reports them expanded; single channels get no state.
    THdrNode* Make(THdrNode* parent, bool bGroup) {
        fNodes.push_back(std::make_unique<THdrNode>(bGroup ? &fState : nullptr));
        if (parent) parent->Add(fNodes.back().get());
        return fNodes.back().get();
    }

    TState fState;
    std::vector<std::unique_ptr<THdrNode>> fNodes;
    // Must stay below fState and fNodes: its initialiser calls Make, which uses both, and members
    // are initialised in declaration order.
    THdrNode* fRoot;
};

std::unique_ptr<TRtgIfc> StartDevice() {
    auto ifc = std::make_unique<TRtgIfcEmu>(QStringLiteral("Tarvo"), 0);
    ifc->Init({}, {}, {});
    return ifc;
}

void WriteRtg(const QString& path, int first, int count, int step) {
    QByteArray text = "[Tarvo Routing Matrix Data]\r\n";
    // 7 and 1600 share no factor, so the 1600 destinations get distinct sources; destination 300
    // gets 2100 % 1600 = 500. Both files agree on the destinations they share.
    for (int i = first; i < first + count; i += step)
        text += QByteArray::number(i) + "=" + QByteArray::number((i * 7) % 1600) + "\r\n";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text + "\r\n");
}

void BM_InitWithWorkingFiles(benchmark::State& state) {
    const TBigTree dst(2048, 0);
    QTemporaryDir dir;
    const QString last = dir.filePath(QStringLiteral("matrix_lrtg~.rtg"));
    const QString all = dir.filePath(QStringLiteral("matrix_lrtg_all~.rtg"));
    WriteRtg(last, 0, 1600, 2); // every other destination listed: the rest asks the second file
    WriteRtg(all, 0, 1600, 1);
    for (auto _ : state) {
        state.PauseTiming();
        // A new device and router for each pass, so that no pass starts from routes an earlier one
        // left behind.
        auto ifc = StartDevice();
        auto router = std::make_unique<TRouter>();
        router->SetLastRoutingFiles(last, all);
        uint16_t cfg = 0, hw = 0;
        state.ResumeTiming();
        router->Init(ifc.get(), dst.FirstTop(), cfg, hw);
        benchmark::DoNotOptimize(router->RtgSlots().data());
    }
}
BENCHMARK(BM_InitWithWorkingFiles)->Unit(benchmark::kMillisecond);

struct TBigSetup {
    TBigTree dst{2048, 0};
    TBigTree src{1600, 0};
    std::unique_ptr<TRtgIfc> ifc = StartDevice();
    // Declared after the trees and the device, so it is destroyed before them.
    TRouter router;
    TBigSetup() {
        uint16_t cfg = 0, hw = 0;
        router.Init(ifc.get(), dst.FirstTop(), cfg, hw);
        router.SetRouteMode(rmSet);
    }
    const THdrNode* DestGroup() const { return dst.FirstTop()->Next(); } // slots 512-1023
    // The third top group, sources 1024-1535. The fourth holds just 64 channels and would not
    // match the 512 destinations.
    const THdrNode* SrcGroup() const { return src.FirstTop()->Next()->Next(); }
};

// One committed route between two 512-channel groups: 512 device writes and undo items.
void BM_SetRoute512Committed(benchmark::State& state) {
    TBigSetup s;
    for (auto _ : state) {
        s.router.NewRouteAction();
        s.router.SetRoute(s.DestGroup(), s.SrcGroup());
        state.PauseTiming();
        s.router.UndoRouteAction(); // keeps the list short and the next set a real change
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetRoute512Committed)->Unit(benchmark::kMillisecond);

void BM_UndoRoute512(benchmark::State& state) {
    TBigSetup s;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs an action of its own, since the timed undo takes it back.
        s.router.NewRouteAction();
        s.router.SetRoute(s.DestGroup(), s.SrcGroup());
        state.ResumeTiming();
        s.router.UndoRouteAction();
    }
}
BENCHMARK(BM_UndoRoute512)->Unit(benchmark::kMillisecond);

// Route kind and source list of every visible node of the fully expanded destination tree.
void BM_KindsOfAllVisibleNodes(benchmark::State& state) {
    TBigSetup s;
    s.router.NewRouteAction();
    s.router.SetRoute(s.DestGroup(), s.SrcGroup());
    for (auto _ : state) {
        int n = 0;
        for (const THdrNode* v = s.dst.Root()->FirstVisible(); v; v = v->NextVisible(), ++n) {
            const TChnInfo& c = v->Data.Chn;
            TRouteKind rk = rkNoSrc;
            // NumChn is 1 for a single channel and up to 512 for a top group, so a query spans the
            // node's whole range.
            benchmark::DoNotOptimize(s.router.GetRouteKind(c, c.NumChn));
            benchmark::DoNotOptimize(s.router.GetRoute(c, c.NumChn, rk));
        }
        state.counters["nodes"] = n;
    }
}
BENCHMARK(BM_KindsOfAllVisibleNodes)->Unit(benchmark::kMillisecond);

} // namespace
