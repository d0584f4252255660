// SPDX-License-Identifier: GPL-3.0-or-later
// Aids for reading and finding one's way: hover texts, highlighted labels, search, zoom and
// the scroll position indicators.
#include "ShellFixture.h"

#include "app/CornerText.h"
#include "app/RotatedLabel.h"
#include "app/SearchBox.h"
#include "matrix/ScrollIndicator.h"
#include "tests/common/ContrastProbe.h"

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

// Net A (In 1-128) with two banks of stereo pairs; only the first branch starts expanded, so a
// channel of the second bank lies two collapsed levels deep.
QByteArray NestedLayout() {
    QByteArray s = "[Matrix\\Sources]\r\nDimension=horizontal\r\n"
                   "[Matrix\\Sources\\0]\r\nName=Net A\r\nChns=1-128\r\nChnId=512\r\n";
    for (int b = 0; b < 2; ++b) {
        const QByteArray bank = "[Matrix\\Sources\\0\\" + QByteArray::number(b) + "]";
        s += bank + "\r\nName=Bank " + QByteArray::number(b * 64 + 1) + "-" +
             QByteArray::number(b * 64 + 64) + "\r\nChns=" + QByteArray::number(b * 64 + 1) + "-" +
             QByteArray::number(b * 64 + 64) + "\r\n";
        for (int k = 0; k < 32; ++k) {
            const int f = b * 64 + 2 * k + 1;
            s += "[Matrix\\Sources\\0\\" + QByteArray::number(b) + "\\" + QByteArray::number(k) +
                 "]\r\nChns=" + QByteArray::number(f) + "-" + QByteArray::number(f + 1) + "\r\n";
        }
    }
    s += "[Matrix\\Destinations]\r\nDimension=vertical\r\n"
         "[Matrix\\Destinations\\0]\r\nName=Out\r\nChns=1-32\r\nChnId=0\r\n";
    return s;
}

class NestedViewTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), NestedLayout()}});
    }
    TfrmMain& Start() {
        ShellTest::Start();
        W->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(W.get()));
        return *W;
    }
    const TMatrix::THdrNodeInfo* Column(const THdrNode* N) const {
        for (const auto& I : M().Nodes(dimH).L)
            if (I->Node == N) return I.get();
        return nullptr;
    }
};

TEST_F(ViewAidsTest, CellTipRepeatsTheReadOutWithTheRouteKindInWords) {
    Start();
    R().NewRouteAction();
    R().SetRouteMode(rmSet);
    R().SetRoute(D({0, 0}), S({0, 0})); // Out 1 <- In 1
    R().SetRoute(D({0, 3}), S({1, 1})); // Out 4 <- Mic 2: out of step with the collapsed Mic
    R().SetRoute(D({0, 2}), S({0, 0})); // Out 3 <- In 1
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
    EXPECT_EQ(W->ViewAids().CellToolTip(QPointF(M().width() - 1, M().height() - 1)), QString());
}

