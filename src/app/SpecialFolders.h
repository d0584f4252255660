// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the system keeps the user's folders. Each function gives a path, empty when there is none.

#include <QString>

class TSpecialFolders {
public:
    TSpecialFolders() = delete;

    static QString GetAppData();      // roaming application data: the user's config folder
    static QString GetLocalAppData(); // local application data: the user's data folder
    static QString GetProgramData();  // application data common to all users
    static QString GetDocuments();
    static QString GetDesktop();
    static QString GetTemp();     // with its trailing separator
    static QString GetHomePath(); // the user's profile folder ($HOME)
    static QString GetStartup();  // programs started at log-in (XDG autostart)
    static QString GetPrograms(); // the user's program launchers
    static QString GetPictures();
};
