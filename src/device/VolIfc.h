// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Abstract access to the device's volume and mute controls: one volume and one mute per source
// channel ID and per slot of either kind. The public operations check their arguments and hand
// only valid requests to the primitives a concrete class supplies.

#include "glob.h"

#include <cstdint>

class TConfig;

class TVolIfc {
public:
    static constexpr int32_t MaxVolV = 32768; // 0x8000, unity
    static constexpr float MinVolF = -90.0f;
    static constexpr float MaxVolF = 0.0f;
    static constexpr int32_t InvalidVolV = -1;
    static constexpr float InvalidVolF = -999.0f;

    TVolIfc() = default;
    TVolIfc(const TVolIfc&) = delete;
    TVolIfc& operator=(const TVolIfc&) = delete;
    virtual ~TVolIfc() = default;

    virtual int32_t GetSourceIdVolV(int16_t SrcID);
    virtual float GetSourceIdVolF(int16_t SrcID);
    virtual void SetSourceIdVolV(int16_t SrcID, int32_t V);
    virtual void SetSourceIdVolF(int16_t SrcID, float V);
    virtual bool GetSourceIdMute(int16_t SrcID);
    virtual void SetSourceIdMute(int16_t SrcID, bool bMute);
    virtual int32_t GetSlotVolV(TChnType Ct, int16_t Slot);
    virtual float GetSlotVolF(TChnType Ct, int16_t Slot);
    virtual void SetSlotVolV(TChnType Ct, int16_t Slot, int32_t V);
    virtual void SetSlotVolF(TChnType Ct, int16_t Slot, float V);
    virtual bool GetSlotMute(TChnType Ct, int16_t Slot);
    virtual void SetSlotMute(TChnType Ct, int16_t Slot, bool bMute);

    // A concrete interface may keep its settings in a configuration store; the base keeps none.
    virtual void LoadData(TConfig* Cfg);
    virtual void SaveData(TConfig* Cfg);

protected:
    virtual int32_t HwGetSlotVol(TChnType Ct, int16_t Slot) = 0;
    // The public setters always pass false for B.
    virtual void HwSetSlotVol(TChnType Ct, int16_t Slot, int32_t V, bool B) = 0;
    virtual bool HwGetSlotMute(TChnType Ct, int16_t Slot) = 0;
    virtual void HwSetSlotMute(TChnType Ct, int16_t Slot, bool bMute) = 0;
    virtual int32_t HwGetSrcVol(int16_t SrcID) = 0;
    virtual void HwSetSrcVol(int16_t SrcID, int32_t V) = 0;
    virtual bool HwGetSrcMute(int16_t SrcID) = 0;
    virtual void HwSetSrcMute(int16_t SrcID, bool bMute) = 0;
    // Level <-> volume value; the base knows no curve and answers with the invalid markers.
    virtual float VtoF(int32_t V);
    virtual int32_t FtoV(float F);
};