// A dark desktop theme: the corner captions, the channel numbers and the dots stand out from
// what lies behind them, as they do in a light one.
TEST_F(ViewAidsTest, ADarkPaletteKeepsCaptionsNumbersAndDotsReadable) {
    Start();
    Route(D({0, 0}), S({0, 0}));
    W->setPalette(DarkPalette());
    QCoreApplication::processEvents();
    const QImage img = W->grab().toImage();
    auto probe = [&](const QWidget* Part, const QRect& Area = QRect()) {
        const QRect a = Area.isNull() ? Part->rect() : Area;
        return ProbeContrast(img, QRect(Part->mapTo(W.get(), a.topLeft()), a.size()));
    };
    for (const char* name : {"lbVert", "lbHorz"}) {
        SCOPED_TRACE(name);
        const TContrastProbe c = probe(W->findChild<QWidget*>(QLatin1String(name)));
        ASSERT_TRUE(W->findChild<QWidget*>(QLatin1String(name))->isVisible());
        EXPECT_GE(c.Ratio, TextContrast)
            << c.Ink.name().toStdString() << " on " << c.Background.name().toStdString();
    }
    // The backdrop itself went dark.
    EXPECT_LT(Luminance(probe(W->CornerPanel()).Background), 0.2);
    // A routed cell: its dot against the cell.
    const QPointF dot = Cell(D({0, 0}), S({0, 0}));
    const TContrastProbe d = probe(&M(), QRect((dot - QPointF(6, 6)).toPoint(), QSize(12, 12)));
    EXPECT_GE(d.Ratio, MarkContrast) << d.Ink.name().toStdString() << " on "
                                     << d.Background.name().toStdString();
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
            // Visibly shorter: the ellipsis takes the place of two letters at least.
            EXPECT_TRUE(t.Text.endsWith(QChar(0x2026))) << t.Text.toStdString();
            EXPECT_LE(t.Text.size(), QStringLiteral("Destinations").size() - 1);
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
        for (const THdrNode* s : n->Subs())
            walk(s);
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
    R().SetRoute(D({0, 0}), S({0, 2})); // Out 1 <- In 3
    R().SetRoute(D({0, 1}), S({1, 0})); // Out 2 <- Mic 1 (collapsed)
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

TEST_F(NestedViewTest, SearchExpandsScrollsToAndMarksADeepChannel) {
    Start();
    THdrNode* bank2 = S({0, 1});
    THdrNode* pair = S({0, 1, 17}); // 99-100
    THdrNode* ch100 = S({0, 1, 17, 1});
    ASSERT_FALSE(qobject_cast<TSubHeader*>(bank2->Data.C)->Expanded());
    ASSERT_FALSE(qobject_cast<TSubHeader*>(pair->Data.C)->Expanded());

    QTest::keyClick(W.get(), Qt::Key_F, Qt::ControlModifier);
    TSearchBox* box = W->ViewAids().SearchField();
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(M().geometry().contains(box->geometry()));
    QTest::keyClicks(box, QStringLiteral("65-128 100"));

    EXPECT_EQ(W->ViewAids().FoundNode(), ch100);
    EXPECT_EQ(W->ViewAids().MatchCount(), 1);
    EXPECT_TRUE(qobject_cast<TSubHeader*>(bank2->Data.C)->Expanded());
    EXPECT_TRUE(qobject_cast<TSubHeader*>(pair->Data.C)->Expanded());
    EXPECT_TRUE(NodeMarks(ch100) & hmFound);
    EXPECT_FALSE(box->NoMatch());
    // Its column lies wholly in the grid.
    const auto* col = Column(ch100);
    ASSERT_NE(col, nullptr);
    EXPECT_GE(col->Pos, 0);
    EXPECT_LE(col->Pos + col->Size, M().width());

    // Nothing found: said in the field, and no mark stays.
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_TRUE(box->NoMatch());
    EXPECT_EQ(W->ViewAids().FoundNode(), nullptr);
    EXPECT_FALSE(NodeMarks(ch100) & hmFound);

    // Case does not matter; Enter and F3 go on, Shift+F3 back, round the ends.
    box->clear();
    QTest::keyClicks(box, QStringLiteral("bANK"));
    ASSERT_EQ(W->ViewAids().MatchCount(), 2);
    EXPECT_EQ(W->ViewAids().FoundNode(), S({0, 0}));
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        THdrNode* Then;
    } steps[] = {{Qt::Key_Return, Qt::NoModifier, bank2},
                 {Qt::Key_F3, Qt::NoModifier, S({0, 0})},
                 {Qt::Key_F3, Qt::ShiftModifier, bank2}};
    for (const auto& st : steps) {
        QTest::keyClick(box, st.Key, st.Mods);
        EXPECT_EQ(W->ViewAids().FoundNode(), st.Then);
    }
    EXPECT_TRUE(NodeMarks(bank2) & hmFound);
    EXPECT_FALSE(NodeMarks(S({0, 0})) & hmFound);

    // Escape closes the field and takes the mark away.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(NodeMarks(bank2) & hmFound);
    // The keyboard is back with the grid: the arrows move the current cell at once.
    EXPECT_EQ(W->focusWidget(), &M());
    QTest::keyClick(W->focusWidget(), Qt::Key_Right);
    EXPECT_NE(M().CurrentCell()[dimH], nullptr);
}

