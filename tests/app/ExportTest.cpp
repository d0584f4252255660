// SPDX-License-Identifier: GPL-3.0-or-later
// The two exports through the window: routing table and picture, their dialogs and folder.
#include "ShellFixture.h"

#include "app/ExportFilters.h"
#include "export/PictureExport.h"
#include "tests/common/ContrastProbe.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr unsigned SaveFlags = fdOverwritePrompt | fdHideReadOnly | fdPathMustExist | fdEnableSizing;

QByteArray ReadAll(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Width and height from a PNG's header, without decoding the image.
QSize PngSize(const QByteArray& Png) {
    if (Png.size() < 24 || !Png.startsWith("\x89PNG\r\n\x1a\n") || Png.mid(12, 4) != "IHDR") return {};
    return QSize(int(qFromBigEndian<quint32>(Png.constData() + 16)),
                 int(qFromBigEndian<quint32>(Png.constData() + 20)));
}

// Page objects: "/Type /Page" but not "/Type /Pages". A plain scan, as the file of a fully open
// layout runs to many megabytes.
int PdfPages(const QByteArray& Pdf) {
    int pages = 0;
    for (qsizetype at = Pdf.indexOf("/Type"); at >= 0; at = Pdf.indexOf("/Type", at + 5)) {
        qsizetype i = at + 5;
        while (i < Pdf.size() && std::isspace(static_cast<unsigned char>(Pdf[i])))
            ++i;
        if (Pdf.mid(i, 5) != "/Page") continue;
        i += 5;
        if (i >= Pdf.size() || !std::isalpha(static_cast<unsigned char>(Pdf[i]))) ++pages;
    }
    return pages;
}

class ExportTest : public ShellTest {
protected:
    QString Out(const char* Name) const { return QDir(Env.Home()).filePath(QString::fromLatin1(Name)); }
};

} // namespace

TEST_F(ExportTest, RoutingTableGoesWhereAskedAndTheFolderIsRemembered) {
    Start();
    EXPECT_TRUE(W->actExportTable->isEnabled());
    Route(D({1}), S({1})); // Phones <- Mic
    const QString dir = QDir(Env.Home()).filePath(QStringLiteral("sheets"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("studio.csv"));

    Dlg.Answers << file;
    W->actExportTable->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 1u);
    EXPECT_EQ(Dlg.Asked[0].Title, QStringLiteral("Export Routing Table"));
    EXPECT_EQ(Dlg.Asked[0].DefaultSuffix, QStringLiteral("csv"));
    EXPECT_EQ(Dlg.Asked[0].Filter, ExportFilters::Table);
    EXPECT_EQ(QDir(Dlg.Asked[0].InitialDir), QDir(Env.UserPath()));
    EXPECT_EQ(Dlg.Asked[0].Flags, SaveFlags);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing table exported successfully."));
    const QList<QByteArray> lines = ReadAll(file).split('\n');
    ASSERT_EQ(lines.size(), 1 + 34 + 1) << "header, one line per destination channel, final line end";
    EXPECT_EQ(lines[0], "Destination Group,Destination Channel,Source Group,Source Channel,Slot\r");
    EXPECT_EQ(lines[33], "Phones,1,Mic,1,32\r");

    // Cancelling changes nothing; the picture opens where the table went.
    W->actExportPicture->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 2u);
    EXPECT_EQ(Dlg.Asked[1].Title, QStringLiteral("Export Picture"));
    EXPECT_EQ(Dlg.Asked[1].Filter, ExportFilters::Picture);
    EXPECT_EQ(QDir(Dlg.Asked[1].InitialDir), QDir(dir));

    // The folder outlives the run, in the view file.
    EXPECT_TRUE(W->close());
    W.reset();
    Start();
    W->actExportTable->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 3u);
    EXPECT_EQ(QDir(Dlg.Asked[2].InitialDir), QDir(dir));
}

