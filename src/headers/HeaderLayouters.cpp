// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderLayouters.h"

#include "HeaderChnLabel.h"
#include "Headers.h"

namespace {

// Translates the group and nesting axes into X, Y, Width and Height, once for each header
// orientation. A negative own minimum means that the header sets none and the global one from
// HdrCfg applies, while 0 counts as a value of its own. Upright controls map directly in both
// layouts. The turned labels of THorizontalLayout are the special case: they keep unturned
// geometry, so their width counts along the nesting axis and their Y is the far edge.
float OwnOrGlobal(int Own, int Global) {
    return static_cast<float>(Own >= 0 ? Own : Global);
}

} // namespace

// ---- THorizontalLayout: groups along X, nesting along Y; labels turned by -90 degrees ----

CLayouter THorizontalLayout::Instance() {
    // One shared object created on first use; callers keep the pointer and must not delete it.
    static const THorizontalLayout L;
    return &L;
}

void THorizontalLayout::SetPosAxGroups(THdrControl& P, float V) const {
    P.SetX(V);
}
void THorizontalLayout::SetPosAxSubGroups(THdrControl& P, float V) const {
    P.SetY(V);
}
void THorizontalLayout::SetPos(THdrControl& P, float axGrpsV, float axSubGrpsV) const {
    // Writes the raw coordinates, so for a label the nesting value is its bottom edge.
    // GetPosAxSubGroups does not read the same value back: after setting 100 on a label of Width
    // 40 it returns 60.
    P.SetX(axGrpsV);
    P.SetY(axSubGrpsV);
}
float THorizontalLayout::GetPosAxGroups(const THdrControl& C) const {
    return C.X();
}
float THorizontalLayout::GetPosAxSubGroups(const THdrControl& C) const {
    return C.IsChnLabel() ? C.Y() - C.Width() : C.Y();
}
float THorizontalLayout::GetExtPosAxGroups(const THdrControl& C) const {
    // A turned label is as wide on screen as its Height.
    return C.IsChnLabel() ? C.X() + C.Height() : C.X() + C.Width();
}
float THorizontalLayout::GetExtPosAxSubGroups(const THdrControl& C) const {
    return C.IsChnLabel() ? C.Y() : C.Y() + C.Height();
}
void THorizontalLayout::SetSizeAxGroups(THdrControl& C, float V) const {
    // Picks the field that shows up along X after the turn, so callers can size groups and labels
    // alike.
    if (C.IsChnLabel())
        C.SetHeight(V);
    else
        C.SetWidth(V);
}
void THorizontalLayout::SetSizeAxSubGroups(THdrControl& C, float V) const {
    if (C.IsChnLabel())
        C.SetWidth(V);
    else
        C.SetHeight(V);
}
void THorizontalLayout::SetSize(THdrControl& C, float AxGrpsV, float AxSubGrpsV) const {
    SetSizeAxGroups(C, AxGrpsV);
    SetSizeAxSubGroups(C, AxSubGrpsV);
}
float THorizontalLayout::GetSizeAxGroups(const THdrControl& C) const {
    return C.IsChnLabel() ? C.Height() : C.Width();
}
float THorizontalLayout::GetSizeAxSubGroups(const THdrControl& C) const {
    return C.IsChnLabel() ? C.Width() : C.Height();
}
float THorizontalLayout::GetMinSizeAxGroups(const TSubHeader& Hdr) const {
    return OwnOrGlobal(Hdr.MinGrpWidth(), HdrCfg.MinGrpWidth());
}
float THorizontalLayout::GetMinSizeAxSubGroups(const TSubHeader& Hdr) const {
    return OwnOrGlobal(Hdr.MinGrpHeight(), HdrCfg.MinGrpHeight());
}
TChnLabel* THorizontalLayout::CreateChannelLabel(QObject* AOwner) const {
    auto* lb = new TChnLabel(AOwner);
    // Exactly -90, the value that TChnLabel::Geometry and Paint compare against for their quarter
    // turn case.
    lb->SetRotationAngle(-90);
    return lb;
}
float THorizontalLayout::GetOffsChannelLabelsAxSubGroups(QSizeF sizeLabel) const {
    // Added to a label's wanted top edge, this gives the Y to set: a label 40 long that should
    // begin at 60 needs Y 100, from where it reads upwards.
    return static_cast<float>(sizeLabel.width());
}

// ---- TVerticalLayout: groups along Y, nesting along X; labels upright ----

CLayouter TVerticalLayout::Instance() {
    static const TVerticalLayout L;
    return &L;
}

void TVerticalLayout::SetPosAxGroups(THdrControl& P, float V) const {
    P.SetY(V);
}
void TVerticalLayout::SetPosAxSubGroups(THdrControl& P, float V) const {
    P.SetX(V);
}
void TVerticalLayout::SetPos(THdrControl& P, float axGrpsV, float axSubGrpsV) const {
    // The arguments swap places here: the group axis is Y and nesting is X.
    P.SetX(axSubGrpsV);
    P.SetY(axGrpsV);
}
float TVerticalLayout::GetPosAxGroups(const THdrControl& C) const {
    return C.Y();
}
float TVerticalLayout::GetPosAxSubGroups(const THdrControl& C) const {
    return C.X();
}
float TVerticalLayout::GetExtPosAxGroups(const THdrControl& C) const {
    return C.Y() + C.Height();
}
float TVerticalLayout::GetExtPosAxSubGroups(const THdrControl& C) const {
    return C.X() + C.Width();
}
void TVerticalLayout::SetSizeAxGroups(THdrControl& C, float V) const {
    // Labels stay upright in this layout, so they need no case of their own.
    C.SetHeight(V);
}
void TVerticalLayout::SetSizeAxSubGroups(THdrControl& C, float V) const {
    C.SetWidth(V);
}
void TVerticalLayout::SetSize(THdrControl& C, float AxGrpsV, float AxSubGrpsV) const {
    C.SetWidth(AxSubGrpsV);
    C.SetHeight(AxGrpsV);
}
float TVerticalLayout::GetSizeAxGroups(const THdrControl& C) const {
    return C.Height();
}
float TVerticalLayout::GetSizeAxSubGroups(const THdrControl& C) const {
    return C.Width();
}
float TVerticalLayout::GetMinSizeAxGroups(const TSubHeader& Hdr) const {
    // Groups are stacked downwards, so the minimum along their axis is the height setting, where
    // THorizontalLayout takes the width.
    return OwnOrGlobal(Hdr.MinGrpHeight(), HdrCfg.MinGrpHeight());
}
float TVerticalLayout::GetMinSizeAxSubGroups(const TSubHeader& Hdr) const {
    return OwnOrGlobal(Hdr.MinGrpWidth(), HdrCfg.MinGrpWidth());
}
TChnLabel* TVerticalLayout::CreateChannelLabel(QObject* AOwner) const {
    return new TChnLabel(AOwner);
}
float TVerticalLayout::GetOffsChannelLabelsAxSubGroups(QSizeF) const {
    // An upright label's X is already its near edge, so nothing has to be added.
    return 0;
}
