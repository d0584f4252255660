// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the help document: reads the HTML text of the manual, draws the pictures it names
// ("pic:<name>") with QPainter, adds a table of contents of its chapters (<h2>), and prints the
// whole into a PDF with page numbers. The chapters and sections (<h3>) with their pages go into
// a list for the PDF's bookmarks (level, page, title; tab-separated).
//
//   mkhelp <manual.html> <out.pdf> <outline.tsv>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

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
    QString parent; // caption of the enclosing group, empty for a top-level group
    QString group;  // caption of the group the node belongs to
    QString label;  // channel number, empty for a collapsed group
};

// Runs of consecutive nodes that share a key: (first index, count).
std::vector<std::pair<int, int>> Runs(const std::vector<Axis>& v, const std::function<QString(const Axis&)>& key) {
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < int(v.size()); ++i)
        if (runs.empty() || key(v[i]) != key(v[runs.back().first]))
            runs.push_back({i, 1});
        else
            ++runs.back().second;
    return runs;
}

// A small window section: the corner, both headers (two group levels, as the default layouts
// have them), the grid with dots and the marker stripes. dots[row][col]; cur is the current
// cell or (-1, -1).
QImage GridPicture(const std::vector<Axis>& cols, const std::vector<Axis>& rows,
                   const std::vector<std::vector<int>>& dots, QPoint cur, bool withCorner) {
    const qreal cell = 22, hdrH = 100, hdrW = 150, pad = 8, title = 18;
    // Columns: parent titles above group titles above the turned channel labels.
    const qreal colParentY = pad, colGroupY = pad + title + 1;
    // Rows: turned parent titles, then group titles, then the channel labels.
    const qreal rowParentX = pad + 4, rowGroupX = rowParentX + title + 1, rowGroupW = 66;
    const qreal labelX = rowGroupX + rowGroupW + 2;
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
        p.drawText(QRectF(0, 0, hdrH - 40, 14), Qt::AlignLeft | Qt::AlignVCenter, "Sources");
        p.restore();
    }

    const auto parentKey = [](const Axis& a) { return a.parent.isEmpty() ? "\x01" + a.group : a.parent; };
    const auto groupKey = [](const Axis& a) { return a.parent + "\x01" + a.group; };
    for (auto [first, n] : Runs(cols, parentKey)) {
        if (cols[first].parent.isEmpty()) continue;
        DrawTitleButton(p, QRectF(gx + first * cell, colParentY, n * cell, title), cols[first].parent, true, false);
    }
    for (auto [first, n] : Runs(cols, groupKey)) {
        const bool collapsed = cols[first].label.isEmpty();
        const qreal y = cols[first].parent.isEmpty() ? colParentY : colGroupY;
        const QRectF t(gx + first * cell, y, n * cell, title);
        DrawTitleButton(p, collapsed ? QRectF(t.left(), y, t.width(), gy - 2 - y) : t, cols[first].group, !collapsed,
                        collapsed);
        if (collapsed) continue;
        for (int i = first; i < first + n; ++i)
            DrawLabel(p, QRectF(gx + i * cell, y + title + 2, cell, gy - 2 - (y + title + 2)), cols[i].label, true);
    }
    for (auto [first, n] : Runs(rows, parentKey)) {
        if (rows[first].parent.isEmpty()) continue;
        DrawTitleButton(p, QRectF(rowParentX, gy + first * cell, title, n * cell), rows[first].parent, true, true);
    }
    for (auto [first, n] : Runs(rows, groupKey)) {
        const bool collapsed = rows[first].label.isEmpty();
        const qreal x = rows[first].parent.isEmpty() ? rowParentX : rowGroupX;
        const QRectF t(x, gy + first * cell, collapsed ? gx - x - 2 : rowGroupX + rowGroupW - x, n * cell);
        DrawTitleButton(p, t, rows[first].group, !collapsed, false);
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
        const qreal stripeTop = gy - 24;
        p.setPen(Qt::NoPen);
        p.setBrush(DotColor);
        p.setOpacity(MarkerOpacity);
        p.drawRect(QRectF(gx + cur.x() * cell, stripeTop, cell, gy - stripeTop + (cur.y() + 1) * cell));
        p.drawRect(QRectF(labelX, gy + cur.y() * cell, gx - labelX + (cur.x() + 1) * cell, cell));
        p.setOpacity(1.0);
    }
    return img;
}

