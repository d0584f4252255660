// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replays the fuzzers' seeds and the inputs that once broke a reader, for the regression tests.

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// Every file of regressions/<Kind> and seeds/<Kind>_fuzz below Root goes through Check, which
// names the invariant an input broke (null: none); at least one file must be there.
inline void ReplayFuzzInputs(const QString& Root, const QString& Kind,
                             const char* (*Check)(const QByteArray&)) {
    int files = 0;
    for (const QString& sub : {Root + QStringLiteral("/regressions/") + Kind,
                               Root + QStringLiteral("/seeds/") + Kind + QStringLiteral("_fuzz")}) {
        const QDir dir(sub);
        for (const QString& f : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(dir.filePath(f).toStdString());
            QFile file(dir.filePath(f));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_FALSE(bytes.isEmpty());
            const char* broken = Check(bytes);
            EXPECT_EQ(broken, nullptr) << broken;
            ++files;
        }
    }
    EXPECT_GT(files, 0) << Kind.toStdString();
}
