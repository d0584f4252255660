// SPDX-License-Identifier: GPL-3.0-or-later
#include "RotatedLabel.h"

#include "headers/ViewColors.h"

#include <QPainter>
#include <cmath>

// Draws a text that reads upwards by giving the widget the turned box and rotating the painter
// inside it. SetLogicalGeometry stores the unturned box and Place turns it into widget geometry,
// so in Shown and paintEvent height() is the length of the line and width() its thickness.
TRotatedLabel::TRotatedLabel(QWidget* Parent) : QWidget(Parent) {
    Place();
}

void TRotatedLabel::SetText(const QString& Value) {
    if (fText == Value) return;
    fText = Value;
    update();
}

void TRotatedLabel::SetLogicalGeometry(float X, float Y, float Width, float Height) {
    fX = X;
    fY = Y;
    fWidth = std::max(0.0f, Width);
    fHeight = std::max(0.0f, Height);
    Place();
}

void TRotatedLabel::Place() {
    // X 10, Y 200, Width 120, Height 17 gives a widget at (10, 80), 17 wide and 120 high.
    setGeometry(static_cast<int>(std::lround(fX)), static_cast<int>(std::lround(fY - fWidth)),
                static_cast<int>(std::lround(fHeight)), static_cast<int>(std::lround(fWidth)));
}

TFittedText TRotatedLabel::Shown() const {
    return FitCornerText(fText, font(), height(), width());
}

void TRotatedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TFittedText t = Shown();
    p.setFont(t.Font);
    // Back to the unturned frame: its origin is the widget's bottom-left corner.
    p.translate(0, height());
    p.rotate(-90);
    p.setPen(ViewColors(palette()).Text);
    p.drawText(QRectF(0, 0, height(), width()), Qt::AlignRight | Qt::AlignTop, t.Text);
}