// Names and channel numbers as in the shipped default layout.
QImage ExampleGrid() {
    const std::vector<Axis> cols = {{"Network A", "Bank 1-64", "1"}, {"Network A", "Bank 1-64", "2"},
                                    {"Network A", "Bank 1-64", "3"}, {"Network A", "Bank 1-64", "4"},
                                    {"Network A", "Bank 65-128", ""}, {"", "Analogue In", "1"},
                                    {"", "Analogue In", "2"}, {"", "Analogue In", "3"}, {"", "Analogue In", "4"}};
    const std::vector<Axis> rows = {{"Network B", "Bank 1-64", "1"}, {"Network B", "Bank 1-64", "2"},
                                    {"Network B", "Bank 1-64", "3"}, {"Network B", "Bank 1-64", "4"},
                                    {"Network B", "Bank 65-128", ""}, {"Headphones", "Phones 1", ""},
                                    {"Headphones", "Phones 2", "3"}, {"Headphones", "Phones 2", "4"},
                                    {"Headphones", "Phones 3", ""}};
    std::vector<std::vector<int>> d(rows.size(), std::vector<int>(cols.size(), kNone));
    for (int i = 0; i < 5; ++i)
        d[i][i] = kDot;  // the default routing: network B's outputs carry network A's inputs
    d[5][5] = kLine;     // both channels of Phones 1 from Analogue In 1
    d[6][6] = kDot;
    d[8][7] = kLine;     // Phones 3 from Analogue In 3
    d[7][4] = kCircle;   // Phones 2 channel 4 from a channel of the collapsed bank, not in step
    return GridPicture(cols, rows, d, QPoint(2, 2), true);
}

QImage PreviewGrid() {
    std::vector<Axis> cols, rows;
    for (int i = 1; i <= 6; ++i)
        cols.push_back({"", "Analogue In", QString::number(i)});
    for (int i = 1; i <= 5; ++i)
        rows.push_back({"", "Analogue Out", QString::number(i)});
    std::vector<std::vector<int>> d(rows.size(), std::vector<int>(cols.size(), kNone));
    // A diagonal set gesture from Analogue Out 1 / Analogue In 1 to Analogue Out 4 / Analogue In 4.
    d[0][0] = kPrevDot;
    d[1][1] = kPrevDot;
    d[2][2] = kPrevDot;
    d[2][5] = kDelDot; // Analogue Out 3 loses its old source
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

// One page of the PDF is one page of the document's own layout: the document is laid out for the
// writer at full page size with the margins on its root frame, as QTextDocument::print does, so
// that what is measured here is what is printed.
struct Pages {
    QSizeF Size;  // device pixels
    qreal Dpi = 72;
    int Of(qreal y) const { return int(y / Size.height()); }
    qreal Mm(qreal mm) const { return mm / 25.4 * Dpi; }
};

struct Heading {
    int Level;
    QString Title;
    int Page;  // from 1
};

std::vector<QTextBlock> HeadingBlocks(const QTextDocument& doc, int maxLevel) {
    std::vector<QTextBlock> r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level >= 2 && level <= maxLevel) r.push_back(b);
    }
    return r;
}

QString HeadingTitle(const QTextBlock& b) {
    return b.text().replace(QChar(0xA0), QLatin1Char(' ')).simplified();
}

std::vector<QTextTable*> Tables(QTextFrame* frame) {
    std::vector<QTextTable*> r;
    for (QTextFrame* f : frame->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(f)) r.push_back(t);
        for (QTextTable* t : Tables(f)) r.push_back(t);
    }
    return r;
}

// A table that does not fit on the rest of its page starts on the next one, so that no row is
// ever cut by a page end. Breaks holds the tables (by their order) that start a page; returns
// whether another one has to.
bool KeepTablesWhole(QTextDocument& doc, const Pages& pages, std::set<size_t>& Breaks) {
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    for (size_t i = 0; i < tables.size(); ++i) {
        const QRectF r = doc.documentLayout()->frameBoundingRect(tables[i]);
        if (pages.Of(r.top()) == pages.Of(r.bottom() - 1) || Breaks.count(i)) continue;
        Breaks.insert(i);
        return true;
    }
    return false;
}

void BreakBefore(QTextDocument& doc, const std::set<size_t>& Breaks) {
    const std::vector<QTextTable*> tables = Tables(doc.rootFrame());
    for (size_t i : Breaks) {
        if (i >= tables.size()) continue;
        QTextTableFormat f = tables[i]->format();
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        tables[i]->setFormat(f);
    }
}

// The table of contents goes before the first chapter: one line per chapter with its page.
void InsertContents(QTextDocument& doc, const std::vector<Heading>& chapters) {
    const std::vector<QTextBlock> h2 = HeadingBlocks(doc, 2);
    if (h2.empty() || !h2.front().previous().isValid()) return;
    const QTextBlock chapter = h2.front();
    QTextCursor c(h2.front().previous());
    c.movePosition(QTextCursor::EndOfBlock);

    QTextBlockFormat titleFmt;
    titleFmt.setTopMargin(chapter.blockFormat().topMargin());
    titleFmt.setBottomMargin(chapter.blockFormat().bottomMargin());
    QTextCharFormat titleChars = chapter.charFormat();
    c.insertBlock(titleFmt, titleChars);
    c.insertText(QStringLiteral("Contents"));

    const qreal width = doc.pageSize().width() - doc.rootFrame()->frameFormat().leftMargin() -
                        doc.rootFrame()->frameFormat().rightMargin();
    QTextBlockFormat entryFmt;
    entryFmt.setTopMargin(1);
    entryFmt.setBottomMargin(1);
    entryFmt.setLeftMargin(width * 0.04);
    entryFmt.setTabPositions({QTextOption::Tab(width * 0.7, QTextOption::RightTab)});
    for (const Heading& h : chapters) {
        c.insertBlock(entryFmt, QTextCharFormat());
        c.insertText(h.Title + QLatin1Char('\t') + (h.Page > 0 ? QString::number(h.Page) : QStringLiteral("0")));
    }
}

