// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How well what is drawn in an area of a picture stands out: the area's background is the colour
// most of its pixels have, the drawing the pixel that differs most from it.

#include "headers/ViewColors.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <map>

struct TContrastProbe {
    QColor Background;
    QColor Ink;
    double Ratio = 1;
};

inline TContrastProbe ProbeContrast(const QImage& Img, const QRect& Area) {
    std::map<QRgb, int> count;
    const QRect a = Area.intersected(Img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            ++count[Img.pixel(x, y) | 0xFF000000u];
    TContrastProbe p;
    int most = 0;
    for (const auto& [c, n] : count)
        if (n > most) {
            most = n;
            p.Background = QColor::fromRgb(c);
        }
    for (const auto& [c, n] : count)
        if (const double r = ContrastRatio(QColor::fromRgb(c), p.Background); r > p.Ratio) {
            p.Ratio = r;
            p.Ink = QColor::fromRgb(c);
        }
    return p;
}

// A dark palette as a desktop's dark theme gives one.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xee, 0xee, 0xee);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.lighter(110));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}
