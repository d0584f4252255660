// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One instance per user: a lock file named after the program's GUID in the user's runtime folder.

#include <QLockFile>
#include <QString>
#include <memory>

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
    QString FileName() const { return fFileName; }

private:
    QString fFileName;
    std::unique_ptr<QLockFile> fLock;
};
