// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc_emu.h"

#include <algorithm>
#include <cstring>

namespace {
// Stands in for the hardware with an array of words that MemRead and MemWrite copy from and to
// after a bounds check. Init fills it with a default routing sized by the sample rate, then
// becomes active and raises the start events.
constexpr uint32_t EmuStartWord = 0x7FF07FFu; // destination and source 2047, bit 31 clear
constexpr uint32_t EmuOtherWord = 0x8000u;    // the two blocks after the routing memory
constexpr uint32_t Bit31 = 0x80000000u;

// Destination 512 with source 0 gives 0x80000200; each field is cleared before it is filled, since
// the start word has both at 2047.
uint32_t SlotWord(uint32_t dest, uint32_t src) {
    uint32_t w = EmuStartWord;
    w = (w & 0x7FFFF800u) | (dest & 0x7FFu) | Bit31;
    w = (w & 0x7800FFFFu) | ((src & 0x7FFu) << 16) | Bit31;
    return w;
}
} // namespace

uint32_t TRtgIfcEmu::GetEmuSampleRate() const {
    const QString& p = fRateParam;
    const qsizetype colon = p.indexOf(QLatin1Char(':'));
    int32_t sr = 0;
    // A negative number is no sample rate; it would otherwise wrap to a huge unsigned one.
    if (colon < 0 || colon + 1 >= p.size() || !TryStrToInt(p.mid(colon + 1), sr) || sr < 0)
        throw ERtgIfc(QStringLiteral("TRtgIfcEmu: Parameter 2 required format: \"/Emu:<Samplerate(Hz)>\" "
                                     "containing a valid samplerate."));
    return static_cast<uint32_t>(sr);
}

void TRtgIfcEmu::Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
                      TNotifyEvent OnClockModeChanged) {
    TRtgIfc::Init(std::move(OnDeviceAvailable), std::move(OnDeviceUnAvailable),
                  std::move(OnClockModeChanged));
    // Comes first because it can throw and because it sets the slot count the routing below is
    // built from.
    ApplySampleRate(GetEmuSampleRate());

    std::fill(EmuMem.begin(), EmuMem.begin() + NumRtgSlots, EmuStartWord);
    const auto m = static_cast<uint32_t>(MaxDestinations());
    const uint32_t h = m / 2;
    // With 2048 slots, slots 0..1023 route sources 0..1023 to destinations 512..1535, and slots
    // 1024..2047 route sources 512..1535 to destinations 0..1023. Slots beyond the usable count
    // keep the start word.
    for (uint32_t i = 0; i < h; ++i)
        EmuMem[i] = SlotWord(512 + i, i);
    for (uint32_t k = 0; k < m - h; ++k)
        EmuMem[h + k] = SlotWord(k, 512 + k);
    std::fill(EmuMem.begin() + NumRtgSlots, EmuMem.end(), EmuOtherWord);

    bRmInitialized = false; // a second start must not serve the old cache
    // Set before the handler runs, since ReadRM refuses to read while the device is inactive.
    fbActive = true;
    VolIfc = nullptr;
    if (const TNotifyEvent h = fOnDeviceAvailable) h(this);
    // Forced, because the rate was already stored above and would otherwise pass as unchanged.
    SetSampleRate(SampleRate(), true);
}

bool TRtgIfcEmu::EmuIndex(uint32_t A, uint32_t n, uint32_t& Index) {
    if (A < RmBaseAddr || A % 4 != 0) return false;
    // The range check above keeps the subtraction from wrapping, and 64 bits keep first + n from
    // overflowing for a huge n.
    const uint64_t first = (A - RmBaseAddr) / 4;
    if (first + n > EmuWords) return false;
    Index = static_cast<uint32_t>(first);
    return true;
}

bool TRtgIfcEmu::MemRead(uint32_t Src, void* pDest, uint32_t nDW) {
    uint32_t idx = 0;
    if (!EmuIndex(Src, nDW, idx) || (nDW > 0 && !pDest)) return false;
    if (nDW > 0) std::memcpy(pDest, EmuMem.data() + idx, size_t{nDW} * sizeof(uint32_t));
    return true;
}

bool TRtgIfcEmu::MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) {
    uint32_t idx = 0;
    if (!EmuIndex(Dest, nDW, idx) || (nDW > 0 && !pSrc)) return false;
    if (nDW > 0) std::memcpy(EmuMem.data() + idx, pSrc, size_t{nDW} * sizeof(uint32_t));
    return true;
}
