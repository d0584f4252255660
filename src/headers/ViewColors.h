// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours of every painted part, taken from a palette. The program's own colours (dark blue
// dots, grey outlines, red removals) are kept wherever they read well against the palette's
// backdrop, which in a light palette they all do; on a dark backdrop each is lightened, keeping
// its hue, until it reads again. Text is the palette's own text colour, held to the same rule.

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <initializer_list>
#include <vector>

// WCAG contrast: relative luminance of a colour (0 .. 1), and the ratio of two (1 .. 21).
double Luminance(const QColor& C);
double ContrastRatio(const QColor& A, const QColor& B);
// A + (B - A) * T, channel by channel, alpha from A.
QColor MixColor(const QColor& A, const QColor& B, qreal T);
// Wanted where it reaches MinRatio against every backdrop colour; otherwise its lightness moved
// away from the backdrop until it does (at the end, black or white). Alpha stays.
QColor Readable(const QColor& Wanted, const std::vector<QColor>& Backdrop, double MinRatio);

// Minimum ratios: text (WCAG AA), and lines and shapes that carry meaning.
constexpr double TextContrast = 4.5;
constexpr double MarkContrast = 3.0;
// The current cell's stripes across the grid are the dot colour at this opacity; the current
// row's and column's labels take the mark colour at this one.
constexpr double StripeOpacity = 0.08;
// What Find went to: amber reads on a light and on a dark backdrop alike.
constexpr QRgb FoundMark = qRgba(0xFF, 0xB3, 0x00, 0x80);
constexpr double CurrentOpacity = 0x48 / 255.0;
// How far a tint must lift what lies behind it to be seen: stripes, and the labels' marks.
constexpr double StripeStandOut = 1.15;
constexpr double CurrentStandOut = 1.4;

struct TViewColors {
    // What lies behind the headers and the grid: the colours of the window's backdrop.
    std::vector<QColor> Backdrop;
    QColor Text;      // captions, channel numbers, corner captions
    QColor Outline;   // cell outlines
    QColor Dot;       // dots, rings and squares of the routing; the tint of highlights
    QColor Stripe;    // the current cell's stripes, drawn at StripeOpacity
    QColor Current;   // the current row's and column's labels, drawn at CurrentOpacity
    QColor Removal;   // what a preview removes
    QColor Source;    // the mark of a current cell's source label
    QColor Indicator; // scroll indicators
    // Title buttons: face (top and bottom of the sheen) at rest, under the pointer and pressed,
    // their borders, the caption and the expand triangle at rest and under the pointer.
    QColor FaceTop, FaceBottom, HotTop, HotBottom, PressedTop, PressedBottom, Border, HotBorder;
    QColor ButtonText, Triangle, TriangleHot;
};

// The colours for a widget with palette P; computed once per set of palette colours.
TViewColors ViewColors(const QPalette& P);

// The window's backdrop for palette P: a vertical gradient from silver to white in a light
// palette, in general from the window colour a fifth of the way to its text colour down to the
// base colour.
QBrush BackdropBrush(const QPalette& P);
