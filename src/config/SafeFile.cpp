// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString ErrnoText(int Err) {
    return QString::fromLocal8Bit(std::strerror(Err));
}

// The mode a new file gets from open(): 0666 less the umask, which can only be read by setting it.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whatever a crash leaves of the rename should be on the disk too; a folder that cannot be synced
// changes nothing about the file that is in place by now.
void SyncFolder(const QString& Folder) {
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Buffers the writes and hands them to the system itself, so that the first failure keeps its
// cause (QFile reports a failed flush as "Unknown error").
class TSafeFile::TDevice : public QIODevice {
public:
    explicit TDevice(int Fd) : fFd(Fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    ~TDevice() override {
        if (fFd >= 0) ::close(fFd);
    }
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    bool isSequential() const override { return true; }
    int Errno() const { return fErrno; }
    int Fd() const { return fFd; }

    bool Drain() {
        const char* p = fBuf.constData();
        qsizetype left = fBuf.size();
        while (left > 0 && fErrno == 0) {
            const ssize_t n = ::write(fFd, p, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                SetFailed(errno);
                break;
            }
            p += n;
            left -= n;
        }
        fBuf.clear();
        return fErrno == 0;
    }
    bool Close() {
        const int fd = std::exchange(fFd, -1);
        if (::close(fd) != 0 && fErrno == 0) SetFailed(errno);
        QIODevice::close();
        return fErrno == 0;
    }
    void SetFailed(int Err) {
        fErrno = Err != 0 ? Err : EIO;
        setErrorString(ErrnoText(fErrno));
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Len) override {
        if (fErrno != 0) return -1;
        fBuf.append(Data, static_cast<qsizetype>(Len));
        if (fBuf.size() >= BufferSize && !Drain()) return -1;
        return Len;
    }

private:
    static constexpr qsizetype BufferSize = qsizetype{64} * 1024;
    int fFd;
    int fErrno = 0;
    QByteArray fBuf;
};

QString CannotCreateText(const QString& File, const QString& Why) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(File), Why);
}

TSafeFile::TSafeFile(const QString& Target, unsigned Flags) : fTarget(Target), fFlags(Flags) {
    if (fTarget.isEmpty()) throw EFCreateError(CannotCreateText(Target, QStringLiteral("No file name")));
    const QFileInfo fi(Target);
    // A link is written through to its file, as editors do, unless it is to be replaced.
    if (!(fFlags & sfReplaceLink) && fi.isSymLink()) {
        const QString real = fi.canonicalFilePath();
        if (!real.isEmpty()) fTarget = real;
    }
    const QFileInfo target(fTarget);
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) +
                      QByteArray(".XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw EFCreateError(CannotCreateText(Target, ErrnoText(errno)));
    fTmpName = QFile::decodeName(name);
    fDev = std::make_unique<TDevice>(fd);
}

TSafeFile::~TSafeFile() {
    Discard();
}

void TSafeFile::Discard() noexcept {
    if (!fDev) return;
    fDev.reset();
    ::unlink(QFile::encodeName(fTmpName).constData());
}

QIODevice& TSafeFile::Device() {
    if (!fDev) throw EFCreateError(CannotCreateText(fTarget, QStringLiteral("Already closed")));
    return *fDev;
}

bool TSafeFile::Failed() const {
    return !fDev || fDev->Errno() != 0;
}

void TSafeFile::Write(const QByteArray& Bytes) {
    if (!fDev) Fail(QStringLiteral("Already closed"));
    if (fDev->write(Bytes) != Bytes.size()) Fail(fDev->errorString());
}

void TSafeFile::Fail(const QString& Why) {
    Discard();
    throw EFCreateError(CannotCreateText(fTarget, Why));
}

void TSafeFile::Commit() {
    if (!fDev) Fail(QStringLiteral("Already closed"));
    // The buffer's last bytes meet a full disk only here.
    if (!fDev->Drain()) Fail(fDev->errorString());
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(fTarget).constData(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : NewFileMode();
    if (::fchmod(fDev->Fd(), mode) != 0) Fail(ErrnoText(errno));
    // Some file systems report a full disk only when the data is synced.
    if (!(fFlags & sfNoSync) && ::fsync(fDev->Fd()) != 0) Fail(ErrnoText(errno));
    if (!fDev->Close()) Fail(fDev->errorString());
    if (::rename(QFile::encodeName(fTmpName).constData(), QFile::encodeName(fTarget).constData()) != 0)
        Fail(ErrnoText(errno));
    fDev.reset();
    if (!(fFlags & sfNoSync)) SyncFolder(QFileInfo(fTarget).absolutePath());
}

void WriteFileAtomic(const QString& File, const QByteArray& Bytes, unsigned Flags) {
    TSafeFile f(File, Flags);
    f.Write(Bytes);
    f.Commit();
}
