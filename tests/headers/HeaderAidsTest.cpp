// SPDX-License-Identifier: GPL-3.0-or-later
// What the headers tell on hover: the whole caption of a group, the description of a channel.
#include "HdrFixture.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QByteArray Layout = "[Matrix\\Sources\\0]\r\nName=Network A\r\nChns=1-64\r\nChnId=0\r\n"
                          "[Matrix\\Sources\\0\\0]\r\nName=Bank 129-192 Long Caption\r\nChns=1-2\r\n"
                          "[Matrix\\Sources\\0\\1]\r\nChns=3-64\r\n";

// The tip Qt shows when the pointer rests at P on W.
QString TipAt(QWidget* W, QPoint P) {
    QToolTip::hideText();
    QHelpEvent e(QEvent::ToolTip, P, W->mapToGlobal(P));
    QApplication::sendEvent(W, &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

TEST(HeaderAids, TitleButtonsAndChannelLabelsTellTheirWholeText) {
    THdrFixture F;
    auto cfg = F.Store("l.cfg", Layout);
    for (CLayouter L : {CLayouter(THorizontalLayout::Instance()), CLayouter(TVerticalLayout::Instance())}) {
        TBaseHeader* hdr = F.Build(L, *cfg);
        F.BoxOf(*hdr).resize(400, 400);
        F.BoxOf(*hdr).show();
        auto* top = qobject_cast<TSubHeader*>(hdr->Node()->Subs()[0]->Data.C);
        auto* bank = qobject_cast<TSubHeader*>(hdr->Node()->Subs()[0]->Subs()[0]->Data.C);
        auto* rest = qobject_cast<TSubHeader*>(hdr->Node()->Subs()[0]->Subs()[1]->Data.C);
        ASSERT_TRUE(top && bank && rest);

        // A two-channel group is far too narrow for its caption: the tip has all of it.
        EXPECT_EQ(
            TipAt(bank->btnName, QPoint(3, 3)),
            QStringLiteral("Bank 129-192 Long Caption\nChannels 1-2\nNetwork A Bank 129-192 Long Caption"));
        EXPECT_EQ(TipAt(top->btnName, QPoint(3, 3)), QStringLiteral("Network A\nChannels 1-64"));
        // A group named by its range adds nothing to its parent's description.
        EXPECT_EQ(rest->ToolTipText(), QStringLiteral("3-64\nChannels 3-64\nNetwork A"));

        // A channel label: its description; the gap between the label and the button: none.
        const TChnLabel* lb = qobject_cast<TChnLabel*>(bank->Node()->Subs()[1]->Data.C);
        ASSERT_NE(lb, nullptr);
        EXPECT_EQ(TipAt(bank, lb->Geometry().center().toPoint()),
                  QStringLiteral("Network A Bank 129-192 Long Caption 2"));
        EXPECT_EQ(bank->LabelAt(lb->Geometry().center()), lb);
        EXPECT_EQ(bank->LabelAt(QPointF(-5, -5)), nullptr);

        // Collapsed, the labels are gone and tell nothing.
        bank->SetExpanded(false);
        EXPECT_EQ(bank->LabelAt(lb->Geometry().center()), nullptr);
        F.BoxOf(*hdr).hide();
    }
}
