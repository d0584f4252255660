// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureExport.h"

#include "Headers.h"
#include "Matrix.h"
#include "IniDoc.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <zlib.h>

namespace {

// Image rows rendered at a time: a picture of the largest layout is far too big to hold whole.
constexpr qsizetype StripBytes = qsizetype{32} * 1024 * 1024;

// The page the PDF tiles: A4 at screen resolution, so a logical unit keeps its size on paper.
constexpr int PdfDpi = 96;

[[noreturn]] void FailWrite(const QString& File, const QString& Why) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(File), Why));
}

// A write error on the way leaves the earlier file as it was.
void Commit(QSaveFile& Out, const QString& File) {
    if (Out.error() != QFileDevice::NoError) {
        const QString why = Out.errorString();
        Out.cancelWriting();
        FailWrite(File, why);
    }
    if (!Out.commit()) FailWrite(File, Out.errorString());
}

QPageLayout PdfPage(const QSize& Picture) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       Picture.width() > Picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// A PNG written row strip by row strip: 8-bit RGB, every row filtered against the one above,
// which turns the grid's repeating rows into zeros that deflate quickly.
class TPngStream {
public:
    TPngStream(QSaveFile& Out, int Width, int Height) : fOut(Out), fWidth(Width) {
        fZ.zalloc = nullptr;
        fZ.zfree = nullptr;
        fZ.opaque = nullptr;
        if (deflateInit2(&fZ, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw Exception(QStringLiteral("PNG: ERROR. No compressor."));
        fOut.write("\x89PNG\r\n\x1a\n", 8);
        QByteArray ihdr(13, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(Width), ihdr.data());
        qToBigEndian<quint32>(static_cast<quint32>(Height), ihdr.data() + 4);
        ihdr[8] = 8;  // bits per sample
        ihdr[9] = 2;  // RGB
        Chunk("IHDR", ihdr);
        fPrev.fill('\0', 3 * qsizetype(Width));
        fPrevPx.resize(4 * qsizetype(Width));
        fRow.resize(1 + 3 * qsizetype(Width));
        fBuf.resize(qsizetype{256} * 1024);
    }
    ~TPngStream() { deflateEnd(&fZ); }

    void AddRow(const QRgb* Px) {
        auto* r = reinterpret_cast<uchar*>(fRow.data());
        auto* prev = reinterpret_cast<uchar*>(fPrev.data());
        r[0] = 2;  // filter: up
        uchar* d = r + 1;
        // Most rows of the grid repeat the one above: nothing to convert.
        const size_t bytes = sizeof(QRgb) * static_cast<size_t>(fWidth);
        if (fHavePrev && std::memcmp(Px, fPrevPx.constData(), bytes) == 0) {
            std::memset(d, 0, 3 * static_cast<size_t>(fWidth));
            Deflate(fRow, Z_NO_FLUSH);
            return;
        }
        std::memcpy(fPrevPx.data(), Px, bytes);
        fHavePrev = true;
        for (int x = 0; x < fWidth; ++x) {
            const QRgb c = Px[x];
            const uchar v[3] = {uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c))};
            for (const uchar vk : v) {
                *d++ = uchar(vk - *prev);
                *prev++ = vk;
            }
        }
        Deflate(fRow, Z_NO_FLUSH);
    }

    void Finish() {
        Deflate(QByteArray(), Z_FINISH);
        Chunk("IEND", QByteArray());
    }

private:
    void Deflate(const QByteArray& In, int Flush) {
        fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
        fZ.avail_in = static_cast<uInt>(In.size());
        int rc = Z_OK;
        do {
            fZ.next_out = reinterpret_cast<Bytef*>(fBuf.data());
            fZ.avail_out = static_cast<uInt>(fBuf.size());
            rc = deflate(&fZ, Flush);
            if (rc == Z_STREAM_ERROR) throw Exception(QStringLiteral("PNG: ERROR. Compression failed."));
            const qsizetype n = fBuf.size() - fZ.avail_out;
            if (n > 0) Chunk("IDAT", QByteArray::fromRawData(fBuf.constData(), n));
        } while (fZ.avail_out == 0 || (Flush == Z_FINISH && rc != Z_STREAM_END));
    }

    void Chunk(const char* Type, const QByteArray& Data) {
        char len[4];
        qToBigEndian<quint32>(static_cast<quint32>(Data.size()), len);
        fOut.write(len, 4);
        fOut.write(Type, 4);
        fOut.write(Data);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(Data.constData()), static_cast<uInt>(Data.size()));
        char c[4];
        qToBigEndian<quint32>(static_cast<quint32>(crc), c);
        fOut.write(c, 4);
    }

    QSaveFile& fOut;
    int fWidth;
    z_stream fZ{};
    QByteArray fPrev, fPrevPx, fRow, fBuf;
    bool fHavePrev = false;
};

} // namespace

