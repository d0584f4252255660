// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channel vocabulary spoken by every module.

#include "layout/LayoutData.h"

#include <QString>
#include <array>
#include <cstdint>

constexpr int16_t MaxChnId = 1599; // channel IDs are 0..1599 on either side
constexpr int16_t NumChnIds = 1600;
constexpr int16_t NoChn = -1;
constexpr int NumRtgSlots = 2048;
static_assert(MaxChnId == LayoutLimits::MaxChnId, "layouts name the channel IDs the device knows");

struct TChnInfo {
    int16_t UsrNr = 0;
    int16_t ChnId = 0;
    uint16_t NumChn = 0;
    QString Name;
    QString Info;
    int16_t IntNr = 0; // for a destination also its first routing slot

    int16_t& Slot() { return IntNr; }
    int16_t Slot() const { return IntNr; }
};
using PChnInfo = TChnInfo*;

enum TChnType : uint8_t { ctDest, ctSrc };
enum TClockMode : uint8_t { cmNA, cm48, cm96, cm192 };

// Default source of every destination ID, -1 for none.
extern const std::array<int16_t, NumRtgSlots>& DefaultSrcOfDst;

uint8_t ChnWidthRelation(const TChnInfo& A, const TChnInfo& B);
