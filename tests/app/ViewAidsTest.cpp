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

namespace {

// The nodes of both headers that carry Mark.
std::vector<const THdrNode*> Marked(const TBaseHeader& A, const TBaseHeader& B, uint8_t Mark) {
    std::vector<const THdrNode*> r;
    std::function<void(const THdrNode*)> walk = [&](const THdrNode* n) {
        if (NodeMarks(n) & Mark) r.push_back(n);
        for (const THdrNode* s : n->Subs()) walk(s);
    };
    walk(A.Node());
    walk(B.Node());
    return r;
}

} // namespace

TEST_F(ViewAidsTest, LabelsOfTheCurrentCellAndItsSourceStandOutAndNeverStayBehind) {
    Start();
    R().NewRouteAction();
    R().SetRouteMode(rmSet);
    R().SetRoute(D({0, 0}), S({0, 2}));  // Out 1 <- In 3
    R().SetRoute(D({0, 1}), S({1, 0}));  // Out 2 <- Mic 1 (collapsed)
    R().SetRouteMode(rmNone);
    M().Refresh();
    auto marked = [&](uint8_t Mark) {
        auto v = Marked(Dest(), Src(), Mark);
        std::sort(v.begin(), v.end());
        return v;
    };
    auto sorted = [](std::vector<const THdrNode*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    // A channel row and a collapsed group column: the group's button carries the mark.
    const struct {
        THdrNode* Dest;
        THdrNode* Src;
        THdrNode* Feeding;
    } cases[] = {{D({0, 0}), S({0, 5}), S({0, 2})}, {D({0, 1}), S({1}), S({1})}};
    for (const auto& c : cases) {
        Move(&M(), Cell(c.Dest, c.Src));
        EXPECT_EQ(marked(hmCurrent), sorted({c.Dest, c.Src}));
        EXPECT_EQ(marked(hmSource), std::vector<const THdrNode*>{c.Feeding});
    }

    // A committed route moves the quiet mark to the new source.
    const QPointF p = Cell(D({0, 1}), S({0, 7}));
    Press(&M(), p);
    Release(&M(), p);
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(hmSource), std::vector<const THdrNode*>{S({0, 7})});

    // Leaving the grid takes every mark away.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&M(), &leave);
    EXPECT_TRUE(marked(hmCurrent | hmSource).empty());

    // Scrolling: the marks are exactly the matrix's current cell, whatever it is now.
    Move(&M(), Cell(D({0, 0}), S({0, 0})));
    ASSERT_FALSE(marked(hmCurrent).empty());
    W->ScrollBoxH()->horizontalScrollBar()->setValue(40);
    const auto cell = M().RouteNodeEx();
    if (cell.Valid() && !M().MarkerV().isEmpty())
        EXPECT_EQ(marked(hmCurrent), sorted({cell.Dest->Node, cell.Source->Node}));
    else
        EXPECT_TRUE(marked(hmCurrent | hmSource).empty());
}
