// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkFolder.h"

#include "SpecialFolders.h"
#include "config/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <vector>
#include <zip.h>

namespace {

// Prepares the user folder, unpacks the archive of configuration files into it, and can read a
// single archive entry into memory. PrepareUserFolder creates the folder if needed and calls
// ExtractArchive, which checks the names and types of the whole archive before WriteEntry puts the
// first file in place. Failures travel as Exception; PrepareUserFolder logs them and throws them
// on with this prefix in front. The zip handles sit in unique pointers, so a throw closes them as
// well.
const QString FailedPrefix = QStringLiteral("PrepareWorkPath FAILED. ");

QString ZipErrorText(int Code) {
    // A failed zip_open leaves only a code and no archive to ask, so an error object is built for
    // its text. The text is copied before zip_error_fini releases it.
    zip_error_t e;
    zip_error_init_with_code(&e, Code);
    QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

struct TZipCloser {
    // Discarding closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
    // A file handle must be closed before its archive. Declaring the TZipFile after the TZip sees
    // to that, as locals are destroyed in reverse order.
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, TZipFileCloser>;

struct TEntry {
    // Entries are opened by index, since two of them may share a name.
    zip_uint64_t Index;
    QString Name;
    bool bDir;
    // The unpacked length, or 0 when the archive states none; WriteEntry compares it with what it
    // has read.
    zip_uint64_t Size;
};

Exception Refused(const QString& Name, const QString& Why) {
    return Exception(QStringLiteral("Archive entry \"%1\" refused: %2.").arg(Name, Why));
}

// Names are checked with either slash as a separator, so that an archive made elsewhere cannot
// climb out through a backslash either.
void CheckEntryName(const QString& Name) {
    if (Name.isEmpty()) throw Refused(Name, QStringLiteral("empty name"));
    if (Name.startsWith(QLatin1Char('/')) || Name.startsWith(QLatin1Char('\\')) ||
        (Name.size() >= 2 && Name.at(1) == QLatin1Char(':')))
        throw Refused(Name, QStringLiteral("absolute path"));
    // The name "a\..\b" splits into a, .. and b and is refused, while "a..b" is one part and
    // passes.
    const QStringList parts = Name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& p : parts)
        if (p == QLatin1String("..")) throw Refused(Name, QStringLiteral("leads out of the user folder"));
}

bool IsSymlinkEntry(zip_t* Z, zip_uint64_t Index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    // When the attributes cannot be read, the entry counts as no link.
    if (zip_file_get_external_attributes(Z, Index, 0, &opsys, &attr) != 0) return false;
    if (opsys != ZIP_OPSYS_UNIX) return false;
    // The upper 16 bits hold the Unix mode, and the mask keeps its file type. A link's 0120777
    // gives 0120000; a plain file's 0100644 gives 0100000.
    return ((attr >> 16) & 0170000u) == 0120000u;
}

bool Inside(const QString& CanonicalRoot, const QString& Dir) {
    // The canonical path is empty for something that does not exist, so such a Dir is never
    // inside. The added slash keeps /home/ab from passing as a child of /home/a.
    const QString c = QFileInfo(Dir).canonicalFilePath();
    return !c.isEmpty() && (c == CanonicalRoot || c.startsWith(CanonicalRoot + QLatin1Char('/')));
}

// Each file replaces its target in one step, so that a failure leaves the old file as it was. No
// sync: these are defaults that the next start unpacks again, and waiting for the disk three
// times would slow every start. A link left in the folder is replaced, not followed.
void WriteEntry(zip_t* Z, const TEntry& E, const QString& Target) {
    TZipFile f(zip_fopen_index(Z, E.Index, 0));
    if (!f)
        throw Exception(QStringLiteral("Cannot read \"%1\" from the archive: %2")
                            .arg(E.Name, QString::fromUtf8(zip_strerror(Z))));
    TSafeFile out(Target, sfNoSync | sfReplaceLink);
    std::vector<char> buf(size_t{64} * 1024);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
        if (n < 0)
            throw Exception(QStringLiteral("Cannot read \"%1\" from the archive: %2")
                                .arg(E.Name, QString::fromUtf8(zip_file_strerror(f.get()))));
        if (n == 0) break;
        total += static_cast<zip_uint64_t>(n);
        // fromRawData wraps buf without copying, and the next round overwrites it, so Write must
        // be done with the bytes when it returns.
        out.Write(QByteArray::fromRawData(buf.data(), static_cast<qsizetype>(n)));
    }
    // Checked before Commit, so an entry of the wrong length does not replace the target.
    if (total != E.Size) throw Exception(QStringLiteral("Archive entry \"%1\" is damaged.").arg(E.Name));
    out.Commit();
}

} // namespace

QString DefaultUserPath() {
    return QDir(TSpecialFolders::GetHomePath()).filePath(QStringLiteral("QUORIX/Tarvo Routing Matrix"));
}

