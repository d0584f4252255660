// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewScrolling.h"

#include "EventHook.h"
#include "matrix/Matrix.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Turns mouse drags and wheel turns into scroll bar positions of the two boxes in View. A press
// over a box records that box and the pointer's place in window coordinates; moves then shift the
// content by the difference from the last place, and the release clears the record. While a drag
// runs, the matrix's two notification slots point back here, and ScrollEnd takes them back. The
// wheel goes through QScroller instead, so a new drag and ShowCell both stop a running glide
// before a bar's value is set directly.
constexpr float WheelStep = 32;

// A box's ScrollBy: moves the content by (Dx, Dy), the viewport position by the opposite.
void MoveContent(QScrollArea* Box, float Dx, float Dy) {
    // The bar's value is the offset of the viewport into the content, so dragging 10 pixels to the
    // right lowers a value of 40 to 30. setValue keeps to the bar's range, so a drag past either
    // end stops there.
    if (Dx != 0) {
        QScrollBar* b = Box->horizontalScrollBar();
        b->setValue(b->value() - static_cast<int>(std::lround(Dx)));
    }
    if (Dy != 0) {
        QScrollBar* b = Box->verticalScrollBar();
        b->setValue(b->value() - static_cast<int>(std::lround(Dy)));
    }
}

// W's rectangle is brought into Window's coordinates, in which P is given. Window must be an
// ancestor of W for mapTo; a null W contains no point.
bool Contains(const QWidget* Window, const QWidget* W, QPointF P) {
    return W && QRectF(QPointF(W->mapTo(Window, QPoint(0, 0))), QSizeF(W->size())).contains(P);
}

} // namespace

// The handlers are called from the headers' and the matrix's event handlers: each runs guarded.
TViewScrolling::TViewScrolling(QWidget* Window, const TLayoutView& View)
    : QObject(Window), Window(Window), View(View) {
    setObjectName(QStringLiteral("Scrolling"));
    // The lambdas hold a bare this, so a copy handed to a header or the matrix must not be called
    // once this object is gone.
    fEvMouseDown = [this](QObject* S, Qt::MouseButton B, Qt::KeyboardModifiers Sh, float X, float Y) {
        RunGuarded(S, [&] { EvMouseDown(S, B, Sh, X, Y); });
    };
    fEvMouseUp = [this](QObject* S, Qt::MouseButton B, Qt::KeyboardModifiers Sh, float X, float Y) {
        RunGuarded(S, [&] { EvMouseUp(S, B, Sh, X, Y); });
    };
    fEvMouseMove = [this](QObject* S, Qt::KeyboardModifiers Sh, float X, float Y) {
        RunGuarded(S, [&] { EvMouseMove(S, Sh, X, Y); });
    };
    fEvMouseLeave = [this](QObject* S) { EvMouseLeave(S); };
    fEvMouseWheel = [this](QObject* S, Qt::KeyboardModifiers Sh, int D, bool& H) {
        RunGuarded(S, [&] { EvMouseWheel(S, Sh, D, H); });
    };
}

bool TViewScrolling::Dispatch(QObject* Sender, QEvent* Event) {
    const bool bBox = Sender && (Sender == View.ScrBoxH || Sender == View.ScrBoxV);
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const TMouseEvent& h = Event->type() == QEvent::MouseButtonPress ? fEvMouseDown : fEvMouseUp;
        auto* me = static_cast<QMouseEvent*>(Event);
        h(Sender, me->button(), me->modifiers(), static_cast<float>(me->position().x()),
          static_cast<float>(me->position().y()));
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(Event);
        fEvMouseMove(Sender, me->modifiers(), static_cast<float>(me->position().x()),
                     static_cast<float>(me->position().y()));
        return true;
    }
    case QEvent::Leave:
        if (Sender != Window) fEvMouseLeave(Sender);
        return false;
    case QEvent::Wheel: {
        if (!bBox) return false;
        auto* we = static_cast<QWheelEvent*>(Event);
        // A purely sideways turn has y at 0, so x stands in for it; EvMouseWheel uses just the
        // sign.
        const QPoint d = we->angleDelta();
        bool handled = false;
        fEvMouseWheel(Sender, we->modifiers(), d.y() != 0 ? d.y() : d.x(), handled);
        return handled;
    }
    default:
        return false;
    }
}

