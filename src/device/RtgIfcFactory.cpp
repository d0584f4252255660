// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc_emu.h"
#include "RtgIfc_jack.h"

TDeviceChoice TDeviceChoice::FromParam(const QString& Param) {
    TDeviceChoice c;
    if (Param == QLatin1String("/Jack") || Param.startsWith(QLatin1String("/Jack:"))) {
        c.bGraph = true;
        c.Server = Param.mid(6);
    } else {
        c.RateParam = Param;
    }
    return c;
}

std::unique_ptr<TRtgIfc> CreateRtgIfc(const QString& Device, int32_t Instance, const TDeviceChoice& Choice) {
    if (Choice.bGraph) return std::make_unique<TRtgIfcJack>(Device, Instance, Choice.Server);
    return std::make_unique<TRtgIfcEmu>(Device, Instance, Choice.RateParam);
}
