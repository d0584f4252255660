// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewColors.h"

#include <QLinearGradient>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

double Linear(double C) {
    return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
}

double MinRatio(const QColor& C, const std::vector<QColor>& Backdrop) {
    double r = 21;
    for (const QColor& b : Backdrop)
        r = std::min(r, ContrastRatio(C, b));
    return r;
}

// The colours a brush shows: a gradient's stops or its one colour.
std::vector<QColor> BrushColors(const QBrush& B) {
    std::vector<QColor> r;
    if (const QGradient* g = B.gradient())
        for (const auto& [at, c] : g->stops())
            r.push_back(c);
    if (r.empty()) r.push_back(B.color());
    return r;
}

// Palette colours the view's colours depend on; equal inputs give equal colours.
constexpr QPalette::ColorRole InputRoles[] = {QPalette::WindowText, QPalette::Button, QPalette::Light,
                                              QPalette::Mid,        QPalette::Dark,   QPalette::Highlight,
                                              QPalette::ButtonText};
using TInputs = std::array<QRgb, std::size(InputRoles) + 4>;

TInputs Inputs(const QPalette& P) {
    TInputs k{};
    size_t i = 0;
    for (const QPalette::ColorRole r : InputRoles)
        k[i++] = P.color(r).rgba();
    const std::vector<QColor> back = BrushColors(P.window());
    for (size_t j = 0; j < 4; ++j)
        k[i++] = j < back.size() ? back[j].rgba() : 0;
    return k;
}

// Tint as it shows at Opacity over every backdrop colour: where it lifts them too little, moved
// away from the backdrop as Readable moves it until it lifts them by MinRatio.
QColor StandOut(const QColor& Tint, qreal Opacity, const std::vector<QColor>& Backdrop, double MinRatio) {
    const auto seen = [&](const QColor& T) {
        return std::all_of(Backdrop.begin(), Backdrop.end(), [&](const QColor& B) {
            return ContrastRatio(MixColor(B, T, Opacity), B) >= MinRatio;
        });
    };
    // Ratios from 1 (the tint as it is) to 21 in half steps.
    for (int half = 2; half <= 42; ++half) {
        const QColor t = half == 2 ? Tint : Readable(Tint, Backdrop, half / 2.0);
        if (seen(t)) return t;
    }
    return Readable(Tint, Backdrop, 21);
}

TViewColors Compute(const QPalette& P) {
    TViewColors c;
    c.Backdrop = BrushColors(P.window());
    const QColor ink = P.color(QPalette::WindowText);
    // Small captions are antialiased and never reach their full colour: aim higher than the minimum.
    c.Text = Readable(ink, c.Backdrop, TextContrast + 2.5);
    c.Outline = Readable(QColor::fromRgba(0xFF808080u), c.Backdrop, MarkContrast);
    // Dots are drawn at four fifths opacity, which takes away some of their contrast.
    c.Dot = Readable(QColor::fromRgba(0xFF00008Bu), c.Backdrop, MarkContrast + 1);
    c.Stripe = StandOut(c.Dot, StripeOpacity, c.Backdrop, StripeStandOut);
    c.Current = StandOut(c.Dot, CurrentOpacity, c.Backdrop, CurrentStandOut);
    // A dot in the current cell's stripes reads as well as one beside them.
    std::vector<QColor> striped = c.Backdrop;
    for (const QColor& b : c.Backdrop)
        striped.push_back(MixColor(b, c.Stripe, StripeOpacity));
    c.Dot = Readable(c.Dot, striped, MarkContrast + 1);
    c.Removal = Readable(QColor::fromRgba(0xFFFF0000u), c.Backdrop, MarkContrast);
    c.Source = Readable(QColor(0x00, 0x80, 0x60), c.Backdrop, MarkContrast);
    c.Indicator = Readable(QColor(0x20, 0x20, 0x40), c.Backdrop, MarkContrast);

    const QColor button = P.color(QPalette::Button), light = P.color(QPalette::Light);
    const QColor mid = P.color(QPalette::Mid), dark = P.color(QPalette::Dark);
    const QColor hi = P.color(QPalette::Highlight);
    c.FaceTop = MixColor(button, light, 0.7);
    c.FaceBottom = MixColor(button, dark, 0.1);
    c.HotTop = light;
    c.HotBottom = MixColor(button, hi, 0.08);
    c.PressedTop = MixColor(button, dark, 0.25);
    c.PressedBottom = MixColor(button, dark, 0.35);
    c.Border = mid;
    c.HotBorder = MixColor(mid, hi, 0.35);
    const std::vector<QColor> faces{c.FaceTop,   c.FaceBottom, c.HotTop,
                                    c.HotBottom, c.PressedTop, c.PressedBottom};
    c.ButtonText = Readable(P.color(QPalette::ButtonText), faces, TextContrast);
    c.TriangleHot = c.ButtonText;
    // Dark grey at rest: quieter than the caption, yet plain on either face.
    c.Triangle = Readable(QColor::fromRgba(0xFFA9A9A9u), {c.FaceTop, c.FaceBottom}, 2.0);
    return c;
}

} // namespace

double Luminance(const QColor& C) {
    const QColor c = C.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& A, const QColor& B) {
    const double a = Luminance(A), b = Luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor MixColor(const QColor& A, const QColor& B, qreal T) {
    const QColor a = A.toRgb(), b = B.toRgb();
    auto mix = [T](float x, float y) { return x + (y - x) * static_cast<float>(T); };
    QColor r;
    r.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()), a.alphaF());
    return r;
}

QColor Readable(const QColor& Wanted, const std::vector<QColor>& Backdrop, double MinRatio) {
    if (Backdrop.empty() || ::MinRatio(Wanted, Backdrop) >= MinRatio) return Wanted;
    double back = 0;
    for (const QColor& b : Backdrop)
        back += Luminance(b);
    back /= static_cast<double>(Backdrop.size());
    // Away from the backdrop: lighter on a dark one, darker on a light one.
    const bool lighter = back < 0.18;
    const QColor hsl = Wanted.toHsl();
    float h = 0, s = 0, l = 0, a = 0;
    hsl.getHslF(&h, &s, &l, &a);
    for (int i = 1; i <= 50; ++i) {
        const float t = static_cast<float>(i) / 50;
        QColor c;
        c.setHslF(h, s, lighter ? l + (1 - l) * t : l * (1 - t), a);
        if (::MinRatio(c, Backdrop) >= MinRatio) return c.toRgb();
    }
    QColor end = lighter ? QColor(Qt::white) : QColor(Qt::black);
    end.setAlphaF(a);
    return end;
}

TViewColors ViewColors(const QPalette& P) {
    // Widgets share a few palettes; the last few sets are kept (painting runs in one thread).
    struct TEntry {
        TInputs Key;
        TViewColors Colors;
    };
    static std::vector<TEntry> cache;
    const TInputs key = Inputs(P);
    for (const TEntry& e : cache)
        if (e.Key == key) return e.Colors;
    if (cache.size() >= 8) cache.erase(cache.begin());
    cache.push_back({key, Compute(P)});
    return cache.back().Colors;
}

QBrush BackdropBrush(const QPalette& P) {
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, MixColor(P.color(QPalette::Window), P.color(QPalette::WindowText), 0.2));
    g.setColorAt(1, P.color(QPalette::Base));
    return QBrush(g);
}
