// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers shared by the configuration store tests.

#include "config/CfgHdl.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void WriteFileBytes(const QString& fn, const QByteArray& b) {
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(b), b.size());
}

inline QByteArray ReadFileBytes(const QString& fn) {
    QFile f(fn);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Every test of floats runs with a known separator and restores the system's afterwards.
class TDecimalSeparator {
public:
    explicit TDecimalSeparator(QChar c) { TConfig::SetDecimalSeparator(c); }
    ~TDecimalSeparator() { TConfig::SetDecimalSeparator(QChar()); }
};

class CfgFileTest : public ::testing::Test {
protected:
    QString Fln(const QString& name = QStringLiteral("test.cfg")) const { return fDir.filePath(name); }
    QTemporaryDir fDir;
};
