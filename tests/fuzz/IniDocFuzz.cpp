// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the settings document (see CfgFuzzCheck.h for what is checked).

#include "CfgFuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const char* broken = cfg_fuzz::CheckSettingsBytes(bytes)) {
        fprintf(stderr, "invariant broken: %s\n", broken);
        std::abort();
    }
    return 0;
}
