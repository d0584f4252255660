// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's folder of the program and the unpacking of the default configuration archive.

#include "config/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <functional>

using TLogEvent = std::function<void(const QString& Text)>;
using TLogExceptionEvent = std::function<void(const Exception& E)>;

// The profile folder + "QUORIX" + "Tarvo Routing Matrix".
QString DefaultUserPath();

// Creates UserPath with its parents when missing and unpacks Archive into it, reporting progress
// through Log. Raises "PrepareWorkPath FAILED. " with the cause when either step fails.
void PrepareUserFolder(const QString& WorkPath, const QString& UserPath, const QString& Archive,
                       const TLogEvent& Log, const TLogExceptionEvent& LogException);

// Unpacks every entry of the ZIP archive into Folder, replacing files of the same name. Entries
// that would land outside Folder (absolute names, "..", symbolic links) refuse the whole archive
// before anything is written; each file is written whole or not at all. Raises Exception.
void ExtractArchive(const QString& Archive, const QString& Folder);

// The content of the file Name in the ZIP archive. Raises Exception when the archive cannot be
// read or holds no such file.
QByteArray ReadArchiveEntry(const QString& Archive, const QString& Name);
