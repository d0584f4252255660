// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <zip.h>

// Throws std::runtime_error on any libzip failure it checks. An archive already at Path is emptied
// first, and the new one is written out only by the zip_close at the end.
void MakeZip(const QString& Path, const std::vector<TZipEntry>& Entries) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(Path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("zip_open failed");
    for (const TZipEntry& e : Entries) {
        const QByteArray name = e.Name.toUtf8();
        zip_int64_t idx;
        if (e.Name.endsWith(QLatin1Char('/'))) {
            idx = zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies nothing until zip_close: keep the bytes alive through a malloc'd copy.
            void* buf = malloc(static_cast<size_t>(e.Data.size()) + 1);
            // The extra byte in the allocation keeps its size above zero for an entry without
            // data, as malloc(0) may return null.
            memcpy(buf, e.Data.constData(), static_cast<size_t>(e.Data.size()));
            // The last argument, 1, hands buf to libzip, which frees it once the source is done
            // with it.
            zip_source_t* src = zip_source_buffer(z, buf, static_cast<zip_uint64_t>(e.Data.size()), 1);
            // A repeated file name replaces the earlier entry instead of failing.
            idx = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (idx < 0) throw std::runtime_error(zip_strerror(z));
        // The Unix mode sits in the upper 16 bits of the attributes: 0120000 marks a symbolic
        // link, 0777 its permissions. The entry's Data is then the link's target.
        if (e.bSymlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             0120777u << 16);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

// The old values are read before any is replaced, so that the destructor can put them back.
TTestEnv::TTestEnv() {
    fOldHome = qgetenv("HOME");
    fOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    fOldCwd = QDir::currentPath();
    // A runtime folder must be accessible to its owner alone.
    QFile::setPermissions(fRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(fHome.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(fRuntime.path()));
    QDir::setCurrent(fStart.path());
}

// Runs before the QTemporaryDir members are destroyed, so the process has left the start folder
// when it is deleted.
TTestEnv::~TTestEnv() {
    QDir::setCurrent(fOldCwd);
    qputenv("HOME", fOldHome);
    // qgetenv gives an empty array for an unset variable, so empty is restored as unset.
    if (fOldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", fOldRuntime);
}

// A file that cannot be opened reads as empty; WriteFile throws instead.
QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void WriteFile(const QString& Path, const QByteArray& Data) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(Data);
}

QByteArray MiniLayout(const QByteArray& SrcDim, const QByteArray& DstDim, int DstChannels) {
    QByteArray s = "[Matrix\\Headers]\r\nPadding=4\r\n\r\n";
    // Only a null SrcDim drops the entry; an empty but non-null one writes "Dimension=" without a
    // value.
    s += "[Matrix\\Sources]\r\n" + (SrcDim.isNull() ? QByteArray() : "Dimension=" + SrcDim + "\r\n") + "\r\n";
    s += "[Matrix\\Sources\\0]\r\nName=Net\r\nChns=1-4\r\nChnId=512\r\n\r\n";
    s += "[Matrix\\Sources\\1]\r\nName=Ana\r\nChns=1-4\r\nChnId=1024\r\n\r\n";
    // The two unnamed sub-groups split the four channels of Ana into 1-2 and 3-4.
    s += "[Matrix\\Sources\\1\\0]\r\nChns=1-2\r\n\r\n[Matrix\\Sources\\1\\1]\r\nChns=3-4\r\n\r\n";
    s += "[Matrix\\Destinations]\r\n" + (DstDim.isNull() ? QByteArray() : "Dimension=" + DstDim + "\r\n") +
         "\r\n";
    // DstChannels sets the end of the range: the default 8 gives "Chns=1-8".
    s += "[Matrix\\Destinations\\0]\r\nName=Out\r\nChns=1-" + QByteArray::number(DstChannels) +
         "\r\nChnId=0\r\n\r\n";
    s += "[Matrix\\Destinations\\1]\r\nName=Phones\r\nChns=1-2\r\nChnId=1088\r\n\r\n";
    s += "[Matrix\\Destinations\\1\\0]\r\nName=L\r\nChns=1\r\n\r\n[Matrix\\Destinations\\1\\1]\r\nName="
         "R\r\nChns=2\r\n\r\n";
    return s;
}
