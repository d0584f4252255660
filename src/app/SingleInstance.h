// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One instance per user: a lock file named after the program's GUID in the user's runtime folder.

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QFileSystemWatcher;

class TSingleInstance {
public:
    static constexpr const char* Guid = "7C41D0B3-2E95-4F1A-9B6C-E83A51F0D247";

    // Folder empty: QStandardPaths::RuntimeLocation.
    explicit TSingleInstance(const QString& Folder = QString());
    ~TSingleInstance();

    // True when this process now holds the lock. A lock left by a process that no longer
    // runs is taken over; one held by a running instance is not, however old it is.
    bool Acquire();
    bool Held() const;
    // Another process that runs holds the lock (without trying to take it).
    bool HeldElsewhere() const;
    QString FileName() const { return fFileName; }

    // A later start that finds the lock held calls on the running instance (Wake), which then
    // runs OnWake: its window comes to the front before the later start ends. Listen only
    // while holding the lock.
    void Listen(std::function<void()> OnWake);
    void Wake() const;
    QString WakeFileName() const { return fFileName + QStringLiteral(".wake"); }

private:
    QString fFileName;
    std::unique_ptr<QLockFile> fLock;
    std::unique_ptr<QFileSystemWatcher> fWatcher;
};
