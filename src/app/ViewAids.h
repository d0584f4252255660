// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The view aids over the open layout: hover texts and highlighted labels for the cell under the
// pointer, finding a channel, zooming, and the indicators that show where the view stands. Their
// commands sit on a button of their own beside the menu button, so the window's menu stays as it
// is.

#include "LayoutView.h"
#include "headers/HeaderGlob.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QHelpEvent;
class QMenu;
class QToolButton;
class QWidget;
class TCellHighlight;
class TScrollIndicator;
class TSearchBox;

class TViewAids : public QObject {
    Q_OBJECT
public:
    // What the aids ask of the window: to place the headers, the corner and the matrix anew
    // after a zoom, and the room the grid and headers may fill; and the window's layout commands,
    // which the view button's menu offers too.
    struct THost {
        std::function<void()> PlaceHeaders;
        std::function<QSizeF()> Room;
        QList<QAction*> LayoutCommands;
    };
    // Window carries the commands and their shortcuts; the find field and the button go on Client.
    TViewAids(QWidget* Window, QWidget* Client, TLayoutView& View, THost Host);
    ~TViewAids() override;

    // A layout was opened (matrix, headers and boxes exist) or is about to close.
    void Attach();
    void Detach();
    // The headers are built anew under the same matrix: the highlight lets go of the old ones
    // first (they still exist); then the find and the highlight move to the new nodes Map gives
    // for the old ones.
    void ReleaseHighlight();
    void Rebind(const std::function<const THdrNode*(const THdrNode*)>& Map);

    // The hover text of the cell at P (matrix coordinates): the read-out and the route kind.
    QString CellToolTip(QPointF P) const;
    // Everything that follows the matrix's current cell catches up; called whenever that cell or
    // the routing may have changed.
    void CurrentCellChanged();
    const TCellHighlight* CellHighlight() const { return Highlight.get(); }
    // The indicators follow the view's position and extent.
    void ShowScrollPosition();
    // The find field keeps its place at the grid's top right.
    void PlaceViewAids();

    // The zoom in percent (50 .. 300); setting it scales the open layout in place.
    static constexpr int MinZoom = 50;
    static constexpr int MaxZoom = 300;
    int32_t Zoom() const { return fZoom; }
    void SetZoom(int32_t Value);
    // Zooms to Percent keeping the matrix point Anchor (matrix coordinates) where it is.
    void ZoomAt(int Percent, QPointF Anchor);
    // The next zoom step up (+1) or down (-1) from the current zoom.
    int ZoomStep(int Dir) const;
    // The largest zoom within the limits at which the whole visible tree fits the room.
    int FitZoom() const;
    // A zoom step runs: the matrix catches up once, at its end.
    bool Zooming() const { return bZooming; }

    // Finding a channel: the field, the text as typed, a step to the next (+1) or previous (-1)
    // match, and what is found now.
    TSearchBox* SearchField() const { return SearchBox; }
    // The button that opens the aids' commands; Tab reaches it after the menu button.
    QToolButton* ViewButton() const { return btnView; }
    // The button's menu, for the commands of a device that has more to view.
    QMenu* ViewMenu() const { return popView; }
    void FindText(const QString& Text);
    void FindStep(int Dir);
    void CloseFind();
    const THdrNode* FoundNode() const { return fFound; }
    int MatchCount() const { return static_cast<int>(fMatches.size()); }
    TScrollIndicator* ScrollIndicator(Qt::Orientation O) const {
        return O == Qt::Horizontal ? IndicatorH : IndicatorV;
    }

    QAction* actFind = nullptr;
    QAction* actFindNext = nullptr;
    QAction* actFindPrev = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actZoomReset = nullptr;
    QAction* actZoomFit = nullptr;

private:
    void CreateViewCommands();
    // The view button's menu, section by section; everything it offers is added here.
    void BuildViewMenu();
    QList<QAction*> Commands() const;
    bool ViewAidEvent(QEvent* E);
    bool ShowCellToolTip(QHelpEvent* He);
    void GoToMatch(int Idx);
    void ScrollIntoView(TBaseHeader* Hdr, const THdrNode* N);
    void SetFound(const THdrNode* N);

    QWidget* Window;
    QWidget* Client;
    TLayoutView& View;
    THost Host;
    std::unique_ptr<TCellHighlight> Highlight;
    TScrollIndicator* IndicatorH = nullptr; // owned by the matrix
    TScrollIndicator* IndicatorV = nullptr;
    TSearchBox* SearchBox = nullptr;
    QToolButton* btnView = nullptr;
    QMenu* popView = nullptr;
    struct TMatch {
        TBaseHeader* Hdr;
        const THdrNode* Node;
    };
    std::vector<TMatch> fMatches;
    int fMatchIdx = -1;
    const THdrNode* fFound = nullptr;
    int32_t fZoom = 100;
    bool bZooming = false;
};
