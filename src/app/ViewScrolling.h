// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scrolling the view. The header boxes show no scroll bars: their content is dragged with the
// left button and turned with the wheel. One set of mouse handlers serves the window, the corner
// panel, both headers and both scroll boxes; the window hands them on to every layout it opens.
// While a drag runs, the matrix hands its pointer moves and button releases here, so a drag that
// ends over the matrix still ends; while a routing gesture runs, the handlers pass the buttons on
// to the matrix, so a gesture released outside it ends there all the same.

#include "LayoutView.h"
#include "headers/HeaderEvents.h"
#include "headers/HeaderGlob.h"

#include <QObject>
#include <QPointF>
#include <cstdint>

class QEvent;
class QRectF;
class QWidget;

class TViewScrolling : public QObject {
    Q_OBJECT
public:
    // Window: the frame whose coordinates the drag counts in. View: the open layout's widgets.
    TViewScrolling(QWidget* Window, const TLayoutView& View);

    // The handlers as the headers, the matrix and the window's own filter take them; each runs
    // guarded.
    TMouseEvent fEvMouseDown;
    TMouseEvent fEvMouseUp;
    TMouseMoveEvent fEvMouseMove;
    TNotifyEvent fEvMouseLeave;
    TMouseWheelEvent fEvMouseWheel;

    // Hands a platform mouse event of a control without handler slots (corner panel, client
    // area, scroll box) to the handlers, as coming from Sender; True when it was taken.
    bool Dispatch(QObject* Sender, QEvent* Event);

    void EvMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseLeave(QObject* Sender);
    void EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled);
    void ScrollEnd(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void ScrollBoxBy(QScrollArea* Box, float Dx, float Dy);
    // Scrolls both boxes just far enough that Cell (matrix coordinates) is in view.
    void ShowCell(const QRectF& Cell);

    struct TMouseScrollState {
        QPointF LastPos;
        bool MouseDown = false;
        QScrollArea* ScrBox = nullptr;
    };
    const TMouseScrollState& MouseScrollState() const { return fMouseScrollState; }
    int32_t EvMouseDownCnt() const { return fEvMouseDownCnt; }
    int32_t EvMouseUpCnt() const { return fEvMouseUpCnt; }

private:
    QWidget* Window;
    const TLayoutView& View;
    TMouseScrollState fMouseScrollState;
    int32_t fEvMouseDownCnt = 0;
    int32_t fEvMouseUpCnt = 0;
};
