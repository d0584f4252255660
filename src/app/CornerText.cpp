// SPDX-License-Identifier: GPL-3.0-or-later
#include "CornerText.h"

#include "headers/ViewColors.h"

#include <QPainter>
#include <algorithm>

// Fits a caption to a box and paints it. Each repaint asks Shown for the text and font that fit
// the current contents rectangle, so a resize or a new text leaves no stale fit behind.
TFittedText FitCornerText(const QString& Text, const QFont& Font, qreal Room, qreal Thick) {
    return FitText(Text, Font, Room, Thick);
}

TFittedText TFitLabel::Shown() const {
    return FitCornerText(text(), font(), contentsRect().width(), contentsRect().height());
}

void TFitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TFittedText t = Shown();
    p.setFont(t.Font);
    p.setPen(ViewColors(palette()).Text);
    p.drawText(contentsRect(), static_cast<int>(alignment()), t.Text);
}
