// SPDX-License-Identifier: GPL-3.0-or-later
// A header of 1600 channels in three levels: top-level groups of 512, sub-groups of 64, groups
// of 8 channels, built from a layout store and a view store the way the main window does it.

#include "config/CfgHdl.h"
#include "headers/Headers.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The platform has to be set before the constructor, which loads the plugin; this replaces
// any value from outside.
QApplication& App() {
    static int argc = 1;
    static char name[] = "headers_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The 1600 channels fall into top-level groups of 512, 512, 512 and 64, which makes 25 blocks and
// 200 groups of 8. Chns counts from 1 and ChnId from 0: the last top-level group gets
// Chns=1537-1600 and ChnId=1536. Only the top-level sections carry a ChnId.
QByteArray Layout1600() {
    QByteArray t;
    int chn = 0;
    for (int g = 0; chn < 1600; ++g) {
        const int n0 = std::min(512, 1600 - chn);
        t += QStringLiteral("[Matrix\\Sources\\%1]\r\nName=Bank %2\r\nChns=%3-%4\r\nChnId=%5\r\n")
                 .arg(g)
                 .arg(g + 1)
                 .arg(chn + 1)
                 .arg(chn + n0)
                 .arg(chn)
                 .toUtf8();
        // Blocks are written whole, which fits because each top-level size is a multiple of 64.
        // With a total that is not, the last block would name channels beyond its group.
        for (int s = 0; s * 64 < n0; ++s) {
            const int c1 = chn + s * 64;
            t += QStringLiteral("[Matrix\\Sources\\%1\\%2]\r\nName=Block %3\r\nChns=%4-%5\r\n")
                     .arg(g)
                     .arg(s)
                     .arg(s + 1)
                     .arg(c1 + 1)
                     .arg(c1 + 64)
                     .toUtf8();
            // For the first group, block index 1 and l = 2, c1 is 64 and the line reads
            // Chns=81-88.
            for (int l = 0; l < 8; ++l)
                t += QStringLiteral("[Matrix\\Sources\\%1\\%2\\%3]\r\nChns=%4-%5\r\n")
                         .arg(g)
                         .arg(s)
                         .arg(l)
                         .arg(c1 + l * 8 + 1)
                         .arg(c1 + l * 8 + 8)
                         .toUtf8();
        }
        chn += n0;
    }
    return t;
}

// Every group expanded, so the visible sequence is all 1600 channels.
QByteArray ViewAllExpanded(const QByteArray& Layout) {
    // Takes over just the section lines, so the view store has the same 229 sections as the
    // layout. Splitting at the line feed leaves a carriage return on each line, which trimmed()
    // removes before the new line end is added.
    QByteArray v;
    for (const QByteArray& line : Layout.split('\n'))
        if (line.startsWith('[')) v += line.trimmed() + "\r\nExpanded=1\r\n";
    return v;
}

// Holds the two files and the stores opened on them. Dir is declared first and so destroyed last,
// after the stores that were opened on its files. Both files are written and closed before
// CreateRO is called. The stores' owner is this object, so path levels on them are opened with its
// address.
struct TStores {
    QTemporaryDir Dir;
    std::unique_ptr<TConfig> LayoutCfg, ViewCfg;
    TStores() {
        const QByteArray layout = Layout1600();
        Write(QStringLiteral("l.cfg"), layout);
        Write(QStringLiteral("v.cfg"), ViewAllExpanded(layout));
        LayoutCfg = TConfig::CreateRO(Dir.filePath(QStringLiteral("l.cfg")), QStringLiteral("Matrix"), this);
        ViewCfg = TConfig::CreateRO(Dir.filePath(QStringLiteral("v.cfg")), QStringLiteral("Matrix"), this);
    }
    void Write(const QString& Name, const QByteArray& Text) {
        QFile f(Dir.filePath(Name));
        if (f.open(QIODevice::WriteOnly)) f.write(Text);
    }
};

// The files are written on the first call; BM_BuildHeader1600 makes that call ahead of its loop to
// keep it out of the timing.
TStores& Stores() {
    static TStores s;
    return s;
}

// Init builds the header from the layout, then Load applies the expanded state from the view
// store. Each runs under a Sources level that lives only for its block, below the store's root
// Matrix. The scroll area owns the header, so Hdr is valid only as long as the returned box.
std::unique_ptr<QScrollArea> BuildHeader(CLayouter L, TBaseHeader*& Hdr) {
    TStores& s = Stores();
    auto box = std::make_unique<QScrollArea>();
    Hdr = new TBaseHeader(box.get(), L, box.get());
    box->setWidget(Hdr);
    {
        TCfgPathLevel lv(*s.LayoutCfg, &s, QStringLiteral("Sources"));
        Hdr->Init(*s.LayoutCfg);
    }
    Hdr->SetOnSizeChanged([](QObject*) {});
    {
        TCfgPathLevel lv(*s.ViewCfg, &s, QStringLiteral("Sources"));
        Hdr->Load(*s.ViewCfg, true);
    }
    return box;
}

void BM_BuildHeader1600(benchmark::State& state) {
    App();
    Stores();
    // Argument 0 builds the horizontal header, 1 the vertical one.
    const CLayouter L = state.range(0) ? TVerticalLayout::Instance() : THorizontalLayout::Instance();
    for (auto _ : state) {
        TBaseHeader* hdr = nullptr;
        auto box = BuildHeader(L, hdr);
        benchmark::DoNotOptimize(hdr);
        state.PauseTiming();
        // Deletes the header with its scroll area, outside the timing.
        box.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildHeader1600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument 0 times collapsing the first group of 512 channels, 1 times expanding it. The opposite
// step runs with the clock stopped, so each pass starts and ends with the group expanded, as the
// view store left it.
void BM_CollapseExpand512(benchmark::State& state) {
    App();
    TBaseHeader* hdr = nullptr;
    auto box = BuildHeader(THorizontalLayout::Instance(), hdr);
    box->resize(1200, 120);
    box->show();
    // Handles the events of the first showing before the loop. The loop itself processes none, so
    // repaints posted by SetExpanded are not part of the figure.
    QApplication::processEvents();
    auto* grp = qobject_cast<TSubHeader*>(hdr->Node()->FirstSub()->Data.C);
    const bool collapse = state.range(0) == 0;
    for (auto _ : state) {
        if (!collapse) {
            state.PauseTiming();
            grp->SetExpanded(false);
            state.ResumeTiming();
        }
        grp->SetExpanded(!collapse);
        if (collapse) {
            state.PauseTiming();
            grp->SetExpanded(true);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CollapseExpand512)->ArgName("expand")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_NodePosOfVisibleSequence(benchmark::State& state) {
    App();
    TBaseHeader* hdr = nullptr;
    auto box = BuildHeader(THorizontalLayout::Instance(), hdr);
    int n = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter gives the nodes of one walk; the time divided by it
        // is the cost per node.
        n = 0;
        float sum = 0;
        for (const THdrNode* v = hdr->Node()->FirstVisible(); v; v = v->NextVisible()) {
            sum += hdr->GetNodePos(v, axGroups) + hdr->GetNodeSize(v, axGroups);
            ++n;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["nodes"] = n;
}
BENCHMARK(BM_NodePosOfVisibleSequence)->Unit(benchmark::kMicrosecond);

} // namespace
