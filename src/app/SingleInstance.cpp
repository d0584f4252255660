// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

TSingleInstance::TSingleInstance(const QString& Folder) {
    QString dir =
        Folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : Folder;
    if (dir.isEmpty()) dir = QDir::tempPath();
    fFileName = QDir(dir).filePath(QString::fromLatin1(Guid) + QStringLiteral(".lock"));
    fLock = std::make_unique<QLockFile>(fFileName);
    // Age alone must never make the lock of a running instance stale.
    fLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire() {
    if (fLock->isLocked()) return true;
    QDir().mkpath(QFileInfo(fFileName).absolutePath());
    return fLock->tryLock(0);
}

bool TSingleInstance::Held() const {
    return fLock->isLocked();
}
