// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaperPalette.h"

#include <QColor>
#include <QWidget>

TPaperPalette::TPaperPalette(std::initializer_list<QWidget*> Widgets, const TBackdrop& Backdrop) {
    QPalette paper(QColor(0xF0, 0xF0, 0xF0));
    paper.setBrush(QPalette::Window, Backdrop(paper));
    for (QWidget* w : Widgets) {
        // Must be read before setPalette, which sets this attribute itself; nullopt marks a widget
        // without its own palette.
        fWas.emplace_back(w,
                          w->testAttribute(Qt::WA_SetPalette) ? std::optional(w->palette()) : std::nullopt);
        w->setPalette(paper);
    }
}

TPaperPalette::~TPaperPalette() {
    // A default QPalette clears the widget's own one; the widgets must still exist here.
    for (auto& [w, pal] : fWas)
        w->setPalette(pal.value_or(QPalette()));
}
