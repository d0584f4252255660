// SPDX-License-Identifier: GPL-3.0-or-later
// The audio graph's routing files, port-ID files, snapshots' names and command lines that once
// broke a reader (under the fuzzer or in the field), and the fuzzer's seeds, are read again: each
// is read or refused safely, what is read writes back to what reads the same, and no snapshot's
// name leaves its folder.
#include "tests/fuzz/GraphFuzzCheck.h"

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
    const QString root = QStringLiteral(TARVO_FUZZ_DIR);
    for (const TReader& r : readers) {
        const QString kind = QLatin1String(r.Kind);
        int files = 0;
        for (const QString& sub : {root + QStringLiteral("/regressions/") + kind,
                                   root + QStringLiteral("/seeds/") + kind + QStringLiteral("_fuzz")}) {
            const QDir dir(sub);
            for (const QString& f : dir.entryList(QDir::Files)) {
                SCOPED_TRACE(dir.filePath(f).toStdString());
                QFile file(dir.filePath(f));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const char* broken = r.Check(file.readAll());
                EXPECT_EQ(broken, nullptr) << broken;
                ++files;
            }
        }
        EXPECT_GT(files, 0) << r.Kind;
    }
}
