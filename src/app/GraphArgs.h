// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of the graph's scripts (--apply, --save, --wait, --help) as words: what it
// asks for, or why it is no command line. QtCore only.

#include <QString>
#include <QStringList>

struct TGraphArgs {
    QStringList Positional;
    QString Apply;
    QString Save;
    double WaitSec = 0;
    bool bHelp = false;
    bool bWait = false;
};

// Why a command line is refused; bUsage: the whole usage follows, not only the hint.
struct EUsage {
    QString Text;
    bool bUsage = false;
};

// Raises EUsage for a command line that asks for nothing it can do.
TGraphArgs ParseGraphArgs(const QStringList& Args);
// True when the arguments (without the program's path) hold an option of the scripts' command
// line; Qt's own options, with one dash or two, go to the window.
bool WantsCommandLine(const QStringList& Args);
