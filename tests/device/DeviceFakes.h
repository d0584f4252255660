// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording stand-ins for the device primitives.

#include "device/RtgIfc.h"
#include "device/VolIfc.h"

#include <QString>
#include <QStringList>
#include <cstring>

// Volume primitives that write down every call they get.
class TRecordingVolIfc : public TVolIfc {
public:
    // One entry per call, oldest first: the call's name, then its arguments parted by spaces.
    // Setting slot 3 of a destination to 100 with B true gives "SetSlotVol dest 3 100 1".
    QStringList Calls;
    // Both volume getters return this for whatever slot or source is asked; the setters record
    // their value but don't change it.
    int32_t VolAnswer = 1234;
    bool MuteAnswer = true;

    using TVolIfc::FtoV;
    using TVolIfc::VtoF;

protected:
    // Any type other than ctDest is written as "src".
    static QString Kind(TChnType Ct) { return Ct == ctDest ? "dest" : "src"; }
    int32_t HwGetSlotVol(TChnType Ct, int16_t Slot) override {
        Calls << QString("GetSlotVol %1 %2").arg(Kind(Ct)).arg(Slot);
        return VolAnswer;
    }
    void HwSetSlotVol(TChnType Ct, int16_t Slot, int32_t V, bool B) override {
        Calls << QString("SetSlotVol %1 %2 %3 %4").arg(Kind(Ct)).arg(Slot).arg(V).arg(B);
    }
    bool HwGetSlotMute(TChnType Ct, int16_t Slot) override {
        Calls << QString("GetSlotMute %1 %2").arg(Kind(Ct)).arg(Slot);
        return MuteAnswer;
    }
    void HwSetSlotMute(TChnType Ct, int16_t Slot, bool bMute) override {
        Calls << QString("SetSlotMute %1 %2 %3").arg(Kind(Ct)).arg(Slot).arg(bMute);
    }
    int32_t HwGetSrcVol(int16_t SrcID) override {
        Calls << QString("GetSrcVol %1").arg(SrcID);
        return VolAnswer;
    }
    void HwSetSrcVol(int16_t SrcID, int32_t V) override {
        Calls << QString("SetSrcVol %1 %2").arg(SrcID).arg(V);
    }
    bool HwGetSrcMute(int16_t SrcID) override {
        Calls << QString("GetSrcMute %1").arg(SrcID);
        return MuteAnswer;
    }
    void HwSetSrcMute(int16_t SrcID, bool bMute) override {
        Calls << QString("SetSrcMute %1 %2").arg(SrcID).arg(bMute);
    }
};

// Routing interface over a plain routing memory, with counted and refusable transfers.
class TFakeRtgIfc : public TRtgIfc {
public:
    // Word i stands for the address RmBaseAddr + 4 * i.
    std::array<uint32_t, NumRtgSlots> Mem{};
    int Reads = 0, Writes = 0;
    // Noted before the checks in MemRead, so a refused read shows here too.
    uint32_t LastReadAddr = 0, LastReadCount = 0;
    bool FailReads = false, FailWrites = false;

    // A rate of 0 skips ApplySampleRate and leaves fbActive as the base class set it; any other
    // rate makes the interface active without a start-up.
    explicit TFakeRtgIfc(uint32_t SampleRate = 0) : TRtgIfc("fake", 7) {
        Mem.fill(0x7FF07FF);
        if (SampleRate) {
            ApplySampleRate(SampleRate);
            fbActive = true;
        }
    }
    using TRtgIfc::ApplySampleRate;
    using TRtgIfc::SetSampleRate;

    // Only a read of the whole table from its base succeeds, with nDW counted in 32-bit words. A
    // refused read still counts and leaves pDest untouched.
    bool MemRead(uint32_t Src, void* pDest, uint32_t nDW) override {
        ++Reads;
        LastReadAddr = Src;
        LastReadCount = nDW;
        if (FailReads || Src != RmBaseAddr || nDW != NumRtgSlots) return false;
        std::memcpy(pDest, Mem.data(), sizeof Mem);
        return true;
    }
    // Takes one word per call, so a test can count changed slots by Writes, refused ones included.
    // Dest is a byte address: RmBaseAddr + 8 lands in Mem[2]. The lower bound is tested first
    // because the unsigned subtraction would wrap below the base.
    bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) override {
        ++Writes;
        if (FailWrites || nDW != 1 || Dest < RmBaseAddr || (Dest - RmBaseAddr) / 4 >= NumRtgSlots)
            return false;
        std::memcpy(&Mem[(Dest - RmBaseAddr) / 4], pSrc, 4);
        return true;
    }
};
