// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to the first painted window with the shipped 48 kHz layout (every group expanded),
// next to an empty Qt main window measured in the same run, and the closing of the window
// (view file, layout file and both last-routing files written). Then the window at work with
// that layout: a zoom step to the next paint of the grid, and a keystroke in the find field.
#include "app/SearchBox.h"
#include "app/ViewAids.h"
#include "app/frm_Main.h"
#include "bench/common/BenchApp.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void ExpandAll(THdrNode* N) {
    for (THdrNode* s : N->Subs()) {
        if (auto* g = qobject_cast<TBaseHeader*>(s->Data.C)) g->SetExpanded(true);
        ExpandAll(s);
    }
}

// A fresh profile folder whose view file has every group expanded, and a start folder with the
// shipped archive.
struct TBenchEnv {
    QTemporaryDir Home, Start;
    TBenchEnv() {
        qputenv("HOME", QFile::encodeName(Home.path()));
        QFile::copy(QStringLiteral(TARVO_ARCHIVE),
                    QDir(Start.path()).filePath(QStringLiteral("QxRtgCfg.zip")));
        QDir::setCurrent(Start.path());
        TfrmMain frm;
        frm.FormCreate();
        ExpandAll(frm.HeaderH()->Node());
        ExpandAll(frm.HeaderV()->Node());
        frm.close();
    }
};

void BM_EmptyMainWindowToFirstPaint(benchmark::State& State) {
    App();
    for (auto _ : State) {
        QMainWindow w;
        w.resize(800, 600);
        ShowAndWaitForPaint(w, w);
    }
}
BENCHMARK(BM_EmptyMainWindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToFirstPaint48k(benchmark::State& State) {
    App();
    TBenchEnv env;
    for (auto _ : State) {
        TfrmMain frm;
        frm.FormCreate();
        ShowAndWaitForPaint(frm, *frm.Matrix());
        State.PauseTiming();
        frm.close();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstPaint48k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Close48k(benchmark::State& State) {
    App();
    TBenchEnv env;
    for (auto _ : State) {
        State.PauseTiming();
        auto frm = std::make_unique<TfrmMain>();
        frm->FormCreate();
        ShowAndWaitForPaint(*frm, *frm->Matrix());
        State.ResumeTiming();
        frm->close();
        State.PauseTiming();
        frm.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_Close48k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Whole processes, from the start of the process to its first paint: the empty window and the
// program, alternately in the same run.
qint64 ChildToFirstPaint(const char* Mode) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(TARVO_START_CHILD), {QString::fromLatin1(Mode)});
    while (!p.canReadLine() && p.waitForReadyRead(10000)) {
    }
    const qint64 ns = t.nsecsElapsed();
    if (!p.readLine().startsWith("painted")) throw std::runtime_error("child did not paint");
    p.waitForFinished();
    return ns;
}

void BM_ProcessToFirstPaint(benchmark::State& State) {
    App();
    TBenchEnv env;
    const char* mode = State.range(0) ? "full" : "empty";
    for (auto _ : State)
        State.SetIterationTime(static_cast<double>(ChildToFirstPaint(mode)) / 1e9);
    State.SetLabel(mode);
}
BENCHMARK(BM_ProcessToFirstPaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One zoom step (alternately in and out) until the grid has painted at the new size.
void BM_ZoomStepToPaint(benchmark::State& State) {
    App();
    TBenchEnv env;
    TfrmMain frm;
    frm.FormCreate();
    ShowAndWaitForPaint(frm, *frm.Matrix());
    int step = 0;
    for (auto _ : State) {
        WaitForPaint(*frm.Matrix(),
                     [&] { frm.ViewAids().ZoomAt(step++ % 2 ? 100 : 110, QPointF(200, 200)); });
    }
    State.SetLabel(QStringLiteral("%1 x %2 nodes")
                       .arg(frm.Matrix()->Nodes(dimH).Count())
                       .arg(frm.Matrix()->Nodes(dimV).Count())
                       .toStdString());
    frm.close();
}
BENCHMARK(BM_ZoomStepToPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

// A keystroke in the find field over both headers' labels: the search, and going to the first
// match (marking it; range 1: scrolling to it as well, the matches lying far apart).
void BM_FindKeystroke(benchmark::State& State) {
    App();
    TBenchEnv env;
    TfrmMain frm;
    frm.FormCreate();
    ShowAndWaitForPaint(frm, *frm.Matrix());
    const bool far = State.range(0) != 0;
    // Both texts find a channel of the first bank, in view; or one at each end of the sources.
    const QString texts[2] = {far ? QStringLiteral("Bank 1-64 3") : QStringLiteral("Bank 1-64 3"),
                              far ? QStringLiteral("Analogue In 3") : QStringLiteral("Bank 1-64 5")};
    int i = 0;
    for (auto _ : State)
        frm.ViewAids().FindText(texts[i++ % 2]);
    State.SetLabel(QStringLiteral("%1 matches").arg(frm.ViewAids().MatchCount()).toStdString());
    frm.close();
}
BENCHMARK(BM_FindKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