TEST_F(ExportTest, PictureShowsTheWholeTreeAndRefusesOtherTypes) {
    Start();
    Route(D({0}), S({0})); // Out 1-32 <- In 1-32
    // Scrolled: the picture is still the whole tree from its top-left corner.
    W->resize(420, 300);
    W->ScrollBoxH()->horizontalScrollBar()->setValue(200);
    const QString png = Out("grid.png");
    Dlg.Answers << png;
    W->actExportPicture->trigger();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Picture exported successfully."));
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    const QSize size(2 * TPictureExport::Margin + W->HeaderV()->width() + W->HeaderH()->width(),
                     2 * TPictureExport::Margin + W->HeaderH()->height() + W->HeaderV()->height());
    EXPECT_EQ(img.size(), size);
    EXPECT_GT(size.width(), W->width());
    // Out 2 <- In 2 shows its dot, dark blue, where the unscrolled grid has it.
    const QPoint grid(TPictureExport::Margin + W->HeaderV()->width(),
                      TPictureExport::Margin + W->HeaderH()->height());
    const THdrNode* s = S({0, 1});
    const THdrNode* d = D({0, 1});
    const QPointF c(Src().GetNodePos(s, axGroups) + Src().GetNodeSize(s, axGroups) / 2,
                    Dest().GetNodePos(d, axGroups) + Dest().GetNodeSize(d, axGroups) / 2);
    const QColor dot = img.pixelColor(grid + c.toPoint());
    EXPECT_LT(dot.red(), 80);
    EXPECT_GT(dot.blue(), dot.red() + 60);
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white));

    // Zoomed, the picture takes the headers' zoomed geometry.
    W->SetZoom(200);
    Dlg.Answers << Out("zoomed.png");
    W->actExportPicture->trigger();
    const QImage zoomed(Out("zoomed.png"));
    EXPECT_EQ(zoomed.size(),
              QSize(2 * TPictureExport::Margin + W->HeaderV()->width() + W->HeaderH()->width(),
                    2 * TPictureExport::Margin + W->HeaderH()->height() + W->HeaderV()->height()));
    EXPECT_GT(zoomed.width(), size.width() * 3 / 2);
    EXPECT_GT(zoomed.height(), size.height() * 3 / 2);

    Dlg.Answers << Out("grid.jpg");
    W->actExportPicture->trigger();
    EXPECT_EQ(W->CurrentStatusType(), stError);
    EXPECT_TRUE(W->StatusText().contains(QStringLiteral("neither a PNG nor a PDF")))
        << W->StatusText().toStdString();
    EXPECT_FALSE(QFile::exists(Out("grid.jpg")));
}

// Made row by row, the PNG is the picture painted whole: the grid pixel for pixel (outlines,
// dots, a ring) at the screen's scale, a doubled one and fractional ones where the grid's edges
// fall between pixels; the headers within a shade, as their gradients round by where a painted
// strip starts.
TEST_F(ExportTest, PngIsThePaintedPicture) {
    Start();
    Route(D({0}), S({0}));
    Route(D({1, 0}), S({1, 1}));
    qobject_cast<TSubHeader*>(D({1})->Data.C)->SetExpanded(true);
    qobject_cast<TSubHeader*>(S({1})->Data.C)->SetExpanded(false);
    QCoreApplication::processEvents();
    const TMatrix::THdrNodeInfo* phones = InfoOf(M(), M().DimRD(), D({1, 0}));
    const TMatrix::THdrNodeInfo* mic = InfoOf(M(), M().DimRS(), S({1}));
    ASSERT_TRUE(phones && mic);
    EXPECT_EQ(M().GetDot(phones->Idx, mic->Idx), TMatrix::dkCIRCLE);
    TMatrix grid;
    grid.Init(W->HeaderH(), W->HeaderV(), &R());
    const TPictureExport pic(W->CornerPanel(), W->HeaderH(), W->HeaderV(), grid);
    // At 110 % the cells fall between pixels.
    for (const auto& [zoom, scale] : {std::pair{100, 1.0},
                                      {100, 2.0},
                                      {100, 1.25},
                                      {100, 1.1},
                                      {110, 1.0},
                                      {110, 2.0},
                                      {110, 1.25},
                                      {133, 1.75}}) {
        W->SetZoom(zoom);
        const QRectF grid(TPictureExport::Margin + W->HeaderV()->width(),
                          TPictureExport::Margin + W->HeaderH()->height(), W->HeaderH()->width(),
                          W->HeaderV()->height());
        const QString file = Out("painted.png");
        pic.Write(file, scale);
        const QImage got = QImage(file).convertToFormat(QImage::Format_RGB32);
        const QImage want = pic.Render(scale);
        ASSERT_EQ(got.size(), want.size()) << scale;
        const QRect g = QRectF(grid.topLeft() * scale, grid.size() * scale).toAlignedRect();
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                if (g.contains(x, y))
                    ASSERT_EQ(a, b) << "grid at " << x << "," << y << " scale " << scale << " zoom " << zoom;
                else
                    ASSERT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))}),
                              2)
                        << "at " << x << "," << y << " scale " << scale << " zoom " << zoom;
            }
    }
}

