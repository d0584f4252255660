// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScrollIndicator.h"

#include "headers/ViewColors.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

// Draws a fading position bar over the grid, driven by calls to SetRange. Each call with something
// out of view shows the bar at full opacity and restarts the hold timer; its timeout starts the
// fade, whose steps write fOpacity and whose natural end hides the widget. Thumb turns the stored
// range into a rectangle, and paintEvent draws that with the current opacity.
TScrollIndicator::TScrollIndicator(QWidget* Grid, Qt::Orientation Orientation)
    : QWidget(Grid), fOrientation(Orientation) {
    setObjectName(Orientation == Qt::Horizontal ? QStringLiteral("ScrollIndicatorH")
                                                : QStringLiteral("ScrollIndicatorV"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    tmHold = new QTimer(this);
    tmHold->setSingleShot(true);
    tmHold->setInterval(ShowMs);
    anFade = new QVariantAnimation(this);
    anFade->setDuration(FadeMs);
    anFade->setStartValue(1.0);
    anFade->setEndValue(0.0);
    connect(anFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& V) {
        fOpacity = V.toReal();
        update();
    });
    connect(anFade, &QVariantAnimation::finished, this, [this] { hide(); });
    connect(tmHold, &QTimer::timeout, anFade, [this] { anFade->start(); });
    hide();
    Place();
}

// In a grid of 300 by 200 the horizontal bar gets y 194 and width 294, the vertical one x 294 and
// height 194. The clamps keep sizes from going negative in a grid smaller than the bar's
// thickness.
void TScrollIndicator::Place() {
    const QWidget* g = parentWidget();
    if (!g) return;
    const int w = g->width(), h = g->height();
    // The two bars leave the corner they would share to each other's ends.
    if (fOrientation == Qt::Horizontal)
        setGeometry(0, std::max(0, h - Thickness), std::max(0, w - Thickness), std::min(h, Thickness));
    else
        setGeometry(std::max(0, w - Thickness), 0, std::min(w, Thickness), std::max(0, h - Thickness));
}

void TScrollIndicator::SetRange(qreal Start, qreal Visible, qreal Total) {
    fStart = Start;
    fVisible = Visible;
    fTotal = Total;
    if (Total <= Visible || Total <= 0) {
        tmHold->stop();
        anFade->stop();
        hide();
        return;
    }
    // A fade still running would go on lowering fOpacity and hide the bar at its end, so it stops
    // before the opacity is reset.
    anFade->stop();
    fOpacity = 1;
    Place();
    raise();
    show();
    update();
    // Starting a running timer restarts it, so the bar stays while calls keep coming within
    // ShowMs.
    tmHold->start();
}

QRectF TScrollIndicator::Thumb() const {
    if (fTotal <= fVisible || fTotal <= 0) return {};
    const qreal len = fOrientation == Qt::Horizontal ? width() : height();
    const qreal a = std::clamp(fStart / fTotal, 0.0, 1.0) * len;
    const qreal b = std::clamp((fStart + fVisible) / fTotal, 0.0, 1.0) * len;
    // Never thinner than the bar is thick, so a huge matrix still shows where one is.
    const qreal l = std::max<qreal>(b - a, Thickness);
    // Keeps a widened thumb inside the bar: with length 200, Start 9900, Visible 100 and Total
    // 10000, a is 198 and l becomes 6, so s is 194.
    const qreal s = std::min(a, len - l);
    return fOrientation == Qt::Horizontal ? QRectF(s, 1, l, height() - 2) : QRectF(1, s, width() - 2, l);
}

void TScrollIndicator::paintEvent(QPaintEvent*) {
    const QRectF t = Thumb();
    if (t.isEmpty() || fOpacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fOpacity);
    p.setPen(Qt::NoPen);
    QColor c = ViewColors(palette()).Indicator;
    c.setAlpha(0x18);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    c.setAlpha(0x90);
    p.setBrush(c);
    p.drawRoundedRect(t, 2.5, 2.5);
}
