// SPDX-License-Identifier: GPL-3.0-or-later
// Shows both headers of a layout file, or writes pictures of them:
//   headers_preview [layout.cfg] [--shot DIR]
// Without a file a built-in layout of 1600 channels is used.

#include "config/CfgHdl.h"
#include "headers/Headers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

namespace {

// Writes one side of a layout as text. Channels are dealt out in groups of 16, then 64, the last
// one cut to what is left: 1600 channels give 26 groups, the last with 48. Chns counts from First
// while ChnId counts from 0, so group 1 reads Chns=17-80 and ChnId=16 when First is 1.
QByteArray SampleLayout(const char* Section, int First, int Count) {
    static const char* names[] = {"Analog", "ADAT", "MADI", "Playback"};
    QByteArray t;
    int chn = 0;
    for (int g = 0; chn < Count; ++g) {
        const int n0 = std::min(g == 0 ? 16 : 64, Count - chn);
        t += QStringLiteral("[Matrix\\%1\\%2]\r\nName=%3\r\nChns=%4-%5\r\nChnId=%6\r\n")
                 .arg(QLatin1String(Section))
                 .arg(g)
                 .arg(QLatin1String(names[g % 4]))
                 .arg(First + chn)
                 .arg(First + chn + n0 - 1)
                 .arg(chn)
                 .toUtf8();
        // Sub-groups of eight channels; the end is clamped to the group, so a size that is no
        // multiple of 8 leaves a shorter last one.
        for (int s = 0; s * 8 < n0; ++s)
            t += QStringLiteral("[Matrix\\%1\\%2\\%3]\r\nChns=%4-%5\r\n")
                     .arg(QLatin1String(Section))
                     .arg(g)
                     .arg(s)
                     .arg(First + chn + s * 8)
                     .arg(First + chn + std::min(s * 8 + 8, n0) - 1)
                     .toUtf8();
        chn += n0;
    }
    return t;
}

TBaseHeader* Build(QScrollArea* Box, CLayouter L, TConfig& Cfg, const QString& Section) {
    auto* h = new TBaseHeader(Box, L, Box);
    // The scroll area takes ownership of the header here, so nothing else has to delete it.
    Box->setWidget(h);
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->setFrameShape(QFrame::NoFrame);
    Box->setBackgroundRole(QPalette::Base);
    // Init and Load read relative to the current path, so both must run while this level is in
    // scope.
    TCfgPathLevel lv(Cfg, Box, Section);
    h->Init(Cfg);
    h->Load(Cfg, true); // expansion defaults: the first branch
    return h;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString shotDir;
    if (const auto i = args.indexOf(QStringLiteral("--shot")); i >= 0 && i + 1 < args.size()) {
        shotDir = args.at(i + 1);
        // Removing the option with its value leaves the layout file as argument 0, whether it
        // stood before or after --shot.
        args.remove(i, 2);
    }
    QTemporaryDir tmp;
    QString fln = args.value(0);
    if (fln.isEmpty()) {
        fln = tmp.filePath(QStringLiteral("sample.cfg"));
        // The file object ends with this block, which flushes and closes it before TConfig opens
        // the same path.
        QFile f(fln);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(SampleLayout("Sources", 1, 1600) + SampleLayout("Destinations", 1, 1600));
    }
    try {
        auto cfg = TConfig::CreateRO(fln, QStringLiteral("Matrix"), &app);
        // Header sizes come from the global HdrCfg, so the file's settings have to be in it before
        // Build.
        cfg->ReadProperties(QStringLiteral("Headers"), &HdrCfg);
        QWidget win;
        auto* grid = new QGridLayout(&win);
        grid->setSpacing(0);
        auto* boxH = new QScrollArea;
        auto* boxV = new QScrollArea;
        TBaseHeader* hdrH = Build(boxH, THorizontalLayout::Instance(), *cfg, QStringLiteral("Sources"));
        TBaseHeader* hdrV = Build(boxV, TVerticalLayout::Instance(), *cfg, QStringLiteral("Destinations"));
        boxH->setFixedHeight(hdrH->height());
        boxV->setFixedWidth(hdrV->width());
        grid->addWidget(boxH, 0, 1);
        grid->addWidget(boxV, 1, 0);
        grid->setRowStretch(1, 1);
        // The stretch goes to row 1 and column 1, so spare room lengthens the headers but never
        // deepens them.
        grid->setColumnStretch(1, 1);
        win.resize(900, 560);
        if (shotDir.isEmpty()) {
            win.show();
            return app.exec();
        }
        win.show();
        // Pending layout and paint events have to run before the window is grabbed.
        QApplication::processEvents();
        const QImage all = win.grab().toImage();
        all.save(QDir(shotDir).filePath(QStringLiteral("headers.png")));
        // Fast scaling repeats pixels, so the doubled corner, 420 x 260 to 840 x 520, keeps hard
        // edges.
        all.copy(0, 0, 420, 260)
            .scaled(840, 520, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QDir(shotDir).filePath(QStringLiteral("headers_zoom.png")));
        // The hidden scroll bar still scrolls from code; the events after it bring the view up to
        // date for the last picture.
        boxH->horizontalScrollBar()->setValue(60);
        QApplication::processEvents();
        boxH->grab().save(QDir(shotDir).filePath(QStringLiteral("header_top_scrolled.png")));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