TPictureExport::TPictureExport(QWidget* Corner, TBaseHeader* HdrH, TBaseHeader* HdrV, TRouter* R)
    : fCorner(Corner), fHdrH(HdrH), fHdrV(HdrV), fR(R) {}

QSize TPictureExport::Size() const {
    return QSize(2 * Margin + fHdrV->width() + fHdrH->width(), 2 * Margin + fHdrH->height() + fHdrV->height());
}

void TPictureExport::Write(const QString& FileName, double Scale) const {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("png"))
        WritePng(FileName, Scale);
    else if (ext == QLatin1String("pdf"))
        WritePdf(FileName);
    else
        throw Exception(QStringLiteral("Export Picture: \"%1\" is neither a PNG nor a PDF file name.")
                            .arg(QDir::toNativeSeparators(FileName)));
}

void TPictureExport::PaintArea(QPainter& P, const QRect& Area, TMatrix& Grid) const {
    const int left = Margin + fHdrV->width(), top = Margin + fHdrH->height();
    const std::pair<QWidget*, QPoint> parts[] = {
        {fCorner, QPoint(Margin, Margin)}, {fHdrH, QPoint(left, Margin)}, {fHdrV, QPoint(Margin, top)}};
    for (const auto& [w, at] : parts) {
        // The corner may be larger than the header below it (the window's minimum sizes).
        const QRect own = w == fCorner ? QRect(QPoint(), QSize(fHdrV->width(), fHdrH->height())) : w->rect();
        const QRect src = Area.translated(-at).intersected(own);
        if (!src.isEmpty()) w->render(&P, at + src.topLeft(), QRegion(src), QWidget::DrawChildren);
    }
    const QRect grid(left, top, fHdrH->width(), fHdrV->height());
    const QRect dirty = Area.intersected(grid);
    if (dirty.isEmpty()) return;
    P.save();
    P.translate(left, top);
    Grid.EvPainting(P, QRectF(0, 0, grid.width(), grid.height()), QRectF(dirty.translated(-left, -top)));
    P.restore();
}

void TPictureExport::WritePng(const QString& FileName, double Scale) const {
    const QSize logical = Size();
    const int w = std::max(1, static_cast<int>(std::ceil(logical.width() * Scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(logical.height() * Scale)));
    // The grid apart from the window's: unscrolled and without the current cell's stripes.
    TMatrix grid;
    grid.Init(fHdrH, fHdrV, fR);

    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) FailWrite(FileName, out.errorString());
    TPngStream png(out, w, h);
    const int rows = static_cast<int>(std::clamp<qsizetype>(StripBytes / (qsizetype(w) * 4), 1, h));
    QImage strip(w, rows, QImage::Format_RGB32);
    for (int y0 = 0; y0 < h; y0 += rows) {
        const int n = std::min(rows, h - y0);
        strip.fill(Qt::white);
        {
            QPainter p(&strip);
            p.translate(0, -y0);
            p.scale(Scale, Scale);
            const QRectF area = QRectF(0, y0, w, n).adjusted(-1, -1, 1, 1);
            PaintArea(p, QRectF(area.topLeft() / Scale, area.size() / Scale).toAlignedRect(), grid);
        }
        for (int y = 0; y < n; ++y)
            png.AddRow(reinterpret_cast<const QRgb*>(strip.constScanLine(y)));
        if (out.error() != QFileDevice::NoError) break;
    }
    png.Finish();
    Commit(out, FileName);
}

int TPictureExport::PdfPageCount() const {
    const QSize s = Size();
    const QRect page = PdfPage(s).paintRectPixels(PdfDpi);
    return ((s.width() + page.width() - 1) / page.width()) * ((s.height() + page.height() - 1) / page.height());
}

void TPictureExport::WritePdf(const QString& FileName) const {
    const QSize s = Size();
    const QPageLayout layout = PdfPage(s);
    const QRect page = layout.paintRectPixels(PdfDpi);
    TMatrix grid;
    grid.Init(fHdrH, fHdrV, fR);

    // Written beside the target first: a failed export leaves an existing file as it was.
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) FailWrite(FileName, out.errorString());
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(PdfDpi);
        pdf.setPageLayout(layout);
        pdf.setCreator(QStringLiteral("Tarvo Routing Matrix"));
        pdf.setTitle(QFileInfo(FileName).completeBaseName());
        QPainter p;
        if (!p.begin(&pdf)) FailWrite(FileName, QStringLiteral("The PDF cannot be started."));
        bool first = true;
        for (int y = 0; y < s.height(); y += page.height()) {
            for (int x = 0; x < s.width(); x += page.width()) {
                if (!first) pdf.newPage();
                first = false;
                const QRect tile(x, y, page.width(), page.height());
                p.save();
                p.setClipRect(QRect(QPoint(), page.size()));
                p.translate(-x, -y);
                PaintArea(p, tile, grid);
                p.restore();
            }
        }
        p.end();
    }
    Commit(out, FileName);
}
