// SPDX-License-Identifier: GPL-3.0-or-later
#include "qxswcomp.h"

bool TQxSwCompCfgBase::Init(const QString& /*ComponentID*/, uint32_t /*Acc*/, uint32_t /*Flags*/) {
    return true;
}
