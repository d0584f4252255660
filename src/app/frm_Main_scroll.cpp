// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_Main.h"

#include "EventHook.h"
#include "matrix/Matrix.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <cmath>

// The header boxes show no scroll bars: their content is dragged with the left button and
// turned with the wheel. While a drag runs, the matrix hands its pointer moves and button
// releases here, so a drag that ends over the matrix still ends.

namespace {

constexpr float WheelStep = 32;

// A box's ScrollBy: moves the content by (Dx, Dy), the viewport position by the opposite.
void MoveContent(QScrollArea* Box, float Dx, float Dy) {
    if (Dx != 0) {
        QScrollBar* b = Box->horizontalScrollBar();
        b->setValue(b->value() - static_cast<int>(std::lround(Dx)));
    }
    if (Dy != 0) {
        QScrollBar* b = Box->verticalScrollBar();
        b->setValue(b->value() - static_cast<int>(std::lround(Dy)));
    }
}

bool Contains(const QWidget* Window, const QWidget* W, QPointF P) {
    return W && QRectF(QPointF(W->mapTo(Window, QPoint(0, 0))), QSizeF(W->size())).contains(P);
}

} // namespace

// The handlers are called from the headers' and the matrix's event handlers: each runs guarded.
void TfrmMain::InitScrolling() {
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

void TfrmMain::EvMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                           float Y) {
    ++EvMouseDownCnt;
    // The pointer stays with the pressed control until release (Qt's implicit grab).
    if (M && M->RouteMode() != rmNone) M->EvMouseDown(Sender, Button, Shift, X, Y);
    auto* w = qobject_cast<QWidget*>(Sender);
    if (Button != Qt::LeftButton || !w) return;
    const QPointF p = w == this ? QPointF(X, Y) : w->mapTo(this, QPointF(X, Y));
    MouseScrollState.LastPos = p;
    MouseScrollState.ScrBox = Contains(this, ScrBoxH, p)   ? ScrBoxH
                              : Contains(this, ScrBoxV, p) ? ScrBoxV
                                                           : nullptr;
    if (!MouseScrollState.ScrBox) return;
    // The hand takes over from a wheel glide still under way.
    if (QScroller::hasScroller(MouseScrollState.ScrBox)) QScroller::scroller(MouseScrollState.ScrBox)->stop();
    if (M) {
        M->SetNtfyEvMouseMove(
            [this](QObject* S, Qt::KeyboardModifiers Sh, float X, float Y) { EvMouseMove(S, Sh, X, Y); });
        M->SetNtfyEvMouseUp([this](QObject* S, Qt::MouseButton B, Qt::KeyboardModifiers Sh, float X,
                                   float Y) { ScrollEnd(S, B, Sh, X, Y); });
    }
    MouseScrollState.MouseDown = true;
}

void TfrmMain::EvMouseMove(QObject* Sender, Qt::KeyboardModifiers /*Shift*/, float X, float Y) {
    if (!MouseScrollState.MouseDown || X < 0 || Y < 0) return;
    QPointF p = MouseScrollState.LastPos;
    if (Sender == this)
        p = QPointF(X, Y);
    else if (auto* w = qobject_cast<QWidget*>(Sender))
        p = w->mapTo(this, QPointF(X, Y));
    if (MouseScrollState.ScrBox && MouseScrollState.ScrBox == ScrBoxH)
        MoveContent(ScrBoxH, static_cast<float>(p.x() - MouseScrollState.LastPos.x()), 0);
    else if (MouseScrollState.ScrBox && MouseScrollState.ScrBox == ScrBoxV)
        MoveContent(ScrBoxV, 0, static_cast<float>(p.y() - MouseScrollState.LastPos.y()));
    MouseScrollState.LastPos = p;
}

void TfrmMain::EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                         float Y) {
    ++EvMouseUpCnt;
    if (MouseScrollState.MouseDown) ScrollEnd(Sender, Button, Shift, X, Y);
    // A routing gesture released outside the matrix ends there all the same.
    else if (M)
        M->EvMouseUp(Sender, Button, Shift, X, Y);
}

void TfrmMain::ScrollEnd(QObject* /*Sender*/, Qt::MouseButton Button, Qt::KeyboardModifiers, float, float) {
    if (Button != Qt::LeftButton) return;
    if (M) {
        M->SetNtfyEvMouseMove(nullptr);
        M->SetNtfyEvMouseUp(nullptr);
    }
    MouseScrollState.MouseDown = false;
    MouseScrollState.ScrBox = nullptr;
}

void TfrmMain::EvMouseLeave(QObject* /*Sender*/) {}

void TfrmMain::EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled) {
    const float s = WheelDelta > 0 ? WheelStep : WheelDelta < 0 ? -WheelStep : 0;
    if (Sender && Sender == ScrBoxH)
        ScrollBoxBy(ScrBoxH, s, 0);
    else if (Sender && Sender == ScrBoxV)
        ScrollBoxBy(ScrBoxV, 0, s);
    else if (Sender && Sender == M) {
        if (Shift.testFlag(Qt::AltModifier))
            ScrollBoxBy(ScrBoxH, s, 0);
        else
            ScrollBoxBy(ScrBoxV, 0, s);
    }
    Handled = true;
}

// The wheel glides: the box's scroller animates to the new position. Notches that come while it
// still moves add to where it is heading.
void TfrmMain::ScrollBoxBy(QScrollArea* Box, float Dx, float Dy) {
    if (!Box) return;
    QScroller* sc = QScroller::scroller(Box);
    if (!sc) {
        MoveContent(Box, Dx, Dy);
        return;
    }
    const QScrollBar* h = Box->horizontalScrollBar();
    const QScrollBar* v = Box->verticalScrollBar();
    const QPointF from =
        sc->state() == QScroller::Scrolling ? sc->finalPosition() : QPointF(h->value(), v->value());
    const QPointF to(std::clamp(from.x() - Dx, qreal(h->minimum()), qreal(h->maximum())),
                     std::clamp(from.y() - Dy, qreal(v->minimum()), qreal(v->maximum())));
    sc->scrollTo(to, 200);
}

// Scrolls both boxes (and with them the matrix) just far enough that Cell, in the matrix's
// coordinates, is in view; a cell larger than the view shows its start.
void TfrmMain::ShowCell(const QRectF& Cell) {
    if (!M) return;
    const auto delta = [](qreal Lo, qreal Hi, qreal Size) -> int {
        if (Lo < 0) return static_cast<int>(std::floor(Lo));
        if (Hi > Size) return static_cast<int>(std::ceil(std::min(Hi - Size, Lo)));
        return 0;
    };
    const std::pair<QScrollArea*, int> moves[] = {{ScrBoxH, delta(Cell.left(), Cell.right(), M->width())},
                                                  {ScrBoxV, delta(Cell.top(), Cell.bottom(), M->height())}};
    for (const auto& [box, d] : moves) {
        if (!box || d == 0) continue;
        if (QScroller::hasScroller(box)) QScroller::scroller(box)->stop();
        QScrollBar* b = box == ScrBoxH ? box->horizontalScrollBar() : box->verticalScrollBar();
        b->setValue(b->value() + d);
    }
}