void ExtractArchive(const QString& Archive, const QString& Folder) {
    int err = 0;
    TZip z(zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &err));
    if (!z) throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(Archive, ZipErrorText(err)));

    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<TEntry> entries;
    // A negative count must not reach the cast, which would turn it into a huge size.
    entries.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    // Every entry is checked before the first byte is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // st.valid tells which fields were filled in; without a name there is nothing to check or
        // to write to.
        if (zip_stat_index(z.get(), idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw Exception(QStringLiteral("Cannot read entry %1 of \"%2\": %3")
                                .arg(i)
                                .arg(Archive, QString::fromUtf8(zip_strerror(z.get()))));
        const QString name = QString::fromUtf8(st.name);
        CheckEntryName(name);
        if (IsSymlinkEntry(z.get(), idx)) throw Refused(name, QStringLiteral("symbolic link"));
        // Zip archives mark a folder by a trailing slash.
        const bool dir = name.endsWith(QLatin1Char('/'));
        entries.push_back({idx, name, dir, (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }

    // Inside compares canonical paths, so links in Folder itself are resolved here once. An empty
    // result means that the folder is missing.
    const QString root = QFileInfo(Folder).canonicalFilePath();
    if (root.isEmpty())
        throw Exception(
            QStringLiteral("Folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(Folder)));
    const QDir rootDir(root);
    for (const TEntry& e : entries) {
        const QString target = QDir::cleanPath(rootDir.filePath(e.Name));
        const QString dir = e.bDir ? target : QFileInfo(target).absolutePath();
        // A link already in the folder must not carry new folders or files elsewhere.
        QString existing = dir;
        // mkpath would follow a link on its way, so the nearest existing folder is checked first.
        // For root/a/b/c with only root/a present, the climb stops at root/a. It ends at root at
        // the latest, because root exists.
        while (!QFileInfo::exists(existing))
            existing = QFileInfo(existing).absolutePath();
        if (!Inside(root, existing)) throw Refused(e.Name, QStringLiteral("leads out of the user folder"));
        if (!QDir().mkpath(dir))
            throw Exception(
                QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(dir)));
        // Now that dir exists, its whole path can be resolved. This also covers a link whose
        // target was missing: exists() is false for it, so the climb above passes over it.
        if (!Inside(root, dir)) throw Refused(e.Name, QStringLiteral("leads out of the user folder"));
        // Files are put in place one by one, so a failure leaves those of earlier entries there.
        if (!e.bDir) WriteEntry(z.get(), e, target);
    }
}

QByteArray ReadArchiveEntry(const QString& Archive, const QString& Name) {
    int err = 0;
    TZip z(zip_open(QFile::encodeName(Archive).constData(), ZIP_RDONLY, &err));
    if (!z) throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(Archive, ZipErrorText(err)));
    const QByteArray name = Name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is required because the buffer is allocated from it and the whole entry is read in
    // one call.
    if (zip_stat(z.get(), name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw Exception(
            QStringLiteral("\"%1\" holds no \"%2\"").arg(QDir::toNativeSeparators(Archive), Name));
    TZipFile f(zip_fopen(z.get(), name.constData(), 0));
    if (!f)
        throw Exception(QStringLiteral("Cannot read \"%1\" from the archive: %2")
                            .arg(Name, QString::fromUtf8(zip_strerror(z.get()))));
    // The bytes may start uninitialized, since data is returned only when the read has filled all
    // of them.
    QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f.get(), data.data(), st.size);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        throw Exception(QStringLiteral("Archive entry \"%1\" is damaged.").arg(Name));
    return data;
}

void PrepareUserFolder(const QString& WorkPath, const QString& UserPath, const QString& Archive,
                       const TLogEvent& Log, const TLogExceptionEvent& LogException) {
    Log(QStringLiteral("WorkPath: ") + WorkPath);
    Log(QStringLiteral("UserPath: ") + UserPath);
    // A plain file of this name is no folder either; it goes on to mkpath, which fails and ends in
    // the exception below.
    if (QFileInfo(UserPath).isDir()) {
        Log(QStringLiteral("Userpath already exists. Fine."));
    } else {
        try {
            Log(QStringLiteral("Userpath does not exist. Try to ceate ..."));
            if (!QDir().mkpath(UserPath))
                throw Exception(QStringLiteral("Cannot create the folder \"%1\".")
                                    .arg(QDir::toNativeSeparators(UserPath)));
            Log(QStringLiteral("... OK."));
        } catch (const Exception& E) {
            LogException(E);
            throw Exception(FailedPrefix + E.Message());
        }
    }
    Log(QStringLiteral("Try to unzip user configuration files ..."));
    try {
        // This runs for an existing folder too, so files there that share a name with an entry are
        // replaced on each call.
        ExtractArchive(Archive, UserPath);
    } catch (const Exception& E) {
        // The log gets the exception as it was thrown; the caller gets a new one with the prefix.
        // Other exception types pass through unlogged.
        LogException(E);
        throw Exception(FailedPrefix + E.Message());
    }
    Log(QStringLiteral("... OK."));
    Log(QStringLiteral("PrepareWorkPath completed successfully."));
}
