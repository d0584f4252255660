// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer targets for the audio graph's readers (see GraphFuzzCheck.h); GRAPH_KIND_<kind>
// picks the reader.

#include "GraphFuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Hands the fuzzer's raw bytes to the one check chosen at compile time, with routing as the
// fallback when no other kind is defined. A check returns nullptr or the text of the broken rule,
// which is printed before the abort that libFuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
#if defined(GRAPH_KIND_registry)
    const char* broken = graph_fuzz::CheckRegistryBytes(bytes);
#elif defined(GRAPH_KIND_snapshot)
    const char* broken = graph_fuzz::CheckSnapshotNameBytes(bytes);
#elif defined(GRAPH_KIND_args)
    const char* broken = graph_fuzz::CheckArgsBytes(bytes);
#else
    const char* broken = graph_fuzz::CheckRoutingBytes(bytes);
#endif
    if (broken) {
        fprintf(stderr, "invariant broken: %s\n", broken);
        std::abort();
    }
    return 0;
}
