// SPDX-License-Identifier: GPL-3.0-or-later
// Exports of the 48 kHz default layout with every group open (1600 x 1600 channels): the
// routing table and the picture as PNG and PDF. Peak memory is the process's high-water mark.
// Run offscreen: QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <sys/resource.h>

#include "export/PictureExport.h"
#include "routing/RoutingTable.h"
#include "tests/matrix/MatrixFixture.h"

namespace {

// Built on the first call and kept until the process ends. The benchmarks share it and fetch it
// before their loops, so building it is not timed. A benchmark that changed its routes or
// expansion would change the input of those after it.
TMatrixRig& Rig() {
    static TMatrixRig* rig = [] {
        QFile f(QStringLiteral(TARVO_DEFAULT_LAYOUT));
        f.open(QIODevice::ReadOnly);
        auto* r = new TMatrixRig(f.readAll(), true, QStringLiteral("48000"), QSize(1800, 1200));
        // The device's default routing, as after a start.
        r->Rtr->SetRouteMode(rmSet);
        // Pairs the top-level groups by position and stops at the shorter list: 5 destinations and
        // 3 sources give 3 routes. The routes are set between the switch to rmSet and the return
        // to rmNone.
        const auto& d = r->Dest().Node()->Subs();
        const auto& s = r->Src().Node()->Subs();
        for (size_t i = 0; i < std::min(d.size(), s.size()); ++i)
            r->Rtr->SetRoute(d[i], s[i]);
        r->Rtr->SetRouteMode(rmNone);
        r->ExpandAll(r->Dest(), true);
        r->ExpandAll(r->Src(), true);
        return r;
    }();
    return *rig;
}

// Linux gives ru_maxrss in KiB, so 524288 becomes 512. The mark never falls: in a full run the
// PDF's figure also covers the table and the PNG made before it.
double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_RoutingTableCsv(benchmark::State& state) {
    TMatrixRig& rig = Rig();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = static_cast<size_t>(RoutingTableCsv(rig.Dest().Node(), rig.Src().Node(), *rig.Rtr).size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RoutingTableCsv)->Unit(benchmark::kMillisecond);

// Both picture benchmarks run through here and differ only in the file name, whose ending is all
// that tells Write the format. The grid is a separate one on the rig's headers and router; it and
// the corner are declared before the exporter, so they outlive it.
void Picture(benchmark::State& state, const char* Name) {
    TMatrixRig& rig = Rig();
    QWidget corner;
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(Name));
    TMatrix grid;
    grid.Init(rig.HdrH, rig.HdrV, rig.Rtr.get());
    const TPictureExport pic(&corner, rig.HdrH, rig.HdrV, grid);
    for (auto _ : state)
        pic.Write(file);
    state.counters["width"] = pic.Size().width();
    state.counters["height"] = pic.Size().height();
    state.counters["file_MB"] = static_cast<double>(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakMB();
    // To look at the result: TARVO_EXPORT_KEEP=<folder>.
    if (const QString keep = qEnvironmentVariable("TARVO_EXPORT_KEEP"); !keep.isEmpty()) {
        // The temporary folder is deleted on return, so the copy is made here. QFile::copy does
        // not overwrite, hence the removal of an earlier result first.
        const QString to = QDir(keep).filePath(QString::fromLatin1(Name));
        QFile::remove(to);
        QFile::copy(file, to);
    }
}

void BM_PicturePng(benchmark::State& state) {
    Picture(state, "all.png");
}
BENCHMARK(BM_PicturePng)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PicturePdf(benchmark::State& state) {
    Picture(state, "all.pdf");
}
BENCHMARK(BM_PicturePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