void TViewScrolling::EvMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                 float X, float Y) {
    ++fEvMouseDownCnt;
    TMatrix* m = View.M;
    // The pointer stays with the pressed control until release (Qt's implicit grab).
    if (m && m->RouteMode() != rmNone) m->EvMouseDown(Sender, Button, Shift, X, Y);
    auto* w = qobject_cast<QWidget*>(Sender);
    if (Button != Qt::LeftButton || !w) return;
    // Window coordinates stay comparable when the press and the later moves come from different
    // controls.
    const QPointF p = w == Window ? QPointF(X, Y) : w->mapTo(Window, QPointF(X, Y));
    TMouseScrollState& s = fMouseScrollState;
    s.LastPos = p;
    // The box is found by position, not by sender. A press over neither box leaves ScrBox null and
    // starts no drag.
    s.ScrBox = Contains(Window, View.ScrBoxH, p)   ? View.ScrBoxH
               : Contains(Window, View.ScrBoxV, p) ? View.ScrBoxV
                                                   : nullptr;
    if (!s.ScrBox) return;
    // The hand takes over from a wheel glide still under way.
    if (QScroller::hasScroller(s.ScrBox)) QScroller::scroller(s.ScrBox)->stop();
    // From here on the matrix reports its moves and releases to this object. Its release goes
    // straight to ScrollEnd and so does not raise fEvMouseUpCnt.
    if (m) {
        m->SetNtfyEvMouseMove(
            [this](QObject* S, Qt::KeyboardModifiers Sh, float X, float Y) { EvMouseMove(S, Sh, X, Y); });
        m->SetNtfyEvMouseUp([this](QObject* S, Qt::MouseButton B, Qt::KeyboardModifiers Sh, float X,
                                   float Y) { ScrollEnd(S, B, Sh, X, Y); });
    }
    s.MouseDown = true;
}

void TViewScrolling::EvMouseMove(QObject* Sender, Qt::KeyboardModifiers /*Shift*/, float X, float Y) {
    TMouseScrollState& s = fMouseScrollState;
    // X and Y are the sender's own coordinates. A move left of or above the sender is skipped
    // without touching LastPos, so the next accepted move makes up the whole distance.
    if (!s.MouseDown || X < 0 || Y < 0) return;
    // Starting from LastPos gives a sender that is no widget a difference of zero.
    QPointF p = s.LastPos;
    if (Sender == Window)
        p = QPointF(X, Y);
    else if (auto* w = qobject_cast<QWidget*>(Sender))
        p = w->mapTo(Window, QPointF(X, Y));
    // Only the pressed box's own axis follows: with LastPos at x 100 and the pointer now at 112,
    // the header content moves 12 to the right.
    if (s.ScrBox && s.ScrBox == View.ScrBoxH)
        MoveContent(View.ScrBoxH, static_cast<float>(p.x() - s.LastPos.x()), 0);
    else if (s.ScrBox && s.ScrBox == View.ScrBoxV)
        MoveContent(View.ScrBoxV, 0, static_cast<float>(p.y() - s.LastPos.y()));
    s.LastPos = p;
}

void TViewScrolling::EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                               float Y) {
    ++fEvMouseUpCnt;
    // A release during a drag belongs to the drag, and the matrix does not get it from here.
    if (fMouseScrollState.MouseDown) ScrollEnd(Sender, Button, Shift, X, Y);
    // A routing gesture released outside the matrix ends there all the same.
    else if (View.M)
        View.M->EvMouseUp(Sender, Button, Shift, X, Y);
}

