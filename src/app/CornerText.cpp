// SPDX-License-Identifier: GPL-3.0-or-later
#include "CornerText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {

// Below this the text is no longer read easily; shortening beats shrinking further.
constexpr int MinPixelSize = 8;

int PixelSize(const QFont& F) {
    if (F.pixelSize() > 0) return F.pixelSize();
    return std::max(1, qRound(QFontMetricsF(F).height() * 0.75));
}

bool Fits(const QString& T, const QFont& F, qreal Room, qreal Thick) {
    const QFontMetricsF fm(F);
    return fm.horizontalAdvance(T) <= Room && fm.height() <= Thick + 0.5;
}

} // namespace

TFittedText FitCornerText(const QString& Text, const QFont& Font, qreal Room, qreal Thick) {
    if (Text.isEmpty() || Fits(Text, Font, Room, Thick)) return {Text, Font};
    QFont f = Font;
    for (int px = PixelSize(Font) - 1; px >= MinPixelSize; --px) {
        f.setPixelSize(px);
        if (Fits(Text, f, Room, Thick)) return {Text, f};
    }
    f.setPixelSize(MinPixelSize);
    for (qsizetype n = Text.size() - 1; n >= 1; --n) {
        const QString s = Text.left(n).trimmed() + QLatin1Char('.');
        if (QFontMetricsF(f).horizontalAdvance(s) <= Room) return {s, f};
    }
    return {QString(), f};
}

TFittedText TFitLabel::Shown() const {
    return FitCornerText(text(), font(), contentsRect().width(), contentsRect().height());
}

void TFitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TFittedText t = Shown();
    p.setFont(t.Font);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), static_cast<int>(alignment()), t.Text);
}