TEST_F(ViewAidsTest, ScrollIndicatorsShowTheViewThenFadeAndNeverTakeInputOrSpace) {
    Start();
    const QRect grid = M().geometry();
    TScrollIndicator* h = W->ViewAids().ScrollIndicator(Qt::Horizontal);
    TScrollIndicator* v = W->ViewAids().ScrollIndicator(Qt::Vertical);
    ASSERT_TRUE(h && v);
    EXPECT_FALSE(h->isVisible());

    QScrollBar* bar = W->ScrollBoxH()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    ASSERT_TRUE(h->isVisible());
    EXPECT_EQ(M().geometry(), grid);
    // Along the bottom edge, over the grid; the thumb tells the visible share of the whole.
    EXPECT_EQ(h->geometry().bottom(), M().rect().bottom());
    const qreal total = W->HeaderH()->width();
    EXPECT_NEAR(h->Thumb().left(), 100.0 / total * h->width(), 1);
    EXPECT_NEAR(h->Thumb().width(), M().width() / total * h->width(), 1);

    // The pointer over the bar is over the grid: events and hover texts reach the matrix.
    const QPoint under = h->geometry().center();
    EXPECT_EQ(M().childAt(under), nullptr);
    EXPECT_EQ(QApplication::widgetAt(M().mapToGlobal(under)), &M());
    Move(&M(), QPointF(under));
    EXPECT_TRUE(M().RouteNodeEx().Valid());

    // A second after the view stopped, the bar fades away.
    QTRY_VERIFY_WITH_TIMEOUT(!h->isVisible(), TScrollIndicator::ShowMs + TScrollIndicator::FadeMs + 1500);
    // Everything in view: no bar at all.
    h->SetRange(0, 100, 100);
    EXPECT_FALSE(h->isVisible());
}

namespace {

// Where the control of a header node shows on screen.
QRect ScreenRectOf(const THdrNode* N) {
    if (auto* lb = qobject_cast<TChnLabel*>(N->Data.C)) {
        auto* owner = qobject_cast<QWidget*>(lb->parent());
        return QRect(owner->mapToGlobal(lb->ScreenBox().topLeft()), lb->ScreenBox().size());
    }
    auto* g = qobject_cast<TSubHeader*>(N->Data.C);
    return QRect(g->btnName->mapToGlobal(QPoint(0, 0)), g->btnName->size());
}

} // namespace

class ZoomTest : public ViewAidsTest {
protected:
    // Every column and row of the matrix starts and ends exactly where its header control does.
    void ExpectAligned() {
        const QPoint m = M().mapToGlobal(QPoint(0, 0));
        for (TDimension d : {dimH, dimV})
            for (const auto& I : M().Nodes(d).L) {
                const QRect r = ScreenRectOf(I->Node);
                const int start = d == dimH ? r.left() - m.x() : r.top() - m.y();
                const int len = d == dimH ? r.width() : r.height();
                ASSERT_EQ(I->Pos, start) << (d == dimH ? "column " : "row ") << I->Idx;
                ASSERT_EQ(I->Size, len) << (d == dimH ? "column " : "row ") << I->Idx;
            }
    }
    int Zoom() const { return W->Zoom(); }
};

TEST_F(ZoomTest, HeadersAndGridStayAlignedAtEveryScale) {
    Start();
    W->ScrollBoxH()->horizontalScrollBar()->setValue(37);
    for (int z : {50, 100, 300, 110, 67}) {
        SCOPED_TRACE(z);
        W->ViewAids().ZoomAt(z, QPointF(10, 10));
        ASSERT_EQ(Zoom(), z);
        EXPECT_FLOAT_EQ(W->HeaderH()->Zoom(), z / 100.0f);
        // Cells scale with the labels: one channel is 16 logical units.
        const auto& col0 = *M().Nodes(dimH).L[0];
        EXPECT_EQ(col0.Size, HdrPixel(16 * z / 100.0f));
        // The corner takes the headers' depths; the grid starts where they end.
        EXPECT_EQ(W->CornerPanel()->size(), QSize(W->HeaderV()->width(), W->HeaderH()->height()));
        // Its captions keep clear of the buttons, however small it gets.
        for (const char* label : {"lbHorz", "lbVert"})
            for (const char* button : {"btnMenu", "btnView"}) {
                const auto* l = W->findChild<QWidget*>(QLatin1String(label));
                const auto* b = W->findChild<QWidget*>(QLatin1String(button));
                ASSERT_TRUE(l && b);
                if (!l->isVisible()) continue; // a corner smaller than the buttons
                EXPECT_FALSE(QRect(l->mapTo(W.get(), QPoint()), l->size())
                                 .intersects(QRect(b->mapTo(W.get(), QPoint()), b->size())))
                    << label << " " << button;
            }
        EXPECT_EQ(M().x(), W->ScrollBoxH()->x());
        EXPECT_EQ(M().y(), W->ScrollBoxV()->y());
        ExpectAligned();
        // The column stripe starts right below the channel's label.
        Move(&M(), Cell(D({0, 3}), S({0, 5})));
        EXPECT_EQ(M().MarkerV().top(),
                  ScreenRectOf(S({0, 5})).bottom() + 1 - M().mapToGlobal(QPoint(0, 0)).y());
    }
    // Limits.
    W->ViewAids().ZoomAt(1000, QPointF());
    EXPECT_EQ(Zoom(), TViewAids::MaxZoom);
    W->ViewAids().ZoomAt(1, QPointF());
    EXPECT_EQ(Zoom(), TViewAids::MinZoom);
}

