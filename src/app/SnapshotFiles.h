// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where snapshots lie: a file each, named as its snapshot, in the user folder's "snapshots"
// folder. Only names that cannot leave the folder or hide in it are taken, so nothing from
// outside decides which path is written. QtCore only.

#include <QString>
#include <QStringList>

namespace SnapshotFiles {

constexpr int MaxNameLength = 100;
QString Folder(const QString& UserPath);
// Why Name cannot name a snapshot, as a sentence; empty when it can.
QString Refusal(const QString& Name);
// The file of the snapshot Name; empty when Name is refused.
QString FileOf(const QString& UserPath, const QString& Name);
// The snapshots stored, in the order the menu lists them.
QStringList Names(const QString& UserPath);

} // namespace SnapshotFiles
