// SPDX-License-Identifier: GPL-3.0-or-later
#include "qxswcomp_emu.h"

#include <QDir>

// Answers the component queries with fixed values and keeps the state in memory only;
// CreateSwCompCfg hands the object out through its base type, which the caller then owns.
QString TQxSwCompCfgEmu::FwFileName(const QString& /*PID*/) const {
    return QString();
}

// The paths are relative, so they follow the process's working folder. An unknown ID gives a null
// string.
QString TQxSwCompCfgEmu::FileNameByID(const QString& FileID) const {
    if (FileID == QLatin1String("RtgMatrixCfg"))
        return QDir(QStringLiteral(".")).filePath(QStringLiteral("QxRtgCfg.zip"));
    if (FileID == QLatin1String("RtgMatrixHlp"))
        return QDir(QStringLiteral(".")).filePath(QStringLiteral("QxRtgMatrix-EN.pdf"));
    return QString();
}

QString TQxSwCompCfgEmu::GetFwFilePath() const {
    return QString();
}

QString TQxSwCompCfgEmu::GetRootPath() const {
    return QStringLiteral("./");
}

uint32_t TQxSwCompCfgEmu::GetState() const {
    return fState;
}

void TQxSwCompCfgEmu::SetStateValue(uint32_t Value) {
    fState = Value;
}

std::unique_ptr<TQxSwCompCfgBase> CreateSwCompCfg() {
    return std::make_unique<TQxSwCompCfgEmu>();
}
