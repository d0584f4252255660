// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paper is white whatever the desktop's theme: while a picture is made, the widgets it paints
// take a light palette, and afterwards each has its own again, or follows its parent again.

#include <QBrush>
#include <QPalette>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

class TPaperPalette {
public:
    // What the window paints behind the headers and the grid in a palette.
    using TBackdrop = std::function<QBrush(const QPalette& P)>;

    TPaperPalette(std::initializer_list<QWidget*> Widgets, const TBackdrop& Backdrop);
    ~TPaperPalette();
    TPaperPalette(const TPaperPalette&) = delete;
    TPaperPalette& operator=(const TPaperPalette&) = delete;

private:
    std::vector<std::pair<QWidget*, std::optional<QPalette>>> fWas;
};
