// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Emulated device: holds the device bytes 0x6000..0xBFFF itself and starts with a default routing
// at the sample rate its rate parameter names ("/Emu:<Samplerate(Hz)>").

#include "RtgIfc.h"

class TRtgIfcEmu : public TRtgIfc {
public:
    static constexpr uint32_t EmuWords = 6144;

    TRtgIfcEmu(const QString& Device, int32_t Instance, QString RateParam = QStringLiteral("/Emu:48000"))
        : TRtgIfc(Device, Instance), fRateParam(std::move(RateParam)) {}

    // Raises ERtgIfc for a malformed rate parameter or a rate out of range, before becoming active.
    void Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
              TNotifyEvent OnClockModeChanged) override;
    bool MemRead(uint32_t Src, void* pDest, uint32_t nDW) override;
    bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) override;

private:
    uint32_t GetEmuSampleRate() const;
    // Word index of byte address A when n words from there lie inside the memory.
    static bool EmuIndex(uint32_t A, uint32_t n, uint32_t& Index);

    QString fRateParam;
    std::array<uint32_t, EmuWords> EmuMem{};
};
