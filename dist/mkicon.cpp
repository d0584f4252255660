// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's scalable icon into a square PNG of the given size.
//
//   mkicon <icon.svg> <size> <out.png>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

// Checks the arguments, loads the SVG, paints it onto a transparent square image and saves that as
// PNG. Wrong usage or a size outside 1 to 1024 returns 2, a file that cannot be read or written
// returns 1.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkicon <icon.svg> <size> <out.png>\n");
        return 2;
    }
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || size <= 0 || size > 1024) {
        std::fprintf(stderr, "mkicon: invalid size \"%s\"\n", argv[2]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "mkicon: cannot read \"%s\"\n", argv[1]);
        return 1;
    }
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Without target bounds the drawing is stretched to fill the whole image.
        svg.render(&p);
    }
    if (!img.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "mkicon: cannot write \"%s\"\n", argv[3]);
        return 1;
    }
    return 0;
}