std::vector<Heading> Headings(QTextDocument& doc, const Pages& pages, int maxLevel) {
    std::vector<Heading> r;
    for (const QTextBlock& b : HeadingBlocks(doc, maxLevel))
        r.push_back({b.blockFormat().headingLevel(), HeadingTitle(b),
                     pages.Of(doc.documentLayout()->blockBoundingRect(b).top()) + 1});
    return r;
}

void PrintPages(QTextDocument& doc, const Pages& pages, QPdfWriter& pdf) {
    QPainter p(&pdf);
    p.scale(pdf.width() / pages.Size.width(), pdf.height() / pages.Size.height());
    const int count = doc.pageCount();
    QFont numberFont = doc.defaultFont();
    numberFont.setPixelSize(qRound(9 * pages.Dpi / 72));  // 9 pt: the painter is scaled from layout units
    for (int i = 0; i < count; ++i) {
        if (i > 0) pdf.newPage();
        const QRectF page(QPointF(0, i * pages.Size.height()), pages.Size);
        p.save();
        p.translate(0, -page.top());
        p.setClipRect(page);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = page;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&p, ctx);
        p.restore();
        p.setFont(numberFont);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(QRectF(0, pages.Size.height() - pages.Mm(12), pages.Size.width(), pages.Mm(6)),
                   Qt::AlignCenter, QString::number(i + 1));
    }
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkhelp <manual.html> <out.pdf> <outline.tsv>\n");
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
    const QString html = QString::fromUtf8(in.readAll());
    const QString outName = QString::fromLocal8Bit(argv[2]);

    QPdfWriter pdf(outName);
    pdf.setTitle("Tarvo Routing Matrix - User Guide");
    pdf.setCreator("Tarvo Routing Matrix");
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                  QPageLayout::Millimeter));
    // Laid out at 96 dpi and scaled up when printed, as QTextDocument::print does.
    QImage layoutDevice(1, 1, QImage::Format_RGB32);
    layoutDevice.setDotsPerMeterX(3780);
    layoutDevice.setDotsPerMeterY(3780);
    Pages pages;
    pages.Dpi = layoutDevice.logicalDpiY();
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    pages.Size = QSizeF(pages.Mm(a4.width()), pages.Mm(a4.height()));

    HelpDocument doc;
    std::set<size_t> breaks;
    // Built anew each time: a layout changed in place can keep stale positions further down.
    const auto build = [&](const std::vector<Heading>& chapters) {
        doc.clear();
        doc.documentLayout()->setPaintDevice(&layoutDevice);
        QFont font("DejaVu Sans");
        font.setPointSizeF(10);
        doc.setDefaultFont(font);
        doc.setHtml(html);
        doc.setPageSize(pages.Size);
        QTextFrameFormat root = doc.rootFrame()->frameFormat();
        root.setLeftMargin(pages.Mm(18));
        root.setRightMargin(pages.Mm(18));
        root.setTopMargin(pages.Mm(16));
        root.setBottomMargin(pages.Mm(18));
        doc.rootFrame()->setFrameFormat(root);
        InsertContents(doc, chapters);
        BreakBefore(doc, breaks);
        // Edits after the first layout can leave later blocks without lines: lay out all anew.
        doc.markContentsDirty(0, doc.characterCount());
    };
    const auto layout = [&](const std::vector<Heading>& chapters) {
        build(chapters);
        while (KeepTablesWhole(doc, pages, breaks))
            build(chapters);
    };
    // The contents name pages that the contents themselves shift: lay out until they agree.
    std::vector<Heading> chapters;
    layout(chapters);
    for (int pass = 0;; ++pass) {
        const std::vector<Heading> now = Headings(doc, pages, 2);
        const bool same = std::equal(now.begin(), now.end(), chapters.begin(), chapters.end(),
                                     [](const Heading& a, const Heading& b) { return a.Page == b.Page; });
        if (same) break;
        if (pass == 4) {
            std::fprintf(stderr, "mkhelp: the page numbers of the contents do not settle\n");
            return 1;
        }
        chapters = now;
        layout(chapters);
    }
    PrintPages(doc, pages, pdf);

    doc.Unknown.removeDuplicates();
    if (!doc.Unknown.isEmpty()) {
        std::fprintf(stderr, "mkhelp: unknown pictures: %s\n", qPrintable(doc.Unknown.join(", ")));
        QFile::remove(outName);
        return 1;
    }
    // Chapters and their sections, for the PDF's bookmarks.
    QFile outline(QString::fromLocal8Bit(argv[3]));
    if (!outline.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "mkhelp: cannot write %s\n", argv[3]);
        return 1;
    }
    for (const Heading& h : Headings(doc, pages, 3))
        outline.write(QStringLiteral("%1\t%2\t%3\n").arg(h.Level - 1).arg(h.Page).arg(h.Title).toUtf8());
    return 0;
}
