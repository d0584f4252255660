// SPDX-License-Identifier: GPL-3.0-or-later
#include "headers/HeaderChnLabel.h"
#include "headers/HeaderLayouters.h"

#include <gtest/gtest.h>

namespace {

// A plain control (not a label): the layouters read and write X, Y, Width, Height as they are.
class TBox : public THdrControl {};

struct TExtents {
    float g0, g1, s0, s1; // start and far end along axGroups and axSubGroups
};

// The values must stay in the order of the TExtents fields, which are filled by position.
TExtents Measure(CLayouter L, const THdrControl& C) {
    return {L->GetPos(C, axGroups), L->GetExtPos(C, axGroups), L->GetPos(C, axSubGroups),
            L->GetExtPos(C, axSubGroups)};
}

void ExpectExtents(const TExtents& got, const TExtents& want) {
    EXPECT_FLOAT_EQ(got.g0, want.g0);
    EXPECT_FLOAT_EQ(got.g1, want.g1);
    EXPECT_FLOAT_EQ(got.s0, want.s0);
    EXPECT_FLOAT_EQ(got.s1, want.s1);
}

// The label is created without a parent, so the returned pointer owns it. Width and height are
// those of the unturned label, 26 along the text and 16 across it, whichever way the layouter
// turns it.
std::unique_ptr<TChnLabel> MakeLabel(CLayouter L, float x, float y) {
    std::unique_ptr<TChnLabel> lb(L->CreateChannelLabel(nullptr));
    lb->SetWidth(26);
    lb->SetHeight(16);
    lb->SetX(x);
    lb->SetY(y);
    return lb;
}

} // namespace

TEST(Layouters, MeasureLabelsAndGroupsAlongBothAxes) {
    auto hl = MakeLabel(THorizontalLayout::Instance(), 100, 50);
    // This label is turned by -90 degrees, so its text runs upwards from Y. Along the groups it
    // covers its height, 100 to 100 + 16 = 116; along the sub-groups it covers its width and ends
    // at Y, 50 - 26 = 24 to 50.
    ExpectExtents(Measure(THorizontalLayout::Instance(), *hl), {100, 116, 24, 50});
    EXPECT_FLOAT_EQ(THorizontalLayout::Instance()->GetSize(*hl, axGroups), 16);
    EXPECT_FLOAT_EQ(THorizontalLayout::Instance()->GetSize(*hl, axSubGroups), 26);

    TBox grp;
    THorizontalLayout::Instance()->SetPos(grp, 100, 24);
    THorizontalLayout::Instance()->SetSize(grp, 52, 20);
    EXPECT_FLOAT_EQ(grp.Width(), 52);
    EXPECT_FLOAT_EQ(grp.Height(), 20);
    // A plain control is not turned, so width and height keep their usual axes: 100 + 52 = 152 and
    // 24 + 20 = 44.
    ExpectExtents(Measure(THorizontalLayout::Instance(), grp), {100, 152, 24, 44});

    auto vl = MakeLabel(TVerticalLayout::Instance(), 56, 32);
    // In the vertical layout groups run along Y and labels lie flat: 32 + 16 = 48 and 56 + 26 =
    // 82.
    ExpectExtents(Measure(TVerticalLayout::Instance(), *vl), {32, 48, 56, 82});

    TBox vg;
    TVerticalLayout::Instance()->SetPos(vg, 100, 24); // groups axis first: Y 100, X 24
    TVerticalLayout::Instance()->SetSize(vg, 16, 82); // groups-axis extent is the height
    EXPECT_FLOAT_EQ(vg.X(), 24);
    EXPECT_FLOAT_EQ(vg.Y(), 100);
    EXPECT_FLOAT_EQ(vg.Width(), 82);
    EXPECT_FLOAT_EQ(vg.Height(), 16);
    ExpectExtents(Measure(TVerticalLayout::Instance(), vg), {100, 116, 24, 106});
}

