// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/CfgFuzzCheck.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Inputs that once broke the settings document under the fuzzer.
TEST(FuzzRegressions, FormerFindingsLoadSafely) {
    const QDir dir(QStringLiteral(TARVO_FUZZ_REGRESSIONS));
    const QStringList files = dir.entryList(QDir::Files);
    // An empty directory would let the loop pass without checking a single input, so it has to
    // fail here.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.toStdString();
        // Returns null if the input passes, otherwise a text that goes into the failure message.
        const char* broken = cfg_fuzz::CheckSettingsBytes(file.readAll());
        EXPECT_EQ(broken, nullptr) << f.toStdString() << ": " << (broken ? broken : "");
    }
}
