// SPDX-License-Identifier: GPL-3.0-or-later
#include "VolIfc.h"

namespace {
// Guards access to source and slot volumes: the public getters and setters check the ID or slot
// and the value, then hand the call to an Hw method. With a bad ID or slot a getter returns the
// invalid value or false, and a setter silently does nothing. The float forms use the same integer
// calls, converting through VtoF and FtoV.
bool ValidSrc(int16_t SrcID) {
    return SrcID >= 0 && SrcID <= MaxChnId;
}
bool ValidV(int32_t V) {
    return V >= 0 && V <= TVolIfc::MaxVolV;
}
// Written so that NaN fails too.
bool ValidF(float F) {
    return F >= TVolIfc::MinVolF && F <= TVolIfc::MaxVolF;
}
} // namespace

int32_t TVolIfc::GetSourceIdVolV(int16_t SrcID) {
    return ValidSrc(SrcID) ? HwGetSrcVol(SrcID) : InvalidVolV;
}

float TVolIfc::GetSourceIdVolF(int16_t SrcID) {
    return ValidSrc(SrcID) ? VtoF(HwGetSrcVol(SrcID)) : InvalidVolF;
}

void TVolIfc::SetSourceIdVolV(int16_t SrcID, int32_t V) {
    if (ValidSrc(SrcID) && ValidV(V)) HwSetSrcVol(SrcID, V);
}

void TVolIfc::SetSourceIdVolF(int16_t SrcID, float V) {
    if (ValidSrc(SrcID) && ValidF(V)) HwSetSrcVol(SrcID, FtoV(V));
}

bool TVolIfc::GetSourceIdMute(int16_t SrcID) {
    return ValidSrc(SrcID) && HwGetSrcMute(SrcID);
}

void TVolIfc::SetSourceIdMute(int16_t SrcID, bool bMute) {
    if (ValidSrc(SrcID)) HwSetSrcMute(SrcID, bMute);
}

int32_t TVolIfc::GetSlotVolV(TChnType Ct, int16_t Slot) {
    return Slot >= 0 ? HwGetSlotVol(Ct, Slot) : InvalidVolV;
}

float TVolIfc::GetSlotVolF(TChnType Ct, int16_t Slot) {
    return Slot >= 0 ? VtoF(HwGetSlotVol(Ct, Slot)) : InvalidVolF;
}

void TVolIfc::SetSlotVolV(TChnType Ct, int16_t Slot, int32_t V) {
    if (Slot >= 0 && ValidV(V)) HwSetSlotVol(Ct, Slot, V, false);
}

// The range is checked before FtoV runs, so NaN or a level out of range is dropped unconverted. Of
// the slot numbers, only negative ones are refused here.
void TVolIfc::SetSlotVolF(TChnType Ct, int16_t Slot, float V) {
    if (Slot >= 0 && ValidF(V)) HwSetSlotVol(Ct, Slot, FtoV(V), false);
}

bool TVolIfc::GetSlotMute(TChnType Ct, int16_t Slot) {
    return Slot >= 0 && HwGetSlotMute(Ct, Slot);
}

void TVolIfc::SetSlotMute(TChnType Ct, int16_t Slot, bool bMute) {
    if (Slot >= 0) HwSetSlotMute(Ct, Slot, bMute);
}

void TVolIfc::LoadData(TConfig* /*Cfg*/) {}
void TVolIfc::SaveData(TConfig* /*Cfg*/) {}

// Has no scale of its own: any V gives InvalidVolF, so a float getter that ends up here reports
// InvalidVolF for a valid source too.
float TVolIfc::VtoF(int32_t /*V*/) {
    return InvalidVolF;
}
int32_t TVolIfc::FtoV(float /*F*/) {
    return InvalidVolV;
}