TEST(Layouters, SettersFollowTheAxisMapping) {
    // Each row: layouter, control is a label, axis, value; expected X, Y, Width, Height afterwards.
    struct Row {
        CLayouter L;
        bool label;
        TAxis ax;
        bool size; // SetSize rather than SetPos
        float x, y, w, h;
    };
    const CLayouter H = THorizontalLayout::Instance(), V = TVerticalLayout::Instance();
    // The 7 may reach just one property; the others must keep their starting values of 0, 0, 26
    // and 16. For a label in H, SetPos along the sub-groups writes Y itself, while GetPos there
    // reports Y less the width, so the two are not inverse to each other.
    const Row rows[] = {
        {H, false, axGroups, false, 7, 0, 26, 16}, {H, false, axSubGroups, false, 0, 7, 26, 16},
        {H, true, axGroups, false, 7, 0, 26, 16},  {H, true, axSubGroups, false, 0, 7, 26, 16},
        {V, false, axGroups, false, 0, 7, 26, 16}, {V, false, axSubGroups, false, 7, 0, 26, 16},
        {H, false, axGroups, true, 0, 0, 7, 16},   {H, false, axSubGroups, true, 0, 0, 26, 7},
        {H, true, axGroups, true, 0, 0, 26, 7},    {H, true, axSubGroups, true, 0, 0, 7, 16},
        {V, true, axGroups, true, 0, 0, 26, 7},    {V, true, axSubGroups, true, 0, 0, 7, 16},
    };
    for (const Row& r : rows) {
        // A new control for each row, so that no value set by an earlier row remains.
        std::unique_ptr<THdrControl> c;
        if (r.label)
            c.reset(r.L->CreateChannelLabel(nullptr));
        else
            c = std::make_unique<TBox>();
        c->SetWidth(26);
        c->SetHeight(16);
        if (r.size)
            r.L->SetSize(*c, r.ax, 7);
        else
            r.L->SetPos(*c, r.ax, 7);
        EXPECT_FLOAT_EQ(c->X(), r.x);
        EXPECT_FLOAT_EQ(c->Y(), r.y);
        EXPECT_FLOAT_EQ(c->Width(), r.w);
        EXPECT_FLOAT_EQ(c->Height(), r.h);
    }

    // The two-value forms: labels swap in the top-edge layouter, nothing swaps for the left edge.
    auto hl = MakeLabel(H, 0, 0);
    // The size along the groups comes first: 16 becomes the height of the turned label and 26 its
    // width.
    H->SetSize(*hl, 16, 26);
    EXPECT_FLOAT_EQ(hl->Width(), 26);
    EXPECT_FLOAT_EQ(hl->Height(), 16);
    auto vl = MakeLabel(V, 0, 0);
    V->SetPos(*vl, 32, 56);
    EXPECT_FLOAT_EQ(vl->X(), 56);
    EXPECT_FLOAT_EQ(vl->Y(), 32);
}

TEST(Layouters, CreatedLabelsAndLabelOffsets) {
    std::unique_ptr<TChnLabel> h(THorizontalLayout::Instance()->CreateChannelLabel(nullptr));
    std::unique_ptr<TChnLabel> v(TVerticalLayout::Instance()->CreateChannelLabel(nullptr));
    EXPECT_FLOAT_EQ(h->RotationAngle(), -90);
    EXPECT_FLOAT_EQ(v->RotationAngle(), 0);
    // A turned label extends upwards from its Y, so Y has to lie one label width below the place
    // where the label should start, as with 24 + 26 = 50 in the measuring test. A flat label
    // starts at its X and needs no offset.
    EXPECT_FLOAT_EQ(THorizontalLayout::Instance()->GetOffsChannelLabelsAxSubGroups(QSizeF(26, 16)), 26);
    EXPECT_FLOAT_EQ(TVerticalLayout::Instance()->GetOffsChannelLabelsAxSubGroups(QSizeF(26, 16)), 0);
}
