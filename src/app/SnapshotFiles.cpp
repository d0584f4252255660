// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnapshotFiles.h"

#include <QDir>
#include <algorithm>

namespace SnapshotFiles {

namespace {

// Turns a snapshot's name into its file's path and the folder's files back into names, with
// Refusal as the one test of a name in both directions. FileOf therefore accepts every name that
// Names lists. Nothing here creates the folder or writes to it.
const QString FolderName = QStringLiteral("snapshots");
const QString Suffix = QStringLiteral(".rtg");
// Most file systems end a name at 255 bytes.
constexpr qsizetype MaxFileNameBytes = 255;

} // namespace

QString Folder(const QString& UserPath) {
    return QDir(UserPath).filePath(FolderName);
}

QString Refusal(const QString& Name) {
    // Trimmed for this test alone: spaces around other text stay part of the name.
    if (Name.trimmed().isEmpty()) return QStringLiteral("A snapshot needs a name.");
    if (Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')))
        return QStringLiteral("A snapshot's name cannot hold \"/\" or \"\\\".");
    if (std::ranges::any_of(Name, [](QChar C) { return C.category() == QChar::Other_Control; }))
        return QStringLiteral("A snapshot's name cannot hold control characters.");
    if (Name.startsWith(QLatin1Char('.')))
        return QStringLiteral("A snapshot's name cannot begin with a dot.");
    // Counts code points, so a character that takes two QChars counts once.
    if (Name.toUcs4().size() > MaxNameLength)
        return QStringLiteral("A snapshot's name has at most %1 characters.").arg(MaxNameLength);
    // Needed besides the limit above: 100 characters of three bytes make 300, which with the 4 of
    // the suffix exceeds 255.
    if (Name.toUtf8().size() + Suffix.size() > MaxFileNameBytes)
        return QStringLiteral("A snapshot's name is too long for a file name.");
    return QString();
}

QString FileOf(const QString& UserPath, const QString& Name) {
    if (!Refusal(Name).isEmpty()) return QString();
    // Joined by hand: to QDir a name that begins with ":" stands for itself, not for a file here.
    return Folder(UserPath) + QLatin1Char('/') + Name + Suffix;
}

QStringList Names(const QString& UserPath) {
    QStringList names;
    // A folder that does not exist gives an empty list.
    for (const QString& f : QDir(Folder(UserPath)).entryList({QLatin1Char('*') + Suffix}, QDir::Files)) {
        const QString n = f.chopped(Suffix.size());
        if (Refusal(n).isEmpty()) names << n;
    }
    // Names that differ in case alone are ordered by the plain comparison, "Bass" before "bass",
    // so the order is the same each time.
    std::ranges::sort(names, [](const QString& A, const QString& B) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A < B;
    });
    return names;
}

} // namespace SnapshotFiles
