// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceChannel.h"

#include "config/SafeFile.h"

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

// Through the one checked way of writing: under a temporary name and renamed (the reader never
// sees half of it), never through a link; the folder alone lets no one else read it.
bool WritePrivate(const QString& Path, const QByteArray& Data) {
    try {
        WriteFileAtomic(Path, Data, sfNoSync);
        return true;
    } catch (const Exception&) {
        return false;
    }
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
