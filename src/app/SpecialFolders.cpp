// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString Writable(QStandardPaths::StandardLocation Loc) {
    return QStandardPaths::writableLocation(Loc);
}
} // namespace

QString TSpecialFolders::GetAppData() {
    return Writable(QStandardPaths::GenericConfigLocation);
}

QString TSpecialFolders::GetLocalAppData() {
    return Writable(QStandardPaths::GenericDataLocation);
}

QString TSpecialFolders::GetProgramData() {
    // The last of the config search path is the system-wide one (/etc/xdg).
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return all.size() > 1 ? all.constLast() : QString();
}

QString TSpecialFolders::GetDocuments() {
    return Writable(QStandardPaths::DocumentsLocation);
}

QString TSpecialFolders::GetDesktop() {
    return Writable(QStandardPaths::DesktopLocation);
}

QString TSpecialFolders::GetTemp() {
    QString t = QDir::tempPath();
    if (!t.endsWith(QLatin1Char('/'))) t += QLatin1Char('/');
    return t;
}

// QDir::homePath() reads $HOME anew each time, which lets tests give the program a profile folder.
QString TSpecialFolders::GetHomePath() {
    return QDir::homePath();
}

QString TSpecialFolders::GetStartup() {
    const QString cfg = GetAppData();
    return cfg.isEmpty() ? QString() : cfg + QStringLiteral("/autostart");
}

QString TSpecialFolders::GetPrograms() {
    return Writable(QStandardPaths::ApplicationsLocation);
}

QString TSpecialFolders::GetPictures() {
    return Writable(QStandardPaths::PicturesLocation);
}
