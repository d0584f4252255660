// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeaderChnLabel.h"

#include "Headers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <algorithm>

// Paints a channel's label on its owner widget and turns changes of its state into redraw requests
// there. The setters skip values already held, store new ones and go through Repaint or
// UpdateOwner, which invalidates ScreenBox, the pixel box derived from Geometry and the owner's
// zoom. When zoomed, Paint draws into that same ScreenBox, so painted and invalidated areas agree.
// A label's layers go down in a fixed order: highlight, marks from PaintMarks, then the text.
void PaintMarks(QPainter& Canvas, const QRectF& Box, uint8_t Marks, const TViewColors& Colors) {
    if (!Marks) return;
    auto tint = [](QColor C, int Alpha) {
        C.setAlpha(Alpha);
        return C;
    };
    // The pen is switched off only within this save, since TChnLabel::Paint draws its text right
    // afterwards with the caller's pen.
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    if (Marks & hmFound) {
        Canvas.fillRect(Box, QColor::fromRgba(FoundMark));
    }
    // Current wins over source, while a search hit stays underneath either: Marks of 5 (hmFound
    // and hmCurrent) gives the found fill with the current tint on top.
    if (Marks & hmCurrent) {
        Canvas.fillRect(Box, tint(Colors.Current, qRound(CurrentOpacity * 255)));
    } else if (Marks & hmSource) {
        Canvas.fillRect(Box, tint(Colors.Source, 0x24));
        // A thin bar along the box's leading edge tells the source apart from a plain tint.
        Canvas.fillRect(QRectF(Box.left(), Box.top(), std::min<qreal>(2, Box.width()), Box.height()),
                        tint(Colors.Source, 0xA0));
    }
    Canvas.restore();
}

// Passing true makes IsChnLabel hold, on which THorizontalLayout swaps width and height. The node
// has no expansion state, so it reports itself as not expanded.
TChnLabel::TChnLabel(QObject* AOwner)
    : QObject(AOwner), THdrControl(true), fNode(std::make_unique<THdrNode>(nullptr)) {}

TChnLabel::~TChnLabel() = default;

void TChnLabel::Init(int16_t ChnNr, int16_t ChnId, int32_t Number, QSizeF Size) {
    fNode->Data.C = this;
    TChnInfo& chn = fNode->Data.Chn;
    // Read from the tree at this moment: a parent Info of "Bank A" and Number 3 give "Bank A 3",
    // and a later change of the parent's Info is not followed.
    const QString parentInfo = fNode->Parent() ? fNode->Parent()->Data.Chn.Info : QString();
    chn.Info = parentInfo + QLatin1Char(' ') + QString::number(Number);
    chn.Name.clear();
    chn.IntNr = ChnNr;
    chn.ChnId = ChnId;
    chn.UsrNr = static_cast<int16_t>(Number);
    chn.NumChn = 1;
    SetTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    SetText(QString::number(Number));
    SetWidth(static_cast<float>(Size.width()));
    SetHeight(static_cast<float>(Size.height()));
}

void TChnLabel::SetHighLighted(bool bON) {
    if (bON == fHL) return;
    fHL = bON;
    Repaint();
}

void TChnLabel::SetMark(uint8_t Mark, bool bOn) {
    // Touches just the bits in Mark, so marks set by others survive: clearing hmFound from 5
    // leaves 1.
    const uint8_t m = bOn ? (fMarks | Mark) : (fMarks & ~Mark);
    if (m == fMarks) return;
    fMarks = m;
    Repaint();
}

void TChnLabel::SetText(const QString& Text) {
    if (Text == fText) return;
    fText = Text;
    Repaint();
}

void TChnLabel::SetTextAlign(Qt::Alignment A) {
    if (A == fTextAlign) return;
    fTextAlign = A;
    Repaint();
}

void TChnLabel::SetRotationAngle(float Angle) {
    if (Angle == fRotationAngle) return;
    // The covered box depends on the angle, so the old box is invalidated before the change and
    // the new one after it.
    Repaint();
    fRotationAngle = Angle;
    Repaint();
}

void TChnLabel::SetVisible(bool V) {
    if (V == fVisible) return;
    fVisible = V;
    // Calls UpdateOwner directly because Repaint does nothing once fVisible is false, which would
    // leave a hidden label on screen.
    UpdateOwner();
}

