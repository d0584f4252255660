// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc_emu.h"
#include "RtgIfc_jack.h"

std::unique_ptr<TRtgIfc> CreateRtgIfc(const QString& Device, int32_t Instance) {
    const QString p = TProgram::Param(2);
    if (p == QLatin1String("/Jack")) return std::make_unique<TRtgIfcJack>(Device, Instance, QString());
    if (p.startsWith(QLatin1String("/Jack:")))
        return std::make_unique<TRtgIfcJack>(Device, Instance, p.mid(6));
    return std::make_unique<TRtgIfcEmu>(Device, Instance);
}
