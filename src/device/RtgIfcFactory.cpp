// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackDriver.h"
#include "RtgIfc_emu.h"
#include "RtgIfc_graph.h"

// Turns the device parameter into a choice and builds the matching interface, either a graph
// device that owns a JACK driver or the emulated one. The object returned is not started yet; its
// Init does that.
TDeviceChoice TDeviceChoice::FromParam(const QString& Param) {
    TDeviceChoice c;
    if (Param == QLatin1String("/Jack") || Param.startsWith(QLatin1String("/Jack:"))) {
        c.bGraph = true;
        // Skips the six characters of "/Jack:", so "/Jack:studio" yields "studio" and plain
        // "/Jack" yields an empty name, the default server.
        c.Server = Param.mid(6);
    } else {
        c.RateParam = Param;
    }
    return c;
}

std::unique_ptr<TRtgIfcGraph> TRtgIfcGraph::Create(const QString& Device, int32_t Instance,
                                                   const QString& Server, const QString& Client) {
    return std::make_unique<TRtgIfcGraph>(Device, Instance, std::make_unique<TJackDriver>(Client, Server));
}

QString TDeviceChoice::ServerLabel() const {
    return bGraph ? TJackDriver::ServerLabel(Server) : QString();
}

std::unique_ptr<TRtgIfc> CreateRtgIfc(const QString& Device, int32_t Instance, const TDeviceChoice& Choice) {
    if (Choice.bGraph)
        return std::make_unique<TRtgIfcGraph>(
            Device, Instance, std::make_unique<TJackDriver>(TRtgIfcGraph::ClientName, Choice.Server));
    // The rate parameter is passed on unchecked; a malformed one raises ERtgIfc only in Init.
    return std::make_unique<TRtgIfcEmu>(Device, Instance, Choice.RateParam);
}
