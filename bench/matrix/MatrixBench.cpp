// SPDX-License-Identifier: GPL-3.0-or-later
// The largest layout: 1600 destinations and 1600 sources in groups of 512, 64 and 8, all
// expanded (about 2.6 million cells). Run offscreen: QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "BigRig.h"
#include "tests/fuzz/ReaderFuzzCheck.h"

#include <sys/resource.h>

namespace {

void BM_ReInit(benchmark::State& state) {
    TMatrixRig& rig = Rig();
    for (auto _ : state)
        rig.M->ReInit(0, 0);
    state.counters["cells"] = static_cast<double>(rig.M->Dots().Rows()) * rig.M->Dots().Cols();
}
BENCHMARK(BM_ReInit)->Unit(benchmark::kMillisecond);

// The yardstick: one plain pass writing as many cells.
void BM_PlainPass(benchmark::State& state) {
    TMatrixRig& rig = Rig();
    TMatrix::TDotMatrix m;
    m.Resize(rig.M->Dots().Rows(), rig.M->Dots().Cols());
    for (auto _ : state) {
        for (int32_t a = 0; a < m.Rows(); ++a) {
            TMatrix::TDotKind* row = m[a];
            for (int32_t i = 0; i < m.Cols(); ++i)
                row[i] = static_cast<TMatrix::TDotKind>((a + i) & 3);
        }
        benchmark::DoNotOptimize(m[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);

// One pointer step of a running diagonal preview of 64 cells: the end moves one cell on.
void BM_DiagonalStep(benchmark::State& state) {
    TMatrixRig& rig = Rig();
    TMatrix& M = *rig.M;
    M.ReInit(0, 0);
    const auto& rows = M.Nodes(dimV).L;
    const auto& cols = M.Nodes(dimH).L;
    auto at = [&](size_t r, size_t c) { return M.CellRect(rows[r].get(), cols[c].get()).center(); };
    const size_t r0 = 100, c0 = 300;
    QPointF p = at(r0, c0);
    M.TrackMouse(Qt::NoModifier, float(p.x()), float(p.y()));
    M.SetRouteMode(rmSet);
    const QPointF a = at(r0 + 63, c0 + 63), b = at(r0 + 64, c0 + 64);
    M.TrackMouse(Qt::NoModifier, float(a.x()), float(a.y()));
    bool odd = false;
    for (auto _ : state) {
        const QPointF& q = odd ? a : b;
        M.TrackMouse(Qt::NoModifier, float(q.x()), float(q.y()));
        odd = !odd;
    }
    if (M.RtgVector().Dist < 63) state.SkipWithError("no diagonal preview");
    M.SetRouteMode(rmCancel);
}
BENCHMARK(BM_DiagonalStep)->Unit(benchmark::kMicrosecond);

// The keys without a reader (headless): the same steps access_bench times with one listening.
void BM_KeyMove(benchmark::State& state) {
    TMatrix& M = *Rig().M;
    M.ReInit(0, 0);
    KeyStart(M);
    bool odd = false;
    for (auto _ : state)
        KeyMoveStep(M, odd);
}
BENCHMARK(BM_KeyMove)->Unit(benchmark::kMicrosecond);

void BM_KeyRoute(benchmark::State& state) {
    TMatrix& M = *Rig().M;
    M.ReInit(0, 0);
    KeyStart(M);
    bool odd = false;
    for (auto _ : state)
        KeyRouteStep(M, odd);
}
BENCHMARK(BM_KeyRoute)->Unit(benchmark::kMicrosecond);

// Painting a visible area of 1600 x 1000 at 16-unit cells into an offscreen image.
void BM_Paint(benchmark::State& state) {
    TMatrixRig& rig = Rig();
    TMatrix& M = *rig.M;
    M.resize(1600, 1000);
    M.ReInit(-100, -100);
    QImage img(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    for (auto _ : state) {
        QPainter p(&img);
        M.EvPainting(p, QRectF(img.rect()));
    }
    if (const QByteArray out = qgetenv("TARVO_MATRIX_BENCH_SHOT"); !out.isEmpty())
        img.save(QString::fromLocal8Bit(out));
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);

} // namespace

// Opening a layout at the channel limit, the way the window does at the first start: store over
// the bytes, both headers built with their view state, router, matrix. Arg 0: one group of
// 4096 channels per edge (the largest cell table); arg 1: about 1 MB of sections, 4096 channels
// per edge under chains of nested groups (the most controls). Counters: file size, cells, and
// the peak resident memory of the process so far.
QByteArray LimitLayout(int Shape) {
    QByteArray out;
    for (const char* sec : {"Sources", "Destinations"}) {
        if (Shape == 0) {
            out += QStringLiteral("[Matrix\\%1\\0]\nChns=1-4096\nChnId=0\n").arg(QLatin1String(sec)).toUtf8();
            continue;
        }
        for (int g = 0; g < 4096; ++g) {
            QString path = QStringLiteral("Matrix\\%1\\%2").arg(QLatin1String(sec)).arg(g);
            out += QStringLiteral("[%1]\nChns=1\nChnId=%2\n").arg(path).arg(g % 1600).toUtf8();
            for (int d = 0; d < 3; ++d) {
                path += QStringLiteral("\\0");
                out += QStringLiteral("[%1]\nChns=1\n").arg(path).toUtf8();
            }
        }
    }
    return out;
}

void BM_OpenAtTheLimit(benchmark::State& state) {
    TestApp();
    const QByteArray bytes = LimitLayout(static_cast<int>(state.range(0)));
    double cells = 0;
    for (auto _ : state) {
        auto layout = reader_fuzz::StoreOver(bytes, QStringLiteral("Matrix"));
        auto view = reader_fuzz::StoreOver(QByteArray(), QStringLiteral("Matrix"));
        reader_fuzz::TLayoutRig rig(*layout, *view);
        rig.Open();
        cells = static_cast<double>(rig.M->Dots().Rows()) * rig.M->Dots().Cols();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["cells"] = cells;
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024;
}
BENCHMARK(BM_OpenAtTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
