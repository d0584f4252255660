// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file types the export dialogs offer.

#include <QString>

namespace ExportFilters {
inline const QString Picture = QStringLiteral("PNG Images (*.png);;PDF Documents (*.pdf)");
inline const QString Table = QStringLiteral("CSV Files (*.csv);;All Files (*)");
} // namespace ExportFilters
