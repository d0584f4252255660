// SPDX-License-Identifier: GPL-3.0-or-later
#include "headers/HeaderChnLabel.h"
#include "tests/common/TestApp.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks a channel label without building a full header. The Init tests hang its node under a bare
// group node and read back the channel data and text, while the others set size, position, turn
// and highlight directly. This subclass counts Repaint calls and still forwards them, so the
// highlight test can tell a real change from a repeated one. That test calls TestApp() first
// because a QWidget needs an application object.
class TCountingLabel : public TChnLabel {
public:
    using TChnLabel::TChnLabel;
    int Repaints = 0;
    void Repaint() override {
        ++Repaints;
        TChnLabel::Repaint();
    }
};

} // namespace

TEST(ChnLabel, InitFillsTheChannelFromItsGroup) {
    THdrNode group(nullptr);
    group.Data.Chn.Info = QStringLiteral(" Main");
    TChnLabel lb(nullptr);
    // The node must hang under the group before Init, which puts the group's Info in front of the
    // number: " Main" and " 5" give " Main 5".
    group.Add(lb.Node());
    lb.Init(4, 104, 5, QSizeF(26, 16));

    const TChnInfo& c = lb.Node()->Data.Chn;
    EXPECT_EQ(lb.Node()->Data.C, &lb);
    EXPECT_EQ(c.Info, QStringLiteral(" Main 5"));
    EXPECT_TRUE(c.Name.isEmpty());
    EXPECT_EQ(c.IntNr, 4);
    EXPECT_EQ(c.ChnId, 104);
    EXPECT_EQ(c.UsrNr, 5);
    EXPECT_EQ(c.NumChn, 1);
    EXPECT_EQ(lb.Text(), QStringLiteral("5"));
    EXPECT_TRUE(lb.TextAlign() & Qt::AlignRight);
    EXPECT_FLOAT_EQ(lb.Width(), 26);
    EXPECT_FLOAT_EQ(lb.Height(), 16);
    // A channel never expands, so it is always its own first visible node.
    EXPECT_FALSE(lb.Node()->GetExpanded());
    EXPECT_EQ(lb.Node()->FirstVisible(), lb.Node());
}

TEST(ChnLabel, UserNumberKeepsTheLowSixteenBitsButShowsTheWholeNumber) {
    THdrNode group(nullptr);
    TChnLabel lb(nullptr);
    group.Add(lb.Node());
    lb.Init(0, 0, 70000, QSizeF(26, 16));
    // 70000 - 65536 leaves 4464 in the 16-bit field; the text and Info are made from the full
    // number.
    EXPECT_EQ(lb.Node()->Data.Chn.UsrNr, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(lb.Text(), QStringLiteral("70000"));
    EXPECT_EQ(lb.Node()->Data.Chn.Info, QStringLiteral(" 70000"));
}

TEST(ChnLabel, TurnedLabelCoversTheTurnedBox) {
    TChnLabel lb(nullptr);
    lb.SetWidth(26);
    lb.SetHeight(16);
    lb.SetX(32);
    lb.SetY(50);
    EXPECT_EQ(lb.Geometry(), QRectF(32, 50, 26, 16));
    // The turn pivots on (32, 50): the side of 26 now runs up from y 50 to 24, the side of 16
    // right from x 32 to 48.
    lb.SetRotationAngle(-90);
    EXPECT_EQ(lb.Geometry(), QRectF(32, 24, 16, 26));
}

TEST(ChnLabel, HighlightRepaintsOnlyOnChangeAndTintsTheBox) {
    TestApp();
    QWidget owner;
    owner.resize(40, 20);
    auto* lb = new TCountingLabel(&owner);
    lb->SetWidth(26);
    lb->SetHeight(16);
    // Drops any repaints the size setters have caused, so that the counts below belong to the
    // highlight alone.
    lb->Repaints = 0;

    lb->SetHighLighted(true);
    lb->SetHighLighted(true);
    EXPECT_EQ(lb->Repaints, 1);
    EXPECT_TRUE(lb->HighLighted());

    auto render = [&] {
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        lb->Paint(p, ViewColors(owner.palette()));
        return img.pixel(2, 2); // inside the box, away from the number
    };
    // Red and green keep 95 % of 255, about 242; blue adds 5 % of 128 to that and comes to about
    // 249.
    const QColor tinted(render());
    // Dark blue at 5 % over white.
    EXPECT_NEAR(tinted.red(), 242, 1);
    EXPECT_NEAR(tinted.green(), 242, 1);
    EXPECT_NEAR(tinted.blue(), 249, 1);

    lb->SetHighLighted(false);
    EXPECT_EQ(lb->Repaints, 2);
    EXPECT_EQ(QColor(render()), QColor(Qt::white));
}