// The largest picture: the 48 kHz default layout with every group open.
TEST_F(ExportTest, FullyExpandedDefaultLayoutAsPngAndPdf) {
    QFile::remove(Env.ArchivePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVO_ARCHIVE), Env.ArchivePath()));
    Start();
    for (TBaseHeader* h : {W->HeaderH(), W->HeaderV()}) {
        std::vector<THdrNode*> todo(h->Node()->Subs().begin(), h->Node()->Subs().end());
        while (!todo.empty()) {
            THdrNode* n = todo.back();
            todo.pop_back();
            if (!n->HasSubs()) continue;
            qobject_cast<TSubHeader*>(n->Data.C)->SetExpanded(true);
            todo.insert(todo.end(), n->Subs().begin(), n->Subs().end());
        }
    }
    ASSERT_EQ(M().Dots().Rows(), 1600);
    ASSERT_EQ(M().Dots().Cols(), 1600);
    const QSize size(2 * TPictureExport::Margin + W->HeaderV()->width() + W->HeaderH()->width(),
                     2 * TPictureExport::Margin + W->HeaderH()->height() + W->HeaderV()->height());
    EXPECT_GT(size.width(), 1600 * 16);

    Dlg.Answers << Out("all.png") << Out("all.pdf");
    W->actExportPicture->trigger();
    const QByteArray png = ReadAll(Out("all.png"));
    EXPECT_EQ(PngSize(png), size);
    EXPECT_TRUE(png.endsWith(QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12)));

    W->actExportPicture->trigger();
    EXPECT_EQ(W->CurrentStatusType(), stInfo) << W->StatusText().toStdString();
    const QRect page =
        QPageLayout(QPageSize(QPageSize::A4),
                    size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter)
            .paintRectPixels(96);
    // Each page: the grid's part beside the corner, the headers' depths and a label line. Pages
    // end between cells, so each gives up less than a cell of its room.
    const int bodyW = page.width() - W->HeaderV()->width();
    const int bodyH = page.height() - 18 - W->HeaderH()->height();
    const auto widest = [&](TDimension D) {
        float most = 0;
        for (const auto& n : M().Nodes(D).L)
            most = std::max(most, n->Size);
        return static_cast<int>(std::ceil(most));
    };
    const auto tiles = [&](int LossW, int LossH) {
        return ((W->HeaderH()->width() + bodyW - LossW - 1) / (bodyW - LossW)) *
               ((W->HeaderV()->height() + bodyH - LossH - 1) / (bodyH - LossH));
    };
    const int pages = PdfPages(ReadAll(Out("all.pdf")));
    EXPECT_GE(pages, tiles(0, 0));
    EXPECT_LE(pages, tiles(widest(dimH), widest(dimV)));
}

// Paper: every page carries the headers of its part of the grid and says which part that is.
TEST_F(ExportTest, EveryPdfPageCarriesItsHeadersAndALabel) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "no pdftotext";
    Start();
    W->ViewAids().SetZoom(200); // 65 columns and 33 rows at twice their size: several pages
    Dlg.Answers << Out("sheet.pdf");
    W->actExportPicture->trigger();
    ASSERT_EQ(W->CurrentStatusType(), stInfo) << W->StatusText().toStdString();
    const int pages = PdfPages(ReadAll(Out("sheet.pdf")));
    ASSERT_GE(pages, 3);
    const QRegularExpression label(QStringLiteral("Sources (\\d+)-(\\d+) \u00D7 Destinations (\\d+)-(\\d+)"));
    // Row by row, each band of rows across all columns; the pages meet without gap or overlap.
    int nextColumn = 1, nextRow = 1, bandEnd = 0;
    auto has = [](const QString& Text, const char* Word) {
        return Text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(Word))));
    };
    for (int n = 1; n <= pages; ++n) {
        SCOPED_TRACE(n);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                              QString::number(n), Out("sheet.pdf"), QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        const QRegularExpressionMatch m = label.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const int c0 = m.captured(1).toInt(), c1 = m.captured(2).toInt();
        const int r0 = m.captured(3).toInt(), r1 = m.captured(4).toInt();
        if (c0 == 1 && n > 1) {
            EXPECT_EQ(nextColumn, 66);
            nextRow = bandEnd + 1;
        }
        EXPECT_EQ(c0, c0 == 1 ? 1 : nextColumn);
        EXPECT_EQ(r0, nextRow);
        nextColumn = c1 + 1;
        bandEnd = r1;
        // The group captions stay on every page, however far their groups reach.
        EXPECT_TRUE(has(text, "In")) << text.toStdString();
        if (r0 <= 32) {
            EXPECT_TRUE(has(text, "Out")) << text.toStdString();
        }
        if (r1 >= 33) {
            EXPECT_TRUE(has(text, "Phones")) << text.toStdString();
        }
    }
    EXPECT_EQ(nextColumn, 66);
    EXPECT_EQ(bandEnd, 33);
}

// Paper is white in any desktop theme: a picture exported in a dark one is the light one's.
TEST_F(ExportTest, APictureExportedInADarkThemePrintsDarkOnWhite) {
    Start();
    Route(D({0, 0}), S({0, 0}));
    Dlg.Answers << Out("light.png");
    W->actExportPicture->trigger();
    W->setPalette(DarkPalette());
    QCoreApplication::processEvents();
    const QColor darkWindow = W->HeaderV()->palette().color(QPalette::Window);
    Dlg.Answers << Out("dark.png");
    W->actExportPicture->trigger();
    ASSERT_EQ(W->CurrentStatusType(), stInfo) << W->StatusText().toStdString();
    const QImage light(Out("light.png")), dark(Out("dark.png"));
    ASSERT_FALSE(light.isNull());
    EXPECT_TRUE(light == dark);
    // Dark ink on white: the corner captions and the dot.
    EXPECT_LT(Luminance(ProbeContrast(dark, dark.rect()).Ink), 0.2);
    // The window keeps its theme.
    EXPECT_EQ(W->HeaderV()->palette().color(QPalette::Window), darkWindow);
    EXPECT_LT(Luminance(darkWindow), 0.2);
}
