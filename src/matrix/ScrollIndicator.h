// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin bar along one edge of the grid that shows which part of the whole matrix is in view.
// It lies over the grid, takes no space and no mouse input, and fades out a moment after the
// view stopped moving.

#include <QWidget>

class QVariantAnimation;
class QTimer;

class TScrollIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 6;
    static constexpr int ShowMs = 1000;
    static constexpr int FadeMs = 400;

    // Along the bottom edge (Qt::Horizontal) or the right edge (Qt::Vertical) of Grid.
    TScrollIndicator(QWidget* Grid, Qt::Orientation Orientation);

    // The view shows Start .. Start + Visible of Total; shows the bar when part of it is hidden.
    void SetRange(qreal Start, qreal Visible, qreal Total);
    // Follows the grid's size.
    void Place();

    // The thumb in the indicator's coordinates (empty when everything is in view).
    QRectF Thumb() const;
    qreal Opacity() const { return fOpacity; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Qt::Orientation fOrientation;
    qreal fStart = 0, fVisible = 0, fTotal = 0;
    qreal fOpacity = 0;
    QTimer* tmHold = nullptr;
    QVariantAnimation* anFade = nullptr;
};
