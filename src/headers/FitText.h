// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Captions that must stay readable in a box too small for them: the text is drawn smaller first,
// down to a size still read easily, and only then shortened, with an ellipsis that always leaves
// it visibly shorter than the whole text.

#include <QFont>
#include <QString>

struct TFittedText {
    QString Text;
    QFont Font;
};

// Below this pixel size a caption is no longer read easily: shortening beats shrinking further.
constexpr int MinCaptionPixelSize = 8;

// Text as it fits into Room pixels along its line and Thick pixels across it, drawn in Font or a
// smaller size of it. Empty when not even an ellipsis fits.
TFittedText FitText(const QString& Text, const QFont& Font, qreal Room, qreal Thick,
                    int MinPixelSize = MinCaptionPixelSize);
