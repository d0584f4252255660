// SPDX-License-Identifier: GPL-3.0-or-later
// What the headers tell on hover: the whole caption of a group, the description of a channel.
#include "HdrFixture.h"
#include "headers/FitText.h"
#include "tests/common/ContrastProbe.h"

#include <QFontMetricsF>
#include <QStyle>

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

TEST(HeaderAids, FittedTextShrinksFirstThenShortensVisibly) {
    TestApp();
    QFont f;
    f.setPixelSize(13);
    const QString text = QStringLiteral("Sources");
    auto width = [](const TFittedText& t) { return QFontMetricsF(t.Font).horizontalAdvance(t.Text); };
    QFont smallest = f;
    smallest.setPixelSize(MinCaptionPixelSize);
    const qreal full = QFontMetricsF(f).horizontalAdvance(text);
    const qreal least = QFontMetricsF(smallest).horizontalAdvance(text);
    const struct {
        qreal Room;
        bool Whole;
        bool Smaller;
    } cases[] = {
        {full + 1, true, false},    // fits as it is
        {full * 0.8, true, true},   // a smaller size fits
        {least - 0.5, false, true}, // just too long at the smallest size: still visibly shortened
        {least * 0.5, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Room);
        const TFittedText t = FitText(text, f, c.Room, 20);
        EXPECT_LE(width(t), c.Room);
        EXPECT_EQ(t.Text == text, c.Whole) << t.Text.toStdString();
        EXPECT_EQ(t.Font.pixelSize() < 13, c.Smaller);
        if (!c.Whole) {
            EXPECT_TRUE(t.Text.endsWith(QChar(0x2026)));
            // "Source…" would read as long as the whole word.
            EXPECT_LE(t.Text.size(), text.size() - 1);
            EXPECT_TRUE(text.startsWith(t.Text.chopped(1)));
        }
    }
    EXPECT_EQ(FitText(text, f, 1, 20).Text, QString());
    EXPECT_EQ(FitText(QString(), f, 0, 0).Text, QString());
}

TEST(HeaderAids, CaptionsAndNumbersReadInALightAndADarkPalette) {
    THdrFixture F;
    auto cfg = F.Store("l.cfg", Layout);
    for (const QPalette& pal : {QApplication::style()->standardPalette(), DarkPalette()}) {
        SCOPED_TRACE(pal.color(QPalette::Window).name().toStdString());
        TBaseHeader* hdr = F.Build(THorizontalLayout::Instance(), *cfg);
        QScrollArea& box = F.BoxOf(*hdr);
        box.setPalette(pal);
        box.resize(500, 120);
        box.show();
        const QImage img = hdr->grab().toImage();
        auto* top = GroupAt(*hdr, {0});
        auto* bank = GroupAt(*hdr, {0, 0});
        // The title: its caption against the button's face.
        const QRect title(top->btnName->mapTo(hdr, QPoint(14, 2)), QSize(80, 16));
        const TContrastProbe t = ProbeContrast(img, title);
        EXPECT_GE(t.Ratio, TextContrast)
            << t.Ink.name().toStdString() << " on " << t.Background.name().toStdString();
        // A channel number against the backdrop.
        const QRect lb = LabelAt(*hdr, {0, 0, 0})->ScreenBox().translated(bank->mapTo(hdr, QPoint()));
        const TContrastProbe n = ProbeContrast(img, lb);
        EXPECT_GE(n.Ratio, TextContrast)
            << n.Ink.name().toStdString() << " on " << n.Background.name().toStdString();
        // The current column's label: its number still reads on the mark, and the mark shows.
        LabelAt(*hdr, {0, 0, 0})->SetMark(hmCurrent, true);
        const TContrastProbe m = ProbeContrast(hdr->grab().toImage(), lb);
        EXPECT_GE(m.Ratio, TextContrast)
            << m.Ink.name().toStdString() << " on " << m.Background.name().toStdString();
        EXPECT_GE(ContrastRatio(m.Background, n.Background), CurrentStandOut - 0.05)
            << m.Background.name().toStdString() << " over " << n.Background.name().toStdString();
        // The grid's stripes lift every backdrop colour, and a dot under them still reads.
        const TViewColors c = ViewColors(hdr->palette());
        for (const QColor& b : c.Backdrop) {
            const QColor stripe = MixColor(b, c.Stripe, StripeOpacity);
            EXPECT_GE(ContrastRatio(stripe, b), StripeStandOut) << b.name().toStdString();
            EXPECT_GE(ContrastRatio(MixColor(stripe, c.Dot, 0.8), stripe), MarkContrast)
                << b.name().toStdString();
        }
        box.hide();
    }
}
