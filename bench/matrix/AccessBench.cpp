// SPDX-License-Identifier: GPL-3.0-or-later
// The grid with a screen reader attached: Qt's accessibility active on a private X server and
// accessibility bus (the suite's session), the largest layout fully expanded (1600 x 1600).
// What a reader asks of the table and its cells, and the keys' steps while it listens; the
// same steps without a reader are in matrix_bench (BM_KeyMove, BM_KeyRoute).

#include <benchmark/benchmark.h>

#include "BigRig.h"
#include "matrix/MatrixAccessible.h"
#include "tests/a11y/AtSpiSession.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

QAccessibleInterface* Grid() {
    return QAccessible::queryAccessibleInterface(Rig().M);
}

// Building the grid's interface afresh, as for a reader that comes to it the first time, and
// reading its size: no cell is made for it.
void BM_TableBuild(benchmark::State& state) {
    TMatrix& M = *Rig().M;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(Grid()));
        state.ResumeTiming();
        QAccessibleTableInterface* t = Grid()->tableInterface();
        rows = t->rowCount() + t->columnCount();
    }
    state.counters["rows+cols"] = rows;
    state.counters["cell_interfaces"] = TMatrixAccess::CellInterfaces(M);
}
BENCHMARK(BM_TableBuild)->Unit(benchmark::kMicrosecond);

// A reader's question about one cell it has not asked about before: the cell, its name and
// its state. The cells asked for are spread over the whole grid.
void BM_CellQueryNew(benchmark::State& state) {
    QAccessibleTableInterface* t = Grid()->tableInterface();
    const int rows = t->rowCount(), cols = t->columnCount();
    uint32_t k = 0;
    for (auto _ : state) {
        k = k * 1664525u + 1013904223u;
        QAccessibleInterface* c = t->cellAt(static_cast<int>(k % rows), static_cast<int>((k / rows) % cols));
        benchmark::DoNotOptimize(c->text(QAccessible::Name));
        benchmark::DoNotOptimize(c->state());
    }
    state.counters["cell_interfaces"] = TMatrixAccess::CellInterfaces(*Rig().M);
}
BENCHMARK(BM_CellQueryNew)->Unit(benchmark::kMicrosecond);

// The same question about a cell asked about before.
void BM_CellQueryAgain(benchmark::State& state) {
    QAccessibleTableInterface* t = Grid()->tableInterface();
    const int r = t->rowCount() / 2, c = t->columnCount() / 2;
    for (auto _ : state) {
        QAccessibleInterface* cell = t->cellAt(r, c);
        benchmark::DoNotOptimize(cell->text(QAccessible::Name));
        benchmark::DoNotOptimize(cell->state());
    }
}
BENCHMARK(BM_CellQueryAgain)->Unit(benchmark::kMicrosecond);

// The keys while the reader listens: every step tells it about the focused cell.
void BM_KeyMoveWithReader(benchmark::State& state) {
    TMatrix& M = *Rig().M;
    M.ReInit(0, 0);
    KeyStart(M);
    bool odd = false;
    for (auto _ : state)
        KeyMoveStep(M, odd);
}
BENCHMARK(BM_KeyMoveWithReader)->Unit(benchmark::kMicrosecond);

void BM_KeyRouteWithReader(benchmark::State& state) {
    TMatrix& M = *Rig().M;
    M.ReInit(0, 0);
    KeyStart(M);
    bool odd = false;
    for (auto _ : state)
        KeyRouteStep(M, odd);
}
BENCHMARK(BM_KeyRouteWithReader)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<TAtSpiSession> session;
    try {
        session = std::make_unique<TAtSpiSession>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "No accessibility session: %s\n", e.what());
        return 1;
    }
    TestApp();
    QElapsedTimer t;
    t.start();
    while (!QAccessible::isActive() && t.elapsed() < 15000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (!QAccessible::isActive()) {
        std::fprintf(stderr, "Qt's accessibility did not become active\n");
        return 1;
    }
    // The grid has the keyboard, as when a reader user routes.
    TMatrixRig& rig = Rig();
    rig.Window.show();
    rig.Window.activateWindow();
    rig.M->setFocus();
    QElapsedTimer f;
    f.start();
    while (!rig.M->hasFocus() && f.elapsed() < 5000)
        QCoreApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete QApplication::instance();
    session.reset();
    return 0;
}
