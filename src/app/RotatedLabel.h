// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label turned a quarter turn against the clock about its top-left corner: its logical box is
// (X, Y, Width, Height) before the turn, and its widget covers X .. X+Height, Y-Width .. Y.
// The text sits at the trailing end of the line and the leading edge across it, so it reads
// upwards and ends at the top of the turned box.

#include "CornerText.h"

#include <QWidget>

class TRotatedLabel : public QWidget {
    Q_OBJECT
public:
    explicit TRotatedLabel(QWidget* Parent = nullptr);

    QString Text() const { return fText; }
    void SetText(const QString& Value);

    // Logical placement before the turn.
    void SetLogicalGeometry(float X, float Y, float Width, float Height);
    float LogicalX() const { return fX; }
    float LogicalY() const { return fY; }
    float LogicalWidth() const { return fWidth; }
    float LogicalHeight() const { return fHeight; }

    // The text as drawn: smaller or shortened when the box is too short for it.
    TFittedText Shown() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void Place();
    QString fText;
    float fX = 0, fY = 0, fWidth = 120, fHeight = 17;
};
