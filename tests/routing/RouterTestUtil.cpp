// SPDX-License-Identifier: GPL-3.0-or-later
#include "RouterTestUtil.h"

// Returns a device already initialised; the sample rate travels in its device name, "/Emu:48000"
// by default.
std::unique_ptr<TTestIfc> StartTestIfc(int SampleRate) {
    auto ifc =
        std::make_unique<TTestIfc>(QStringLiteral("Tarvo"), 0, QStringLiteral("/Emu:%1").arg(SampleRate));
    ifc->Init({}, {}, {});
    return ifc;
}
