// SPDX-License-Identifier: GPL-3.0-or-later
#include "RouterTestUtil.h"

std::unique_ptr<TTestIfc> StartTestIfc(int SampleRate) {
    TProgram::SetArguments(
        {QStringLiteral("tarvo"), QStringLiteral("1: Tarvo"), QStringLiteral("/Emu:%1").arg(SampleRate)});
    auto ifc = std::make_unique<TTestIfc>(QStringLiteral("Tarvo"), 0);
    ifc->Init({}, {}, {});
    TProgram::SetArguments({});
    return ifc;
}
