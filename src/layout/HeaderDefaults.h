// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header settings a layout file may override, with the values that hold when it does not.
// The header settings object starts from these, and a generated layout writes them out.

#include <array>

struct THeaderDefault {
    const char* Key;
    int Value;
};

namespace HeaderDefaults {
constexpr int Padding = 4;
constexpr int TopLeftOfs = 0;
constexpr int RightBottomOfs = 4;
constexpr int ChnLbWidth = 26;
constexpr int ChnLbHeight = 16;
constexpr int ExpBtnSize = 16;
constexpr int MinGrpWidth = 52;
constexpr int MinGrpHeight = 20;

// In the order a generated layout lists them.
constexpr std::array<THeaderDefault, 8> All{{{"Padding", Padding},
                                             {"TopLeftOfs", TopLeftOfs},
                                             {"RightBottomOfs", RightBottomOfs},
                                             {"ChnLbWidth", ChnLbWidth},
                                             {"ChnLbHeight", ChnLbHeight},
                                             {"ExpBtnSize", ExpBtnSize},
                                             {"MinGrpWidth", MinGrpWidth},
                                             {"MinGrpHeight", MinGrpHeight}}};
} // namespace HeaderDefaults
