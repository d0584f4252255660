// SPDX-License-Identifier: GPL-3.0-or-later
#include "glob.h"

namespace {

// Built at compile time so that no start-up code of another module can see it unfilled.
constexpr std::array<int16_t, NumRtgSlots> makeDefaultSrcOfDst() {
    std::array<int16_t, NumRtgSlots> t{};
    for (int d = 0; d < NumRtgSlots; ++d) {
        int16_t s = 0;
        // Slots above 1023 outside these three ranges keep 0, which names source 0; only -1 means
        // no source.
        const bool none = (d >= 1024 && d <= 1031) || (d >= 1088 && d <= 1095) || (d >= 1536 && d <= 1599);
        // The first two blocks of 512 swap: 0 takes 512 and 511 takes 1023, while 512 takes 0.
        if (d <= 511)
            s = static_cast<int16_t>(d + 512);
        else if (d <= 1023)
            s = static_cast<int16_t>(d - 512);
        else if (none)
            s = -1;
        t[static_cast<size_t>(d)] = s;
    }
    return t;
}

constexpr std::array<int16_t, NumRtgSlots> gDefaultSrcOfDst = makeDefaultSrcOfDst();

} // namespace

const std::array<int16_t, NumRtgSlots>& DefaultSrcOfDst = gDefaultSrcOfDst;

uint8_t ChnWidthRelation(const TChnInfo& A, const TChnInfo& B) {
    // A count of 0 on either side falls through to 1, the same answer as 1 against 1.
    if (A.NumChn > 1 && B.NumChn > 1) return 4;
    if (A.NumChn > 1 && B.NumChn == 1) return 2;
    if (A.NumChn == 1 && B.NumChn > 1) return 3;
    return 1;
}
