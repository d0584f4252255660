// SPDX-License-Identifier: GPL-3.0-or-later
#include "FitText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>

namespace {

bool Fits(const QString& T, const QFont& F, qreal Room, qreal Thick) {
    const QFontMetricsF fm(F);
    return fm.horizontalAdvance(T) <= Room && fm.height() <= Thick + 0.5;
}

} // namespace

TFittedText FitText(const QString& Text, const QFont& Font, qreal Room, qreal Thick, int MinPixelSize) {
    if (Text.isEmpty() || Fits(Text, Font, Room, Thick)) return {Text, Font};
    QFont f = Font;
    const int px = Font.pixelSize() > 0 ? Font.pixelSize() : QFontInfo(Font).pixelSize();
    // Font's own size has already failed, so the search starts one below it: from 12 with a
    // minimum of 8 it tries 11, 10, 9 and 8.
    for (int s = px - 1; s >= MinPixelSize; --s) {
        f.setPixelSize(s);
        if (Fits(Text, f, Room, Thick)) return {Text, f};
    }
    // The smaller value wins, so a font that began below the minimum is not enlarged.
    f.setPixelSize(std::min(px, MinPixelSize));
    // At least two characters go, so the ellipsis never just takes the place of the last one.
    const QFontMetricsF fm(f);
    const QString ellipsis(QChar(0x2026));
    for (qsizetype n = Text.size() - 2; n >= 1; --n) {
        // Cutting here would keep half of a surrogate pair.
        if (Text.at(n - 1).isHighSurrogate()) continue;
        const QString s = Text.left(n).trimmed() + ellipsis;
        if (fm.horizontalAdvance(s) <= Room) return {s, f};
    }
    if (fm.horizontalAdvance(ellipsis) <= Room) return {ellipsis, f};
    return {QString(), f};
}
