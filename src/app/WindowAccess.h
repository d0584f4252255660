// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader gets of the window besides the grid and the headers: every part that can
// take the keyboard or says something has a name; Tab goes from the menu button to the View
// button to the grid; the status line is there as text, its click is its action, and each new
// message on it (an error or a success, not the read-out of the current cell) is announced.

#include <QString>
#include <functional>

class QLabel;
class QWidget;

class TWindowAccess {
public:
    // Registers the status line's interface; the first call does it.
    static void Install();

    // Names a part for a reader (and, as a description, says what it does).
    static void Name(QWidget* W, const QString& Name, const QString& Description = QString());

    // Makes Label the status line a reader reads; Click runs as the line's press action.
    static void SetStatusLine(QLabel* Label, std::function<void()> Click);
    // Tells a reader that the status line shows a new message.
    static void Announce(QLabel* Label);
};
