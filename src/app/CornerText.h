// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The corner's captions must stay whole however shallow the headers are: a caption that does not
// fit is drawn smaller, and where even the smallest size is too wide, shortened.

#include "headers/FitText.h"

#include <QFont>
#include <QLabel>
#include <QString>

// The caption as it fits into Room pixels along its line and Thick pixels across it.
TFittedText FitCornerText(const QString& Text, const QFont& Font, qreal Room, qreal Thick);

// A label that fits its text into its box that way; text() keeps the whole caption.
class TFitLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // What is drawn now.
    TFittedText Shown() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};
