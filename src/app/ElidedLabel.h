// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line label that never asks for more width than it gets: text too long for it ends in an
// ellipsis, and text() keeps the whole of it.

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* Parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
};
