// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms of the command line that route the audio graph without a window, for log-in scripts
// and session start:
//   tarvo-routing-matrix DEVICE /Jack[:SERVER] --apply FILE [--wait SECONDS]
//   tarvo-routing-matrix DEVICE /Jack[:SERVER] --save FILE
//   tarvo-routing-matrix --help
// They take no single-instance lock, so they run beside an open window. An option of no form
// (--bogus) ends with the usage; a command line without options opens the window as before.

#include <QString>
#include <QStringList>

class TGraphCommandLine {
public:
    enum TExit : int { exDone = 0, exAbsent = 1, exError = 2 };

    // True when the arguments (without the program's path) hold an option: one of these forms, or
    // a mistake that Run answers with the usage.
    static bool Wanted(const QStringList& Args);
    // Runs the form the arguments ask for and returns the exit code; messages go to Out and Err.
    static int Run(const QStringList& Args, QString& Out, QString& Err);
    // The same on the process's own arguments and streams, with an application of its own.
    static int Main(int argc, char** argv);

    static QString Usage();
};
