// Renders the help document: reads the HTML text of the manual, draws the pictures it names
// ("pic:<name>") with QPainter, and prints the whole into a PDF.
//
//   mkhelp <manual.html> <out.pdf>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Same look as the matrix: outline grey, dots dark blue, removals red.
const QColor OutlineColor(0x80, 0x80, 0x80);
const QColor DotColor(0x00, 0x00, 0x8B);
const QColor RemovalColor(0xFF, 0x00, 0x00);
constexpr qreal MarkerOpacity = 0.08;
constexpr qreal Scale = 4.0; // pixels per logical unit of a picture

// Dot kinds by their ordinal: low two bits the shape, the rest the group.
enum Kind {
    kNone = 0,
    kDot = 1,
    kCircle = 2,
    kLine = 3,
    kPrevDot = 5,
    kPrevCircle = 6,
    kPrevLine = 7,
    kChgDot = 9,
    kDelDot = 13,
    kDelCircle = 14,
    kDelLine = 15
};

void DrawCell(QPainter& p, const QRectF& cell, int kind) {
    p.setOpacity(1.0);
    p.setPen(QPen(OutlineColor, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(cell);
    const qreal s = std::min(cell.width(), cell.height()) - 4;
    if (s <= 0) return;
    QRectF r(cell.left() + (cell.width() - s) / 2, cell.top() + (cell.height() - s) / 2, s, s);
    const QColor c = kind >= 12 ? RemovalColor : DotColor;
    p.setOpacity(kind < 4 ? 0.8 : 0.5);
    switch (kind % 4) {
    case 1:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(r);
        break;
    case 2:
        p.setPen(QPen(c, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        break;
    case 3:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(r);
        break;
    default:
        break;
    }
    p.setOpacity(1.0);
}

QImage NewPicture(int w, int h, bool gradient) {
    QImage img(int(w * Scale), int(h * Scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(Scale);
    QPainter p(&img);
    if (gradient) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(0xC0, 0xC0, 0xC0));
        g.setColorAt(1, Qt::white);
        p.fillRect(QRectF(0, 0, w, h), g);
    } else {
        p.fillRect(QRectF(0, 0, w, h), Qt::white);
    }
    return img;
}

QImage CellPicture(int kind) {
    QImage img = NewPicture(30, 30, false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawCell(p, QRectF(1, 1, 28, 28), kind);
    return img;
}

// Expand triangle of a group's title button, as the headers draw it.
void DrawTriangle(QPainter& p, qreal left, qreal mid, bool expanded) {
    QPolygonF t;
    if (expanded)
        t << QPointF(left, mid - 4) << QPointF(left + 8, mid - 4) << QPointF(left + 4, mid + 1);
    else
        t << QPointF(left, mid - 6) << QPointF(left + 5, mid - 2) << QPointF(left, mid + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xA9, 0xA9, 0xA9));
    p.drawPolygon(t);
}

void DrawTitleButton(QPainter& p, const QRectF& r, const QString& caption, bool expanded, bool vertical) {
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawRoundedRect(r, 2, 2);
    QFont f = p.font();
    f.setPointSizeF(7);
    p.setFont(f);
    if (!vertical) {
        DrawTriangle(p, r.left() + 4, r.center().y() + 2, expanded);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(16, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
        return;
    }
    DrawTriangle(p, r.center().x() - 4, r.top() + 9, expanded);
    p.save();
    p.translate(r.left(), r.bottom());
    p.rotate(-90);
    p.setPen(Qt::black);
    p.drawText(QRectF(2, 0, r.height() - 18, r.width()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    p.restore();
}

void DrawLabel(QPainter& p, const QRectF& r, const QString& text, bool rotated) {
    QFont f = p.font();
    f.setPointSizeF(7);
    p.setFont(f);
    p.setPen(Qt::black);
    if (!rotated) {
        p.drawText(r.adjusted(0, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, text);
        return;
    }
    p.save();
    p.translate(r.left(), r.bottom());
    p.rotate(-90);
    p.drawText(QRectF(3, 0, r.height() - 3, r.width()), Qt::AlignVCenter | Qt::AlignRight, text);
    p.restore();
}

struct Axis {
    QString group; // caption of the group the node belongs to
    QString label; // channel number, empty for a collapsed group
};

// A small window section: the corner, both headers, the grid with dots and the marker stripes.
// dots[row][col]; cur is the current cell or (-1, -1).
QImage GridPicture(const std::vector<Axis>& cols, const std::vector<Axis>& rows,
                   const std::vector<std::vector<int>>& dots, QPoint cur, bool withCorner) {
    const qreal cell = 22, hdrH = 66, hdrW = 124, pad = 8;
    const qreal rowTitleX = pad + 22, rowTitleW = 64, labelX = rowTitleX + rowTitleW + 2;
    const qreal gx = pad + hdrW, gy = pad + hdrH;
    const int w = int(gx + cols.size() * cell + pad), h = int(gy + rows.size() * cell + pad);
    QImage img = NewPicture(w, h, true);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (withCorner) {
        // Menu button and the two edge labels of the corner.
        QRectF btn(0, 0, 30, 30);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawRoundedRect(btn.adjusted(1, 1, -1, -1), 3, 3);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(9, 10 + 5 * i), QPointF(21, 10 + 5 * i));
        QFont f = p.font();
        f.setPointSizeF(7.5);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(pad, gy - 16, hdrW - 4, 14), Qt::AlignLeft | Qt::AlignVCenter, "Destinations");
        p.save();
        p.translate(gx - 16, gy - 4);
        p.rotate(-90);
        p.drawText(QRectF(0, 0, hdrH - 12, 14), Qt::AlignLeft | Qt::AlignVCenter, "Sources");
        p.restore();
    }

    // Header groups: consecutive nodes with the same caption form one group.
    auto groupRuns = [](const std::vector<Axis>& v) {
        std::vector<std::pair<int, int>> runs;
        for (int i = 0; i < int(v.size()); ++i)
            if (runs.empty() || v[i].group != v[runs.back().first].group)
                runs.push_back({i, 1});
            else
                ++runs.back().second;
        return runs;
    };
    for (auto [first, n] : groupRuns(cols)) {
        const bool collapsed = cols[first].label.isEmpty();
        const QRectF title(gx + first * cell, pad + 14, n * cell, 18);
        DrawTitleButton(p, collapsed ? title.adjusted(0, 0, 0, 28) : title, cols[first].group, !collapsed,
                        collapsed);
        if (collapsed) continue;
        for (int i = first; i < first + n; ++i)
            DrawLabel(p, QRectF(gx + i * cell, pad + 34, cell, hdrH - 34 - 2), cols[i].label, true);
    }
    for (auto [first, n] : groupRuns(rows)) {
        const bool collapsed = rows[first].label.isEmpty();
        const QRectF title(rowTitleX, gy + first * cell, collapsed ? gx - rowTitleX - 2 : rowTitleW,
                           n * cell);
        DrawTitleButton(p, title, rows[first].group, !collapsed, false);
        if (collapsed) continue;
        for (int i = first; i < first + n; ++i)
            DrawLabel(p, QRectF(labelX, gy + i * cell, gx - labelX, cell), rows[i].label, false);
    }

    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(cols.size()); ++c)
            DrawCell(p, QRectF(gx + c * cell, gy + r * cell, cell, cell), dots[r][c]);

    if (cur.x() >= 0) {
        // Column stripe from the bottom of the column's header, row stripe from its row header,
        // both to the far edge of the current cell.
        p.setPen(Qt::NoPen);
        p.setBrush(DotColor);
        p.setOpacity(MarkerOpacity);
        p.drawRect(QRectF(gx + cur.x() * cell, pad + 34, cell, gy - pad - 34 + (cur.y() + 1) * cell));
        p.drawRect(QRectF(labelX, gy + cur.y() * cell, gx - labelX + (cur.x() + 1) * cell, cell));
        p.setOpacity(1.0);
    }
    return img;
}

QImage ExampleGrid() {
    const std::vector<Axis> cols = {{"Analog", "1"}, {"Analog", "2"}, {"Analog", "3"}, {"Analog", "4"},
                                    {"ADAT", ""},    {"USB", "1"},    {"USB", "2"}};
    const std::vector<Axis> rows = {{"Line Out", "1"}, {"Line Out", "2"}, {"Line Out", "3"},
                                    {"Line Out", "4"}, {"Phones", ""},    {"Digital", "1"},
                                    {"Digital", "2"}};
    std::vector<std::vector<int>> d(rows.size(), std::vector<int>(cols.size(), kNone));
    for (int i = 0; i < 4; ++i)
        d[i][i] = kDot;
    d[4][5] = kLine;   // both phone channels from USB 1
    d[5][4] = kCircle; // Digital 1 from a channel of the collapsed ADAT group, not in step
    d[6][6] = kDot;
    return GridPicture(cols, rows, d, QPoint(2, 2), true);
}

QImage PreviewGrid() {
    std::vector<Axis> cols, rows;
    for (int i = 1; i <= 6; ++i)
        cols.push_back({"Inputs", QString::number(i)});
    for (int i = 1; i <= 5; ++i)
        rows.push_back({"Outputs", QString::number(i)});
    std::vector<std::vector<int>> d(rows.size(), std::vector<int>(cols.size(), kNone));
    // A diagonal set gesture from Outputs 1 / Inputs 1 to Outputs 4 / Inputs 4.
    d[0][0] = kPrevDot;
    d[1][1] = kPrevDot;
    d[2][2] = kPrevDot;
    d[2][5] = kDelDot; // Outputs 3 loses its old source
    d[3][3] = kChgDot; // was a ring, becomes a full route
    d[4][4] = kDot;    // not on the line: unchanged
    return GridPicture(cols, rows, d, QPoint(3, 3), false);
}

class HelpDocument : public QTextDocument {
public:
    QStringList Unknown;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("pic"))
            return QTextDocument::loadResource(type, name);
        static const std::map<QString, std::function<QImage()>> pictures = {
            {"none", [] { return CellPicture(kNone); }},
            {"dot", [] { return CellPicture(kDot); }},
            {"circle", [] { return CellPicture(kCircle); }},
            {"line", [] { return CellPicture(kLine); }},
            {"prevdot", [] { return CellPicture(kPrevDot); }},
            {"prevcircle", [] { return CellPicture(kPrevCircle); }},
            {"prevline", [] { return CellPicture(kPrevLine); }},
            {"deldot", [] { return CellPicture(kDelDot); }},
            {"delcircle", [] { return CellPicture(kDelCircle); }},
            {"delline", [] { return CellPicture(kDelLine); }},
            {"example", ExampleGrid},
            {"preview", PreviewGrid},
        };
        const auto it = pictures.find(name.path());
        if (it == pictures.end()) {
            Unknown << name.toString();
            return {};
        }
        QImage img = it->second();
        addResource(type, name, img);
        return img;
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkhelp <manual.html> <out.pdf>\n");
        return 2;
    }
    // Without a font the document would come out blank; refuse instead.
    if (QFontDatabase::families().isEmpty()) {
        std::fprintf(stderr, "mkhelp: no fonts available to render the help document\n");
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkhelp: cannot read %s\n", argv[1]);
        return 1;
    }
    HelpDocument doc;
    QFont font("DejaVu Sans");
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setHtml(QString::fromUtf8(in.readAll()));

    const QString outName = QString::fromLocal8Bit(argv[2]);
    {
        QPdfWriter pdf(outName);
        pdf.setTitle("Tarvo Routing Matrix - User Guide");
        pdf.setCreator("Tarvo Routing Matrix");
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter));
        doc.print(&pdf);
    }
    doc.Unknown.removeDuplicates();
    if (!doc.Unknown.isEmpty()) {
        std::fprintf(stderr, "mkhelp: unknown pictures: %s\n", qPrintable(doc.Unknown.join(", ")));
        QFile::remove(outName);
        return 1;
    }
    return 0;
}
