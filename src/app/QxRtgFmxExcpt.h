// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up exception route: a plain message box with the exception's message.

#include "config/SysUtils.h"

class QObject;

class TQxRtgFmxExcpt {
public:
    void OnException(QObject* Sender, const Exception& E) const;
};

// The program's one instance, alive from start to end.
extern const TQxRtgFmxExcpt* const QxRtgFmxExcpt;
