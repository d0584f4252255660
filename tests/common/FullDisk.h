// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ways a test meets a full disk: a file size limit in a child process (no privileges
// needed), and a small tmpfs of its own that is then filled up (needs the right to mount).

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct TLimitedRun {
    bool bExited = false; // the child ended by itself (no crash)
    bool bThrew = false;  // Fn raised
    QString Message;      // what it raised
};

// Runs Fn in a child process whose files may grow to Limit bytes at most. The child ignores
// SIGXFSZ, so that a write past the limit fails with EFBIG as a full disk fails with ENOSPC.
inline TLimitedRun RunUnderFileSizeLimit(rlim_t Limit, const std::function<void()>& Fn) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = Limit;
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(3);
        int rc = 0;
        QByteArray msg;
        try {
            Fn();
        } catch (const std::exception& E) {
            rc = 1;
            msg = E.what();
        }
        // A pipe knows no file size limit.
        for (qsizetype done = 0; done < msg.size();) {
            const ssize_t n = ::write(fds[1], msg.constData() + done, static_cast<size_t>(msg.size() - done));
            if (n <= 0) break;
            done += n;
        }
        ::_exit(rc);
    }
    ::close(fds[1]);
    TLimitedRun r;
    QByteArray msg;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        msg.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    r.bExited = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    r.bThrew = r.bExited && WEXITSTATUS(status) == 1;
    r.Message = QString::fromUtf8(msg);
    return r;
}

// Every name in Folder, hidden ones too: a temporary file left behind must show.
inline QStringList AllFiles(const QString& Folder) {
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A tmpfs of Size bytes mounted for the life of the object on At (made if missing), or on a
// private folder.
class TSmallDisk {
public:
    explicit TSmallDisk(qint64 Size, const QString& At = QString()) : fPath(At.isEmpty() ? fDir.path() : At) {
        if (!QDir().mkpath(fPath)) {
            fWhy = QStringLiteral("no folder to mount on");
            return;
        }
        const QByteArray opts = "size=" + QByteArray::number(Size) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(fPath).constData(), "tmpfs", 0, opts.constData()) != 0)
            fWhy = QStringLiteral("mounting a tmpfs was refused (%1): the full-disk checks need root")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            bMounted = true;
    }
    ~TSmallDisk() {
        if (bMounted) ::umount2(QFile::encodeName(fPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return bMounted; }
    const QString& Why() const { return fWhy; }
    const QString& Path() const { return fPath; }

    // Takes every free byte into a file of its own; true when the disk then reports it is full.
    bool Fill() const {
        QFile f(QDir(fPath).filePath(QStringLiteral(".filler")));
        if (!f.open(QIODevice::Append | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, '\0');
        while (f.write(block) == block.size()) {
        }
        // Whatever a smaller piece still finds.
        while (f.write(block.constData(), 1) == 1) {
        }
        return f.error() != QFileDevice::NoError;
    }

private:
    QTemporaryDir fDir;
    QString fPath;
    bool bMounted = false;
    QString fWhy;
};
