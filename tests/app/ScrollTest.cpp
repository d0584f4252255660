// SPDX-License-Identifier: GPL-3.0-or-later
// Scrolling the view: dragging the headers, the wheel, and routing gestures that end outside
// the matrix.
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QScroller>
#include <QStyleHints>
#include <QWheelEvent>

namespace {

// The widget under a window point and the point in its coordinates, as the platform picks them.
struct THit {
    QWidget* W;
    QPointF P;
};

} // namespace

class ScrollTest : public ShellTest {
protected:
    // A lower window, so that both headers reach beyond their boxes.
    TfrmMain& Start() {
        ShellTest::Start();
        W->resize(800, 450);
        QCoreApplication::processEvents();
        return *W;
    }
    THit At(QWidget* Area, QPoint WindowPt) {
        const QPoint local = Area->mapFrom(W.get(), WindowPt);
        QWidget* w = Area->childAt(local);
        if (!w) w = Area;
        return {w, QPointF(w->mapFrom(W.get(), WindowPt))};
    }
    // Moves with the button held: the pressed widget gets the move wherever the pointer is.
    void DragTo(QWidget* Pressed, QPoint WindowPt) {
        Mouse(Pressed, QEvent::MouseMove, QPointF(Pressed->mapFrom(W.get(), WindowPt)));
    }
    void Wheel(QWidget* To, int Delta, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        const QPointF p(To->width() / 2.0, To->height() / 2.0);
        QWheelEvent e(p, To->mapToGlobal(p), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(To, &e);
    }
    int HPos() const { return W->ScrollBoxH()->horizontalScrollBar()->value(); }
    int VPos() const { return W->ScrollBoxV()->verticalScrollBar()->value(); }
    QPoint Centre(QWidget* Wd) const { return Wd->mapTo(W.get(), Wd->rect().center()); }
    float FirstColumn() const { return M().Nodes(dimH).L.front()->Pos; }
    float FirstRow() const { return M().Nodes(dimV).L.front()->Pos; }
};

TEST_F(ScrollTest, DraggingAHeaderMovesItAndTheMatrix) {
    Start();
    ASSERT_GT(W->ScrollBoxH()->horizontalScrollBar()->maximum(), 100);
    ASSERT_GT(W->ScrollBoxV()->verticalScrollBar()->maximum(), 100);
    const float col0 = FirstColumn(), row0 = FirstRow();

    // Left 50 and down 20 on the horizontal header: only the columns follow, 50 to the left.
    const QPoint start = Centre(W->ScrollBoxH());
    const THit h = At(W->HeaderH(), start);
    const TViewScrolling& scroll = W->Scrolling();
    const int downs = scroll.EvMouseDownCnt();
    Press(h.W, h.P);
    EXPECT_EQ(scroll.EvMouseDownCnt(), downs + 1);
    EXPECT_TRUE(scroll.MouseScrollState().MouseDown);
    EXPECT_EQ(scroll.MouseScrollState().ScrBox, W->ScrollBoxH());
    DragTo(h.W, start + QPoint(-50, 20));
    EXPECT_EQ(HPos(), 50);
    EXPECT_EQ(VPos(), 0);
    EXPECT_FLOAT_EQ(FirstColumn(), col0 - 50);
    EXPECT_FLOAT_EQ(FirstRow(), row0);
    // A move with a negative local coordinate is dropped; the next continues from the last one.
    Mouse(h.W, QEvent::MouseMove, QPointF(-3, 5));
    EXPECT_EQ(HPos(), 50);
    DragTo(h.W, start + QPoint(-80, 0));
    EXPECT_EQ(HPos(), 80);
    // Over the matrix the drag goes on, and a release there ends it.
    const QPoint overM = Centre(&M());
    Mouse(&M(), QEvent::MouseMove, QPointF(M().mapFrom(W.get(), overM)));
    EXPECT_EQ(HPos(), 80 + (start.x() - 80 - overM.x()));
    const int hEnd = HPos();
    Release(&M(), QPointF(M().mapFrom(W.get(), overM)));
    EXPECT_FALSE(scroll.MouseScrollState().MouseDown);
    EXPECT_EQ(scroll.MouseScrollState().ScrBox, nullptr);
    EXPECT_FALSE(M().NtfyEvMouseUp());
    EXPECT_FALSE(M().NtfyEvMouseMove());
    EXPECT_EQ(M().RouteMode(), rmNone);
    DragTo(h.W, start);
    EXPECT_EQ(HPos(), hEnd);

    // The vertical header scrolls up and down only, and as far as its content reaches.
    const QPoint vs = Centre(W->ScrollBoxV());
    const THit v = At(W->HeaderV(), vs);
    Press(v.W, v.P);
    DragTo(v.W, vs + QPoint(30, -40));
    EXPECT_EQ(VPos(), 40);
    EXPECT_EQ(HPos(), hEnd);
    EXPECT_FLOAT_EQ(FirstRow(), row0 - 40);
    DragTo(v.W, vs + QPoint(0, 100)); // 60 further than the content's start
    EXPECT_EQ(VPos(), 0);
    Release(v.W, QPointF(v.W->mapFrom(W.get(), vs)));

    // The corner lies in neither box: a drag there moves nothing.
    const int hp = HPos(), vp = VPos();
    Press(W->CornerPanel(), QPointF(100, 60));
    EXPECT_FALSE(scroll.MouseScrollState().MouseDown);
    EXPECT_EQ(scroll.MouseScrollState().ScrBox, nullptr);
    Mouse(W->CornerPanel(), QEvent::MouseMove, QPointF(20, 10));
    Release(W->CornerPanel(), QPointF(20, 10));
    EXPECT_EQ(HPos(), hp);
    EXPECT_EQ(VPos(), vp);
    // Nor does a drag with the right button.
    Press(h.W, h.P, Qt::RightButton);
    Mouse(h.W, QEvent::MouseMove, h.P - QPointF(30, 0));
    Release(h.W, h.P - QPointF(30, 0), Qt::RightButton);
    EXPECT_EQ(HPos(), hp);
}

TEST_F(ScrollTest, WheelScrollsByNotches) {
    Start();
    const float row0 = FirstRow();
    Wheel(&M(), -120); // one notch down over the matrix: the rows
    QTRY_COMPARE(VPos(), 32);
    Wheel(&M(), -600); // however far the wheel turns, one step per event
    QTRY_COMPARE(VPos(), 64);
    EXPECT_EQ(HPos(), 0);
    Wheel(&M(), -120, Qt::AltModifier); // with Alt: the columns
    QTRY_COMPARE(HPos(), 32);
    Wheel(W->ScrollBoxH()->viewport(), -120);
    QTRY_COMPARE(HPos(), 64);
    Wheel(W->ScrollBoxV()->viewport(), 120);
    QTRY_COMPARE(VPos(), 32);
    EXPECT_FLOAT_EQ(FirstRow(), row0 - 32);
    // Over the corner nothing moves; neither does the wheel while a preview runs. A notch that
    // moves anything starts a glide, so the boxes' scrollers staying idle shows it at once.
    const auto idle = [this] {
        return QScroller::scroller(W->ScrollBoxH())->state() == QScroller::Inactive &&
               QScroller::scroller(W->ScrollBoxV())->state() == QScroller::Inactive;
    };
    QTRY_VERIFY(idle());
    Wheel(W->CornerPanel(), -120);
    Press(&M(), Cell(D({0, 8}), S({0, 8})));
    Wheel(&M(), -120);
    EXPECT_TRUE(idle());
    EXPECT_EQ(HPos(), 64);
    EXPECT_EQ(VPos(), 32);
    Release(&M(), Cell(D({0, 8}), S({0, 8})));
    // The view ends where the content ends.
    for (int i = 0; i < 3; ++i)
        Wheel(&M(), 120);
    QTRY_COMPARE(VPos(), 0);
}

TEST_F(ScrollTest, GesturesEndingOverAHeaderStillEnd) {
    Start();
    const int16_t pre[] = {Src(0), Src(1), Src(2)};
    Press(&M(), Cell(D({0, 0}), S({0, 3})));
    Move(&M(), Cell(D({0, 2}), S({0, 3})));
    ASSERT_EQ(M().RouteMode(), rmSetPreview);
    // Released over the destination header: the line Out 1-3 <- In 4 is committed.
    Release(W->HeaderV(), QPointF(10, 10));
    EXPECT_EQ(M().RouteMode(), rmNone);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Src(i), 515);
    W->actUndo->trigger(); // one block
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Src(i), pre[i]);
    W->actRedo->trigger();
    const int blocks = R().UnReDo().Count();

    // The other button pressed over a header cancels a running preview.
    const int16_t before = Src(10);
    Press(&M(), Cell(D({0, 10}), S({0, 20})));
    ASSERT_EQ(M().RouteMode(), rmSetPreview);
    Mouse(W->HeaderH(), QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton);
    EXPECT_EQ(M().RouteMode(), rmNone);
    Release(W->HeaderH(), QPointF(10, 10), Qt::RightButton);
    Release(W->HeaderH(), QPointF(10, 10), Qt::LeftButton);
    EXPECT_EQ(Src(10), before);
    EXPECT_EQ(R().UnReDo().Count(), blocks);
}

