// Aids for reading and finding one's way: hover texts, highlighted labels, search, zoom and
// the scroll position indicators.
#include "ShellFixture.h"

#include "CornerText.h"
#include "RotatedLabel.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>

namespace {

QString TipAt(QWidget* W, QPointF P) {
    QToolTip::hideText();
    QHelpEvent e(QEvent::ToolTip, P.toPoint(), W->mapToGlobal(P.toPoint()));
    QApplication::sendEvent(W, &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class ViewAidsTest : public ShellTest {};

TEST_F(ViewAidsTest, CellTipRepeatsTheReadOutWithTheRouteKindInWords) {
    Start();
    R().NewRouteAction();
    R().SetRouteMode(rmSet);
    R().SetRoute(D({0, 0}), S({0, 0}));  // Out 1 <- In 1
    R().SetRoute(D({0, 3}), S({1, 1}));  // Out 4 <- Mic 2: out of step with the collapsed Mic
    R().SetRoute(D({0, 2}), S({0, 0}));  // Out 3 <- In 1
    R().SetRouteMode(rmNone);
    M().Refresh();

    const struct {
        THdrNode* Dest;
        THdrNode* Src;
        const char* Kind;
    } cases[] = {{D({0, 0}), S({0, 0}), "routed"},
                 {D({0, 3}), S({1}), "partly routed"},
                 {D({0, 2}), S({0, 39}), "not routed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const QPointF p = Cell(c.Dest, c.Src);
        Move(&M(), p);
        const QString readOut = W->StatusText();
        ASSERT_FALSE(readOut.isEmpty());
        EXPECT_EQ(TipAt(&M(), p).toStdString(),
                  (readOut + QStringLiteral("\n") + QString::fromLatin1(c.Kind)).toStdString());
    }
    // Beyond the last cell there is nothing to tell.
    qobject_cast<TSubHeader*>(S({0})->Data.C)->SetExpanded(false);
    EXPECT_EQ(W->CellToolTip(QPointF(M().width() - 1, M().height() - 1)), QString());
}

TEST_F(ViewAidsTest, CornerCaptionsShrinkOrShortenButNeverOverflow) {
    QFont f;
    f.setPixelSize(13);
    const qreal full = QFontMetricsF(f).horizontalAdvance(QStringLiteral("Destinations"));
    const struct {
        qreal Room;
        bool Whole;
    } cases[] = {{full + 10, true}, {full * 0.8, true}, {full * 0.3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Room);
        const TFittedText t = FitCornerText(QStringLiteral("Destinations"), f, c.Room, 20);
        EXPECT_LE(QFontMetricsF(t.Font).horizontalAdvance(t.Text), c.Room);
        EXPECT_EQ(t.Text == QStringLiteral("Destinations"), c.Whole) << t.Text.toStdString();
        if (!c.Whole) {
            EXPECT_TRUE(t.Text.endsWith(QLatin1Char('.')));
            EXPECT_GE(t.Text.size(), 2);
        }
    }

    // In the window the corner labels keep their whole texts; what they draw fits their boxes.
    Start();
    auto* horz = W->findChild<TRotatedLabel*>(QStringLiteral("lbHorz"));
    auto* vert = W->findChild<TFitLabel*>(QStringLiteral("lbVert"));
    ASSERT_TRUE(horz && vert);
    EXPECT_EQ(horz->Text(), W->SectionHorizontal());
    EXPECT_EQ(vert->text(), W->SectionVertical());
    const TFittedText h = horz->Shown(), v = vert->Shown();
    EXPECT_LE(QFontMetricsF(h.Font).horizontalAdvance(h.Text), horz->height());
    EXPECT_LE(QFontMetricsF(v.Font).horizontalAdvance(v.Text), vert->contentsRect().width());
}
