// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way this program writes a file: into a temporary beside the target, every write
// checked, flushed and synced to the disk, then renamed over the target. A failure at any step
// leaves the old file byte for byte and no temporary behind.
//
// QSaveFile alone is not enough: its commit() reports success when the bytes still in its buffer
// cannot reach the disk, and then renames the cut file over the target.

#include "SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

// A file that cannot be created or written; the old file is left as it was.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Several writes that failed, each message naming its file.
class EFCreateErrors : public EFCreateError {
public:
    explicit EFCreateErrors(const QStringList& Messages)
        : EFCreateError(Messages.join(QLatin1Char(' '))), fMessages(Messages) {}
    const QStringList& Messages() const { return fMessages; }

private:
    QStringList fMessages;
};

enum TSafeFileFlag : unsigned {
    // No wait for the disk: for files that the next start writes anew anyway.
    sfNoSync = 1,
    // A symbolic link at the target is replaced, not written through.
    sfReplaceLink = 2
};

class TSafeFile {
public:
    // Opens the temporary; EFCreateError naming Target when that fails.
    explicit TSafeFile(const QString& Target, unsigned Flags = 0);
    // Without Commit() the temporary goes and the target stays as it was.
    ~TSafeFile();
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // For writers that stream: what they write is checked by Failed() and Commit().
    QIODevice& Device();
    // EFCreateError at the first write that fails.
    void Write(const QByteArray& Bytes);
    // A write failed already: the rest need not be made.
    bool Failed() const;
    // Flushes, syncs and renames over the target; EFCreateError naming the target (and no
    // temporary left) when any of it fails.
    void Commit();
    const QString& Target() const { return fTarget; }

private:
    class TDevice;
    [[noreturn]] void Fail(const QString& Why);
    void Discard() noexcept;

    QString fTarget;
    unsigned fFlags;
    QString fTmpName;
    std::unique_ptr<TDevice> fDev; // null once committed or failed
};

// Replaces File with Bytes through TSafeFile.
void WriteFileAtomic(const QString& File, const QByteArray& Bytes, unsigned Flags = 0);

// The text of every write failure: "Cannot create file "<file>". <why>".
QString CannotCreateText(const QString& File, const QString& Why);
