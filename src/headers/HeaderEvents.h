// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mouse handlers of the controls: the headers', the matrix's and the main window's. Bound to
// an object; X and Y are in the sender's local coordinates; empty means not assigned.

#include <QtCore/qnamespace.h>
#include <functional>

class QObject;

using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                       float X, float Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, float X, float Y)>;
using TMouseWheelEvent =
    std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled)>;