TEST_F(ZoomTest, KeysWheelAndFit) {
    Start();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    const struct {
        Qt::Key Key;
        int Then;
    } keys[] = {{Qt::Key_Plus, 110}, {Qt::Key_Equal, 125}, {Qt::Key_Minus, 110}, {Qt::Key_0, 100}};
    for (const auto& k : keys) {
        QTest::keyClick(W.get(), k.Key, Qt::ControlModifier);
        EXPECT_EQ(Zoom(), k.Then);
    }

    // Ctrl+wheel zooms about the pointer: the cell under it stays under it.
    const QPointF p = Cell(D({0, 10}), S({0, 20}));
    auto wheel = [&](int Delta) {
        QWheelEvent e(p, M().mapToGlobal(p), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&M(), &e);
    };
    const int rowsAt = W->ScrollBoxV()->verticalScrollBar()->value();
    wheel(120);
    EXPECT_EQ(Zoom(), 110);
    EXPECT_NEAR(Cell(D({0, 10}), S({0, 20})).x(), p.x(), 1.5);
    EXPECT_NEAR(Cell(D({0, 10}), S({0, 20})).y(), p.y(), 1.5);
    wheel(-120);
    EXPECT_EQ(Zoom(), 100);
    EXPECT_EQ(W->ScrollBoxV()->verticalScrollBar()->value(), rowsAt);

    // Scrolled, step by step through every zoom and back: the cell never leaves the pointer.
    W->resize(420, 320);
    W->ScrollBoxH()->horizontalScrollBar()->setValue(150);
    W->ScrollBoxV()->verticalScrollBar()->setValue(40);
    const QPointF q = Cell(D({0, 10}), S({0, 30}));
    // Where the grid has shrunk to the view's size, nothing is left to scroll: that edge is not kept.
    auto free = [](const QScrollBar* B) { return B->value() > B->minimum() && B->value() < B->maximum(); };
    for (int dir : {120, -120}) {
        for (int i = 0; i < 12; ++i) {
            QWheelEvent e(q, M().mapToGlobal(q), QPoint(), QPoint(0, dir), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(&M(), &e);
            SCOPED_TRACE(Zoom());
            const QPointF now = CellCentre(M(), D({0, 10}), S({0, 30}));
            // Within the cell, which at 50 % is 8 units wide.
            const double within = 4 * Zoom() / 100.0 + 1;
            if (free(W->ScrollBoxH()->horizontalScrollBar())) {
                EXPECT_NEAR(now.x(), q.x(), within);
            }
            if (free(W->ScrollBoxV()->verticalScrollBar())) {
                EXPECT_NEAR(now.y(), q.y(), within);
            }
        }
    }
    W->ViewAids().ZoomAt(100, QPointF());
    W->resize(800, 600);

    // A gesture under way is not cut short by a zoom.
    Press(&M(), p);
    QTest::keyClick(W.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Zoom(), 100);
    EXPECT_NE(M().RouteMode(), rmNone);
    Release(&M(), p);

    // Fit: the whole visible tree in the grid.
    W->ViewAids().actZoomFit->trigger();
    EXPECT_GE(Zoom(), TViewAids::MinZoom);
    EXPECT_LT(Zoom(), 100);
    const auto& lastCol = *M().Nodes(dimH).L.back();
    const auto& lastRow = *M().Nodes(dimV).L.back();
    EXPECT_LE(lastCol.Pos + lastCol.Size, M().width());
    EXPECT_LE(lastRow.Pos + lastRow.Size, M().height());
    EXPECT_EQ(M().Nodes(dimH).L.front()->Pos, 0);
}

TEST_F(ZoomTest, ZoomIsStoredInTheViewFileAndRestored) {
    Start();
    EXPECT_EQ(Zoom(), 100); // a fresh view file has no zoom
    W->ViewAids().ZoomAt(150, QPointF());
    W->close();
    const QByteArray view = ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg")));
    EXPECT_TRUE(view.contains("\r\nZoom=150\r\n")) << view.toStdString();
    W.reset();

    Start();
    EXPECT_EQ(Zoom(), 150);
    EXPECT_FLOAT_EQ(W->HeaderH()->Zoom(), 1.5f);
    EXPECT_FLOAT_EQ(W->HeaderV()->Zoom(), 1.5f);
    EXPECT_EQ(M().Nodes(dimH).L[0]->Size, 24);
    ExpectAligned();
}
