// SPDX-License-Identifier: GPL-3.0-or-later
// The paper palette: light while a picture is made, whatever the desktop's theme, and afterwards
// every widget as it was, one with a palette of its own keeping it, one without following its
// parent again.
#include "export/PaperPalette.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(PaperPaletteTest, WidgetsArePaperWhileAPictureIsMadeAndAsTheyWereAfter) {
    QWidget window;
    window.setPalette(QPalette(QColor(0x20, 0x20, 0x28)));
    auto* follows = new QWidget(&window);
    auto* own = new QWidget(&window);
    const QPalette mine(QColor(0x40, 0x10, 0x10));
    own->setPalette(mine);
    const auto isMine = [&] {
        return own->palette().color(QPalette::Window) == mine.color(QPalette::Window) &&
               own->palette().color(QPalette::WindowText) == mine.color(QPalette::WindowText);
    };
    const QBrush backdrop(QColor(0xE8, 0xEC, 0xF0));
    QPalette asked;
    {
        const TPaperPalette paper({follows, own}, [&](const QPalette& P) {
            asked = P;
            return backdrop;
        });
        // The backdrop is asked for the paper's palette.
        EXPECT_GT(asked.color(QPalette::Window).lightness(), 200);
        for (const QWidget* w : {follows, own}) {
            EXPECT_EQ(w->palette().brush(QPalette::Window), backdrop);
            EXPECT_GT(w->palette().color(QPalette::Button).lightness(), 200);
            EXPECT_LT(w->palette().color(QPalette::WindowText).lightness(), 60);
        }
    }
    EXPECT_TRUE(isMine());
    EXPECT_FALSE(follows->testAttribute(Qt::WA_SetPalette));
    const QPalette later(QColor(0x30, 0x60, 0x30));
    window.setPalette(later);
    EXPECT_EQ(follows->palette().color(QPalette::Window), later.color(QPalette::Window));
    EXPECT_TRUE(isMine());
}
