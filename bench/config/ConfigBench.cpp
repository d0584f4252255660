// SPDX-License-Identifier: GPL-3.0-or-later
// Settings store figures: loading a large document and reading every entry once, and the
// prefix test of PathExists over many sections.

#include "config/CfgHdl.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSections = 10000;
constexpr int kEntriesPerSection = 10;

// Builds sections Group0 to Group9999 with CRLF line ends. Each value is the section number times
// 31 plus the entry number, so Entry3 of Group2 holds 65. A section takes at most 185 bytes, about
// 1.85 MB in all, so the 4 MiB reserved up front are enough and the text is not moved while it
// grows.
QByteArray LargeDocument() {
    QByteArray b;
    b.reserve(4 << 20);
    for (int s = 0; s < kSections; ++s) {
        b += "[Matrix\\Destinations\\Group" + QByteArray::number(s) + "]\r\n";
        for (int e = 0; e < kEntriesPerSection; ++e)
            b += "Entry" + QByteArray::number(e) + "=" + QByteArray::number(s * 31 + e) + "\r\n";
        b += "\r\n";
    }
    return b;
}

// Only the address counts: the same pointer is given to the constructor and to each PushPath,
// ChangePath and PopPath call. The value is not read here.
const int gOwner = 0;

// Create (which loads the file) and one ReadInteger per entry through the path stack.
void BM_LoadAndReadEveryEntry(benchmark::State& state) {
    QTemporaryDir dir;
    const QString fn = dir.filePath("large.cfg");
    const QByteArray doc = LargeDocument();
    {
        // The block closes the file, which writes out what is still buffered, before the loop
        // loads it.
        QFile f(fn);
        f.open(QIODevice::WriteOnly);
        f.write(doc);
    }
    // The names are made beforehand so that formatting 10000 group names is not timed with the
    // reads.
    QStringList groups, entries;
    for (int s = 0; s < kSections; ++s)
        groups << QStringLiteral("Group%1").arg(s);
    for (int e = 0; e < kEntriesPerSection; ++e)
        entries << QStringLiteral("Entry%1").arg(e);
    for (auto _ : state) {
        // A new store for each pass makes every pass load the file again; its destruction falls
        // into the timed part too.
        TConfig cfg(fn, "Matrix\\Destinations", &gOwner, true);
        int64_t sum = 0;
        // One level is pushed for the whole walk and ChangePath moves it from group to group, so a
        // single PopPath balances it.
        cfg.PushPath(&gOwner);
        for (const QString& g : groups) {
            cfg.ChangePath(g, &gOwner);
            for (const QString& e : entries)
                sum += cfg.ReadInteger(e, 0);
        }
        cfg.PopPath(&gOwner);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["entries"] = kSections * kEntriesPerSection;
    state.counters["bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_LoadAndReadEveryEntry)->Unit(benchmark::kMillisecond);

// Linear growth: the same work at a quarter, half and full size.
void BM_LoadScaling(benchmark::State& state) {
    QByteArray b;
    const int sections = static_cast<int>(state.range(0));
    for (int s = 0; s < sections; ++s) {
        b += "[S" + QByteArray::number(s) + "]\r\n";
        for (int e = 0; e < kEntriesPerSection; ++e)
            b += "k" + QByteArray::number(e) + "=v\r\n";
    }
    for (auto _ : state) {
        TIniDocument d;
        d.LoadFromBytes(b);
        benchmark::DoNotOptimize(d.SectionCount());
    }
    state.SetComplexityN(state.range(0));
}
// Each size doubles the one before, with ten keys to a section throughout, so linear loading
// doubles the time at each step. The fit needs the section count handed to SetComplexityN.
BENCHMARK(BM_LoadScaling)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Look-ups in one very large section (a routing file holds thousands of keys in one section).
void BM_ReadLargeSection(benchmark::State& state) {
    TIniDocument d;
    QByteArray b = "[Tarvo Routing Matrix Data]\r\n";
    for (int i = 0; i < 2048; ++i)
        b += QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    d.LoadFromBytes(b);
    QStringList keys;
    for (int i = 0; i < 2048; ++i)
        keys << QString::number(i);
    const QString sec = QStringLiteral("Tarvo Routing Matrix Data");
    for (auto _ : state) {
        QString v;
        for (const QString& k : keys)
            benchmark::DoNotOptimize(d.ReadValue(sec, k, v));
    }
    // Counts look-ups, 2048 to a pass, so the rate shown is keys per second; it has to match the
    // number of keys built above.
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_ReadLargeSection);

void BM_PathExists(benchmark::State& state) {
    TConfig cfg(QString(), "Matrix", &gOwner, true);
    // The document takes full section names, while the probes below are relative to the store's
    // root Matrix.
    for (int s = 0; s < kSections; ++s)
        cfg.Document().WriteValue(QStringLiteral("Matrix\\Hdr\\%1").arg(s), "k", "v");
    // A mix of hits and misses, taken in turn, so the figure is their average. Hdr\99999 was not
    // written, yet it begins like the existing Hdr\9999; hdr\1 differs from a written section only
    // in case.
    const QStringList probes{"Hdr\\5000", "Hdr\\99999", "hdr\\1", "Nothing", "Hdr\\9999"};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cfg.PathExists(probes[i++ % probes.size()]));
}
BENCHMARK(BM_PathExists);

} // namespace
