// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>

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

bool TSingleInstance::HeldElsewhere() const {
    if (Held()) return false;
    qint64 pid = 0;
    QString host, app;
    if (!fLock->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The wake file is written in place, never replaced, so that the running instance's watch on it
// holds; each later start leaves a new stamp in it.
void TSingleInstance::Listen(std::function<void()> OnWake) {
    if (!Held()) return;
    QFile f(WakeFileName());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.close();
    fWatcher = std::make_unique<QFileSystemWatcher>(QStringList{WakeFileName()});
    QObject::connect(fWatcher.get(), &QFileSystemWatcher::fileChanged, fWatcher.get(),
                     [this, OnWake = std::move(OnWake)](const QString& Path) {
                         // A file that went away and came back must be watched again.
                         if (!fWatcher->files().contains(Path) && QFile::exists(Path))
                             fWatcher->addPath(Path);
                         if (OnWake) OnWake();
                     });
}

void TSingleInstance::Wake() const {
    QFile f(WakeFileName());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) return;
    f.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
}