TEST_F(ScrollTest, APressThatBecameAScrollDragTogglesNoGroup) {
    Start();
    const int dd = QGuiApplication::styleHints()->startDragDistance();
    struct TEdge {
        const char* Name;
        TBaseHeader* Group;
        QPoint Axis;
        QPoint Start; // in the group, on its title button; a move to a negative local place is dropped
    } edges[] = {{"horizontal", qobject_cast<TBaseHeader*>(S({0})->Data.C), QPoint(-1, 0), QPoint(90, 8)},
                 {"vertical", qobject_cast<TBaseHeader*>(D({0})->Data.C), QPoint(0, -1), QPoint(8, 90)}};
    const struct {
        int Distance;
        bool Toggles;
    } moves[] = {{0, true}, {dd - 1, true}, {dd + 40, false}};
    for (const TEdge& e : edges) {
        ASSERT_NE(e.Group, nullptr);
        for (const auto& m : moves) {
            SCOPED_TRACE(std::string(e.Name) + " moved " + std::to_string(m.Distance));
            QCoreApplication::processEvents(); // the layout after the last case
            const QPoint start = e.Group->mapTo(W.get(), e.Start);
            const THit hit = At(e.Group, start);
            ASSERT_NE(qobject_cast<TTitleButton*>(hit.W), nullptr) << hit.W->metaObject()->className();
            const bool before = e.Group->Expanded();
            const int scrolled = HPos() + VPos();
            Press(hit.W, hit.P);
            DragTo(hit.W, start + e.Axis * m.Distance);
            if (m.Distance > dd) {
                EXPECT_EQ(HPos() + VPos(), scrolled + m.Distance) << "the drag scrolls";
            }
            DragTo(hit.W, start);
            Release(hit.W, QPointF(hit.W->mapFrom(W.get(), start)));
            EXPECT_EQ(e.Group->Expanded(), m.Toggles ? !before : before);
            e.Group->SetExpanded(before);
        }
    }
}
