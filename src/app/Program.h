// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line.

#include "device/RtgIfc.h"

#include <QString>
#include <QStringList>

class TProgram {
public:
    // Parameter Idx of the command line, or the built-in default of positions 1 and 2.
    static QString Param(int Idx);
    // Replaces the command line the program reads (tests; empty list: use the application's).
    static void SetArguments(const QStringList& args);
    // The device parameter 2 names.
    static TDeviceChoice DeviceChoice();
};
