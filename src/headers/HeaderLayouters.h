// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Map the header code's two axes onto the screen: THorizontalLayout for the header along the
// top edge (channel labels turned to read upwards), TVerticalLayout for the one along the left
// edge. The layouters are stateless; a header keeps a CLayouter and calls through it.

#include "HeaderGlob.h"

#include <QSizeF>

// Lets header code position, measure and create controls by group axis and nesting axis without
// knowing which of them is X. The TAxis overloads in the base class pick one of the per-axis
// virtuals, and the two concrete layouts supply those. Position getters return the near edge on
// screen and the Ext getters the far edge, so their difference is the size along that axis.
// Position setters write raw coordinates, which for turned labels calls for the offset from
// GetOffsChannelLabelsAxSubGroups.
class QObject;
class TChnLabel;
class TSubHeader;

// Has no data members, and its operations are const, so one instance can serve any number of
// headers.
class TLayouter {
public:
    virtual ~TLayouter() = default;

    virtual void SetPosAxGroups(THdrControl& P, float V) const = 0;
    virtual void SetPosAxSubGroups(THdrControl& P, float V) const = 0;
    // Takes the group axis first whatever the orientation, so the values are not in X, Y order for
    // the vertical layout.
    virtual void SetPos(THdrControl& P, float axGrpsV, float axSubGrpsV) const = 0;
    // Moves the control along one axis and leaves the other coordinate alone. Anything but
    // axGroups is taken as the nesting axis.
    void SetPos(THdrControl& P, TAxis Ax, float V) const {
        if (Ax == axGroups)
            SetPosAxGroups(P, V);
        else
            SetPosAxSubGroups(P, V);
    }
    float GetPos(const THdrControl& C, TAxis Ax) const {
        return Ax == axGroups ? GetPosAxGroups(C) : GetPosAxSubGroups(C);
    }
    // For a turned label the near edge along nesting is Y - Width, not Y, so a value read here is
    // not always one that can be handed back to SetPos.
    virtual float GetPosAxGroups(const THdrControl& C) const = 0;
    virtual float GetPosAxSubGroups(const THdrControl& C) const = 0;
    // The far edge, where a following neighbour can begin.
    virtual float GetExtPosAxGroups(const THdrControl& C) const = 0;
    virtual float GetExtPosAxSubGroups(const THdrControl& C) const = 0;
    float GetExtPos(const THdrControl& C, TAxis Ax) const {
        return Ax == axGroups ? GetExtPosAxGroups(C) : GetExtPosAxSubGroups(C);
    }
    virtual void SetSizeAxGroups(THdrControl& C, float V) const = 0;
    virtual void SetSizeAxSubGroups(THdrControl& C, float V) const = 0;
    // Sets both sizes, again with the group axis first. Each field that really changes raises
    // THdrControl's geometry generation.
    virtual void SetSize(THdrControl& C, float AxGrpsV, float AxSubGrpsV) const = 0;
    void SetSize(THdrControl& C, TAxis Ax, float V) const {
        if (Ax == axGroups)
            SetSizeAxGroups(C, V);
        else
            SetSizeAxSubGroups(C, V);
    }
    virtual float GetSizeAxGroups(const THdrControl& C) const = 0;
    virtual float GetSizeAxSubGroups(const THdrControl& C) const = 0;
    float GetSize(const THdrControl& C, TAxis Ax) const {
        return Ax == axGroups ? GetSizeAxGroups(C) : GetSizeAxSubGroups(C);
    }
    // The minimum comes from the sub-header itself if it is 0 or more, otherwise from HdrCfg.
    virtual float GetMinSizeAxGroups(const TSubHeader& Hdr) const = 0;
    virtual float GetMinSizeAxSubGroups(const TSubHeader& Hdr) const = 0;
    // Returns a new label parented to AOwner and already turned as the layout needs, but without
    // text, size or channel data until TChnLabel::Init is called.
    virtual TChnLabel* CreateChannelLabel(QObject* AOwner) const = 0;
    // Distance from a label's near edge along nesting to the coordinate that SetPos expects: the
    // label's width when turned, 0 when upright.
    virtual float GetOffsChannelLabelsAxSubGroups(QSizeF sizeLabel) const = 0;

protected:
    TLayouter() = default;
};

using CLayouter = const TLayouter*;

// Overriding one SetPos or SetSize hides the base's overloads of that name, so the using
// declarations bring the TAxis forms back.
class THorizontalLayout final : public TLayouter {
public:
    static CLayouter Instance();
    using TLayouter::SetPos;
    using TLayouter::SetSize;

    void SetPosAxGroups(THdrControl& P, float V) const override;
    void SetPosAxSubGroups(THdrControl& P, float V) const override;
    void SetPos(THdrControl& P, float axGrpsV, float axSubGrpsV) const override;
    float GetPosAxGroups(const THdrControl& C) const override;
    float GetPosAxSubGroups(const THdrControl& C) const override;
    float GetExtPosAxGroups(const THdrControl& C) const override;
    float GetExtPosAxSubGroups(const THdrControl& C) const override;
    void SetSizeAxGroups(THdrControl& C, float V) const override;
    void SetSizeAxSubGroups(THdrControl& C, float V) const override;
    void SetSize(THdrControl& C, float AxGrpsV, float AxSubGrpsV) const override;
    float GetSizeAxGroups(const THdrControl& C) const override;
    float GetSizeAxSubGroups(const THdrControl& C) const override;
    float GetMinSizeAxGroups(const TSubHeader& Hdr) const override;
    float GetMinSizeAxSubGroups(const TSubHeader& Hdr) const override;
    TChnLabel* CreateChannelLabel(QObject* AOwner) const override;
    float GetOffsChannelLabelsAxSubGroups(QSizeF sizeLabel) const override;
};

// Needs no distinction between labels and other controls, as both keep Width along X and Height
// along Y.
class TVerticalLayout final : public TLayouter {
public:
    static CLayouter Instance();
    using TLayouter::SetPos;
    using TLayouter::SetSize;

    void SetPosAxGroups(THdrControl& P, float V) const override;
    void SetPosAxSubGroups(THdrControl& P, float V) const override;
    void SetPos(THdrControl& P, float axGrpsV, float axSubGrpsV) const override;
    float GetPosAxGroups(const THdrControl& C) const override;
    float GetPosAxSubGroups(const THdrControl& C) const override;
    float GetExtPosAxGroups(const THdrControl& C) const override;
    float GetExtPosAxSubGroups(const THdrControl& C) const override;
    void SetSizeAxGroups(THdrControl& C, float V) const override;
    void SetSizeAxSubGroups(THdrControl& C, float V) const override;
    void SetSize(THdrControl& C, float AxGrpsV, float AxSubGrpsV) const override;
    float GetSizeAxGroups(const THdrControl& C) const override;
    float GetSizeAxSubGroups(const THdrControl& C) const override;
    float GetMinSizeAxGroups(const TSubHeader& Hdr) const override;
    float GetMinSizeAxSubGroups(const TSubHeader& Hdr) const override;
    TChnLabel* CreateChannelLabel(QObject* AOwner) const override;
    float GetOffsChannelLabelsAxSubGroups(QSizeF sizeLabel) const override;
};
