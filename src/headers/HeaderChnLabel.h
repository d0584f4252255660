// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control of one channel in a header: shows the channel's user number at its trailing end,
// carries the channel's node and can be highlighted. A label is no widget of its own: its group
// paints it, which keeps a header of thousands of channels quick to build and to re-lay out.
// Mouse events over a label therefore reach the group, which hands them to its handlers.

#include "HeaderGlob.h"
#include "ViewColors.h"

#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QWidget;

// Draws THdrMark bits over a control's box, below its text: the current row or column strongly,
// a feeding source quietly, a search hit in its own colour.
void PaintMarks(QPainter& Canvas, const QRectF& Box, uint8_t Marks, const TViewColors& Colors);

class TChnLabel : public QObject, public THdrControl, public IHighlightable {
    Q_OBJECT
public:
    // AOwner owns the label; when it is a widget, the label is painted on it.
    explicit TChnLabel(QObject* AOwner);
    ~TChnLabel() override;

    THdrNode* Node() const { return fNode.get(); }

    // Fills the node's channel description from its parent node (add the node to the group's
    // node first) and shows Number.
    void Init(int16_t ChnNr, int16_t ChnId, int32_t Number, QSizeF Size);

    void SetHighLighted(bool bON) override;
    bool HighLighted() const { return fHL; }

    // Marks (THdrMark bits) drawn over the label.
    uint8_t Marks() const { return fMarks; }
    void SetMark(uint8_t Mark, bool bOn);

    QString Text() const { return fText; }
    void SetText(const QString& Text);
    Qt::Alignment TextAlign() const { return fTextAlign; }
    void SetTextAlign(Qt::Alignment A);

    // Turn about the top-left corner (X, Y); -90 makes the text read upwards.
    float RotationAngle() const { return fRotationAngle; }
    void SetRotationAngle(float Angle);
    bool Turned() const { return fRotationAngle != 0; }

    bool Visible() const { return fVisible; }
    void SetVisible(bool V);

    // The box the label covers on its owner: X .. X+Height, Y-Width .. Y when turned.
    QRectF Geometry() const;

    // The box on the owner in whole pixels at the owner's zoom, edges rounded as the widgets'.
    QRect ScreenBox() const;
    // The same box in floating point: the logical one at 100 %.
    QRectF ScreenGeometry() const;

    // Draws the label with its overlay onto the owner's painter, in the painter's pen.
    void Paint(QPainter& Canvas, const TViewColors& Colors) const;

    // Asks the owner to redraw the label's box.
    virtual void Repaint();

protected:
    void GeometryChanged() override;

private:
    // The faint overlay of a highlighted label.
    void LabelPaint(QPainter& Canvas, const QRectF& ARect, const TViewColors& Colors) const;
    QWidget* OwnerWidget() const;
    float Zoom() const;
    void UpdateOwner() const;

    std::unique_ptr<THdrNode> fNode;
    bool fHL = false;
    uint8_t fMarks = 0;
    QString fText;
    Qt::Alignment fTextAlign = Qt::AlignLeft | Qt::AlignVCenter;
    float fRotationAngle = 0;
    bool fVisible = true;
};