void TViewScrolling::ScrollEnd(QObject* /*Sender*/, Qt::MouseButton Button, Qt::KeyboardModifiers, float,
                               float) {
    // Releasing another button leaves the drag running, with the matrix's slots still set.
    if (Button != Qt::LeftButton) return;
    if (View.M) {
        View.M->SetNtfyEvMouseMove(nullptr);
        View.M->SetNtfyEvMouseUp(nullptr);
    }
    fMouseScrollState.MouseDown = false;
    fMouseScrollState.ScrBox = nullptr;
}

void TViewScrolling::EvMouseLeave(QObject* /*Sender*/) {}

void TViewScrolling::EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                  bool& Handled) {
    // Only the direction counts: a delta of 120 and one of 15 both scroll by 32 pixels.
    const float s = WheelDelta > 0 ? WheelStep : WheelDelta < 0 ? -WheelStep : 0;
    if (Sender && Sender == View.ScrBoxH)
        ScrollBoxBy(View.ScrBoxH, s, 0);
    else if (Sender && Sender == View.ScrBoxV)
        ScrollBoxBy(View.ScrBoxV, 0, s);
    else if (Sender && Sender == View.M) {
        // Over the matrix the wheel scrolls vertically, and Alt turns it to the horizontal box.
        if (Shift.testFlag(Qt::AltModifier))
            ScrollBoxBy(View.ScrBoxH, s, 0);
        else
            ScrollBoxBy(View.ScrBoxV, 0, s);
    }
    Handled = true;
}

// The wheel glides: the box's scroller animates to the new position. Notches that come while it
// still moves add to where it is heading.
void TViewScrolling::ScrollBoxBy(QScrollArea* Box, float Dx, float Dy) {
    if (!Box) return;
    QScroller* sc = QScroller::scroller(Box);
    if (!sc) {
        MoveContent(Box, Dx, Dy);
        return;
    }
    const QScrollBar* h = Box->horizontalScrollBar();
    const QScrollBar* v = Box->verticalScrollBar();
    // During a glide the bar's value lags behind the target. From 100, one notch heads for 68; a
    // second one arriving at 85 counts from 68 and heads for 36, not 53.
    const QPointF from =
        sc->state() == QScroller::Scrolling ? sc->finalPosition() : QPointF(h->value(), v->value());
    const QPointF to(std::clamp(from.x() - Dx, qreal(h->minimum()), qreal(h->maximum())),
                     std::clamp(from.y() - Dy, qreal(v->minimum()), qreal(v->maximum())));
    sc->scrollTo(to, 200);
}

// A cell larger than the view shows its start.
void TViewScrolling::ShowCell(const QRectF& Cell) {
    if (!View.M) return;
    // The signed distance to scroll, rounded outward so that no fraction stays hidden. In a view
    // 300 wide, a cell from 280 to 330 gives min(30, 280) = 30; one from 20 to 400 gives min(100,
    // 20) = 20, which puts its start at the edge.
    const auto delta = [](qreal Lo, qreal Hi, qreal Size) -> int {
        if (Lo < 0) return static_cast<int>(std::floor(Lo));
        if (Hi > Size) return static_cast<int>(std::ceil(std::min(Hi - Size, Lo)));
        return 0;
    };
    const std::pair<QScrollArea*, int> moves[] = {
        {View.ScrBoxH, delta(Cell.left(), Cell.right(), View.M->width())},
        {View.ScrBoxV, delta(Cell.top(), Cell.bottom(), View.M->height())}};
    for (const auto& [box, d] : moves) {
        if (!box || d == 0) continue;
        // A glide still under way would overwrite the value set below.
        if (QScroller::hasScroller(box)) QScroller::scroller(box)->stop();
        QScrollBar* b = box == View.ScrBoxH ? box->horizontalScrollBar() : box->verticalScrollBar();
        b->setValue(b->value() + d);
    }
}
