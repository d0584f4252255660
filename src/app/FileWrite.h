#pragma once

#include <QByteArray>
#include <QString>

// Replaces File with Bytes in one step: readers see the old file or the new one, never a part,
// and a failed write leaves the old file as it was. Raises EFCreateError.
void WriteWhole(const QString& File, const QByteArray& Bytes);
