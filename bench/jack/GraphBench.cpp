// SPDX-License-Identifier: GPL-3.0-or-later
// The audio-graph device against a private dummy server: opening a graph of 64 clients with
// 1600 ports to the first painted matrix, a 64-route diagonal until the server has reported
// every connection, and a connection made by another program until the matrix shows it.
#include "app/Program.h"
#include "app/frm_Main.h"
#include "bench/common/BenchApp.h"
#include "device/RtgIfc_jack.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"
#include "tests/jack/JackTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A profile folder, the shipped archive, a server with 64 clients of 25 ports each (13 outputs,
// 12 inputs: 1600 ports in all) and one more client to act as "another program".
struct TGraphEnv {
    QTemporaryDir Home, Start;
    std::unique_ptr<TJackServer> Srv;
    std::vector<std::unique_ptr<TJackClient>> Clients;
    std::unique_ptr<TJackClient> Other;
    TGraphEnv() {
        qputenv("HOME", QFile::encodeName(Home.path()));
        QFile::copy(QStringLiteral(TARVO_ARCHIVE),
                    QDir(Start.path()).filePath(QStringLiteral("QxRtgCfg.zip")));
        QDir::setCurrent(Start.path());
        Srv = std::make_unique<TJackServer>(48000);
        for (int c = 0; c < 64; ++c)
            Clients.push_back(std::make_unique<TJackClient>(Srv->Name(), QStringLiteral("app%1").arg(c),
                                                            Numbered(QStringLiteral("out_"), 13),
                                                            Numbered(QStringLiteral("in_"), 12)));
        Other = std::make_unique<TJackClient>(Srv->Name(), QStringLiteral("zz_other"), QStringList(),
                                              QStringList(), true);
        TProgram::SetArguments({QStringLiteral("jack_bench"), QStringLiteral("1: Tarvo"),
                                QStringLiteral("/Jack:") + Srv->Name()});
    }
    ~TGraphEnv() {
        TProgram::SetArguments({});
        Clients.clear();
        Other.reset();
    }
};

THdrNode* Port(const TBaseHeader& Hdr, int16_t Id) {
    std::function<THdrNode*(THdrNode*)> walk = [&](THdrNode* n) -> THdrNode* {
        for (THdrNode* s : n->Subs()) {
            if (s->Subs().empty()) continue;
            if (s->Data.Chn.NumChn == 1 && s->Data.Chn.ChnId == Id) return s;
            if (THdrNode* f = walk(s)) return f;
        }
        return nullptr;
    };
    return walk(Hdr.Node());
}

struct TOpenWindow {
    std::unique_ptr<TfrmMain> W;
    TOpenWindow() {
        W = std::make_unique<TfrmMain>();
        W->FormCreate();
        ShowAndWaitForPaint(*W, *W->Matrix());
    }
    TRtgIfcJack& Ifc() const { return *static_cast<TRtgIfcJack*>(W->RoutingInterface()); }
    TBaseHeader& Dest() const {
        return W->SectionHorizontal() == TfrmMain::SecDestinations ? *W->HeaderH() : *W->HeaderV();
    }
    TBaseHeader& Src() const {
        return W->SectionHorizontal() == TfrmMain::SecSources ? *W->HeaderH() : *W->HeaderV();
    }
};

void BM_OpenGraphToFirstPaint(benchmark::State& State) {
    App();
    TGraphEnv env;
    for (auto _ : State) {
        TOpenWindow w;
        State.PauseTiming();
        w.W->close();
        w.W.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_OpenGraphToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DiagonalCommit64(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    TRouter& r = *w.W->Router();
    // out_1 of app0..app63 onto in_1 of app63..app0: 64 ports on either side.
    std::vector<std::pair<THdrNode*, THdrNode*>> line;
    for (int c = 0; c < 64; ++c)
        line.emplace_back(Port(w.Dest(), w.Ifc().DestId(QStringLiteral("app%1:in_1").arg(63 - c))),
                          Port(w.Src(), w.Ifc().SourceId(QStringLiteral("app%1:out_1").arg(c))));
    for (auto _ : State) {
        const int before = env.Other->Reports;
        r.NewRouteAction();
        r.SetRouteMode(rmSet);
        for (const auto& [d, s] : line)
            r.SetRoute(d, s);
        r.SetRouteMode(rmNone);
        while (env.Other->Reports < before + 64) {
        }
        State.PauseTiming();
        r.UndoRouteAction();
        Spin([&] { return env.Other->Reports >= before + 128; });
        State.ResumeTiming();
    }
}
BENCHMARK(BM_DiagonalCommit64)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OutsideChangeShown(benchmark::State& State) {
    App();
    TGraphEnv env;
    TOpenWindow w;
    const QString src = QStringLiteral("app5:out_3"), dst = QStringLiteral("app40:in_7");
    const int16_t srcId = w.Ifc().SourceId(src);
    const int slot = Port(w.Dest(), w.Ifc().DestId(dst))->Data.Chn.IntNr;
    TRouter& r = *w.W->Router();
    for (auto _ : State) {
        env.Other->Connect(src, dst);
        Spin([&] { return r.GetRoute(static_cast<int16_t>(slot)) == srcId; });
        State.PauseTiming();
        env.Other->Disconnect(src, dst);
        Spin([&] { return r.GetRoute(static_cast<int16_t>(slot)) != srcId; });
        State.ResumeTiming();
    }
}
BENCHMARK(BM_OutsideChangeShown)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
