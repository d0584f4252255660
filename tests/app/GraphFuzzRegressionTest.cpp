// SPDX-License-Identifier: GPL-3.0-or-later
// The audio graph's routing files, port-ID files, snapshots' names and command lines that once
// broke a reader (under the fuzzer or in the field), and the fuzzer's seeds, are read again: each
// is read or refused safely, what is read writes back to what reads the same, and no snapshot's
// name leaves its folder.
#include "tests/fuzz/GraphFuzzCheck.h"
#include "tests/fuzz/Replay.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(GraphFuzzRegressions, FormerFindingsAndSeedsAreReadOrRefusedSafely) {
    struct TReader {
        const char* Kind;
        const char* (*Check)(const QByteArray&);
    } readers[] = {{"graph_routing", graph_fuzz::CheckRoutingBytes},
                   {"graph_registry", graph_fuzz::CheckRegistryBytes},
                   {"graph_snapshot", graph_fuzz::CheckSnapshotNameBytes},
                   {"graph_args", graph_fuzz::CheckArgsBytes}};
    for (const TReader& r : readers)
        ReplayFuzzInputs(QStringLiteral(TARVO_FUZZ_DIR), QLatin1String(r.Kind), r.Check);
}
