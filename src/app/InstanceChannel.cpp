// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceChannel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PollMs = 10;

// A folder of the user's own that no one else may enter; a link is none.
bool PrivateFolder(const QString& Path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Written under a temporary name and renamed, so that the reader never sees half of it.
bool WritePrivate(const QString& Path, const QByteArray& Data) {
    const QByteArray tmp = QFile::encodeName(Path + QStringLiteral(".tmp"));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(fd, Data.constData() + done, static_cast<size_t>(Data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    const bool ok = ::close(fd) == 0 && done == Data.size();
    if (!ok || std::rename(tmp.constData(), QFile::encodeName(Path).constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

// The bytes of a regular file of the user's own, read without following a link.
std::optional<QByteArray> ReadPrivate(const QString& Path) {
    const int fd =
        ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_size <= TInstanceChannel::MaxRequestBytes) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly)) out = f.readAll();
    }
    ::close(fd);
    return out;
}

} // namespace

TInstanceChannel::TInstanceChannel(const QString& LockFile)
    : fFolder(LockFile + QStringLiteral(".requests")) {}

TInstanceChannel::~TInstanceChannel() = default;

bool TInstanceChannel::Listen(TAnswer Answer) {
    const QByteArray path = QFile::encodeName(fFolder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    if (!PrivateFolder(fFolder)) return false;
    fAnswer = std::move(Answer);
    // Requests left by starts before this instance are no one's any more.
    QDir dir(fFolder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(f);
    fWatcher = std::make_unique<QFileSystemWatcher>(QStringList{fFolder});
    QObject::connect(fWatcher.get(), &QFileSystemWatcher::directoryChanged, fWatcher.get(),
                     [this](const QString&) { Serve(); });
    return true;
}

void TInstanceChannel::Serve() {
    static const QRegularExpression name(QStringLiteral("^([0-9]{1,10}-[0-9]{1,10})\\.req$"));
    QDir dir(fFolder);
    for (const QString& f : dir.entryList({QStringLiteral("*.req")}, QDir::Files | QDir::System)) {
        const QRegularExpressionMatch m = name.match(f);
        const QString path = dir.filePath(f);
        const std::optional<QByteArray> bytes = m.hasMatch() ? ReadPrivate(path) : std::nullopt;
        QFile::remove(path);
        if (!bytes) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
        if (!doc.isObject()) continue;
        const QJsonObject answer = fAnswer ? fAnswer(doc.object()) : QJsonObject();
        WritePrivate(dir.filePath(m.captured(1) + QStringLiteral(".ans")),
                     QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
}

std::optional<QJsonObject> TInstanceChannel::Ask(const QJsonObject& Request, int Ms) const {
    if (!PrivateFolder(fFolder)) return std::nullopt;
    static std::atomic<int> seq{0};
    const QString base = QDir(fFolder).filePath(QStringLiteral("%1-%2").arg(::getpid()).arg(++seq));
    const QString req = base + QStringLiteral(".req"), ans = base + QStringLiteral(".ans");
    QFile::remove(ans);
    if (!WritePrivate(req, QJsonDocument(Request).toJson(QJsonDocument::Compact))) return std::nullopt;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        if (const std::optional<QByteArray> bytes = ReadPrivate(ans)) {
            QFile::remove(ans);
            const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
            return doc.isObject() ? std::optional<QJsonObject>(doc.object()) : std::nullopt;
        }
        QThread::msleep(PollMs);
    }
    QFile::remove(req);
    QFile::remove(ans);
    return std::nullopt;
}