QRectF TChnLabel::Geometry() const {
    const QRectF box(0, 0, Width(), Height());
    if (fRotationAngle == 0) return box.translated(X(), Y());
    // A quarter turn about (X, Y) lets the width run upwards: X 10, Y 100, Width 40, Height 15
    // cover 10..25 across and 60..100 down.
    if (fRotationAngle == -90) return QRectF(X(), Y() - Width(), Height(), Width());
    QTransform t;
    t.translate(X(), Y());
    t.rotate(fRotationAngle);
    return t.mapRect(box);
}

void TChnLabel::LabelPaint(QPainter& Canvas, const QRectF& ARect, const TViewColors& Colors) const {
    if (!fHL) return;
    QColor c = Colors.Dot;
    c.setAlphaF(0.05f);
    Canvas.fillRect(ARect, c);
}

float TChnLabel::Zoom() const {
    const auto* h = qobject_cast<const TBaseHeader*>(parent());
    // An owner that is no TBaseHeader counts as unzoomed.
    return h ? h->Zoom() : 1;
}

QRect TChnLabel::ScreenBox() const {
    const float z = Zoom();
    const QRectF g = Geometry();
    if (z == 1) return g.toAlignedRect();
    // Edges are rounded one by one instead of rounding the size, so neighbours meet without gap or
    // overlap: at zoom 1.5, labels spanning 0..15 and 15..30 become 0..23 and 23..45.
    const int l = HdrPixel(static_cast<float>(g.left()) * z), t = HdrPixel(static_cast<float>(g.top()) * z);
    const int r = HdrPixel(static_cast<float>(g.right()) * z),
              b = HdrPixel(static_cast<float>(g.bottom()) * z);
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

QRectF TChnLabel::ScreenGeometry() const {
    return Zoom() == 1 ? Geometry() : QRectF(ScreenBox());
}

void TChnLabel::Paint(QPainter& Canvas, const TViewColors& Colors) const {
    if (!fVisible) return;
    Canvas.save();
    QRectF r(0, 0, Width(), Height());
    const float z = Zoom();
    if (z == 1) {
        Canvas.translate(X(), Y());
        if (fRotationAngle != 0) Canvas.rotate(fRotationAngle);
    } else {
        // Into the pixel box, then in logical units, so the label fills its cell's exact span.
        const QRect box = ScreenBox();
        const bool quarter = fRotationAngle == -90;
        // A turned label starts at its bottom left corner. The sum is used because QRect::bottom()
        // lies one pixel short of that edge.
        Canvas.translate(box.left(), quarter ? box.top() + box.height() : box.top());
        if (fRotationAngle != 0) Canvas.rotate(fRotationAngle);
        Canvas.scale(z, z);
        // In the turned frame the box's height is the text's length: a box 23 wide and 60 high at
        // zoom 1.5 gives r a width of 40 and a height of about 15.3.
        r = quarter ? QRectF(0, 0, box.height() / z, box.width() / z)
                    : QRectF(0, 0, box.width() / z, box.height() / z);
    }
    LabelPaint(Canvas, r, Colors);
    PaintMarks(Canvas, r, fMarks, Colors);
    // A little air between the number and the trailing edge; a number too long for the box is
    // drawn smaller rather than running into its neighbour.
    const QRectF box = r.adjusted(1, 0, -2, 0);
    const qreal wide = QFontMetricsF(Canvas.font()).horizontalAdvance(fText);
    if (wide > box.width() && box.width() > 0) {
        QFont f = Canvas.font();
        // Shrinks in proportion, down to 6 pixels at the least: a 12 pixel font whose text is 30
        // wide in a box of 20 becomes 8. The restore below brings the old font back.
        f.setPixelSize(std::max(6, static_cast<int>(f.pixelSize() * box.width() / wide)));
        Canvas.setFont(f);
    }
    Canvas.drawText(box, static_cast<int>(fTextAlign), fText);
    Canvas.restore();
}

void TChnLabel::Repaint() {
    if (fVisible) UpdateOwner();
}

void TChnLabel::UpdateOwner() const {
    // Clipped to the owner first, so far-out boxes of broken layouts convert safely.
    if (QWidget* w = OwnerWidget())
        if (w->isVisible()) w->update(w->rect().intersected(ScreenBox().adjusted(-1, -1, 1, 1)));
}

void TChnLabel::GeometryChanged() {
    // The old box is gone by now, so the whole owner is redrawn; labels move only while their
    // group is built, when it is not shown yet and this costs nothing.
    if (QWidget* w = OwnerWidget()) w->update();
}

QWidget* TChnLabel::OwnerWidget() const {
    return qobject_cast<QWidget*>(parent());
}
