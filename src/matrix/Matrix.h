// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid of cross points between the two channel headers: one column per visible node of the
// horizontal header, one row per visible node of the vertical header. Every cell keeps a dot kind
// computed from the router; during a preview the kinds also tell what the preview adds, changes
// or removes. The pointer picks a current cell (two translucent stripes lead from it to the
// headers), a press starts a preview line that follows the pointer, a release commits it.

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Dimension.h"
#include "DotModel.h"
#include "GridPainting.h"
#include "config/SysUtils.h"
#include "device/glob.h"
#include "headers/HeaderEvents.h"
#include "headers/HeaderGlob.h"
#include "headers/ViewColors.h"
#include "routing/Router.h"

class QPainter;
class TBaseHeader;

class TMatrix : public QWidget, public IGridPainting {
    Q_OBJECT

public:
    // The dot model's kinds and matrix, by the names the matrix has always given them.
    using TDotKind = ::TDotKind;
    using enum ::TDotKind;
    using TDotMatrix = ::TDotMatrix;

    // One visible header node as a column (dimH) or a row (dimV).
    class THdrNodeInfo {
    public:
        THdrNode* Node = nullptr;
        TDimension Dim = dimH;
        int32_t Idx = 0;
        float Pos = 0;
        float Size = 0;
        // 0 inside the extent, -1 before it, +1 at or after its end.
        int32_t MyScreenRange(float P) const;
    };

    // The node list of one dimension and the roles some of its nodes play.
    class TNodesInfo {
    public:
        THdrNodeInfo* Ncurr() const { return fNcurr; }
        void SetNcurr(THdrNodeInfo* N) {
            if (N != fNcurr) fNcurr = N;
        }
        int32_t Count() const { return static_cast<int32_t>(L.size()); }
        bool Valid(int32_t k) const { return k >= 0 && k < Count(); }

        std::vector<std::unique_ptr<THdrNodeInfo>> L; // display order; owns the infos
        float PosOfs = 0;
        THdrNodeInfo* Nnext = nullptr;
        THdrNodeInfo* Nlast = nullptr;
        THdrNodeInfo* Nstart = nullptr;

    private:
        THdrNodeInfo* fNcurr = nullptr;
    };

    template <typename T> struct TRouteNodeGeneric {
        T Dest{};
        T Source{};
        bool Valid() const { return Dest && Source; }
    };

    struct TRouteVector {
        std::array<int32_t, 2> V{0, 0}; // per TDimension: -1, 0 or +1
        int32_t Dist = 0;
    };

    // Look of the matrix; the colours are those of a light palette (ViewColors).
    using IGridPainting::OutlineColor;
    static constexpr QRgb DotColor = 0xFF00008B;
    static constexpr QRgb RemovalColor = 0xFFFF0000;
    static constexpr double DotOpacityRouting = 0.8;
    static constexpr double DotOpacityPreview = 0.5;
    static constexpr double MarkerOpacity = StripeOpacity;
    static constexpr float DotMargin = 4;
    static constexpr float CircleLineWidth = 2;

    explicit TMatrix(QWidget* Parent = nullptr);
    ~TMatrix() override;

    // Binds both headers and the router, finds out which screen dimension carries the
    // destinations, builds the node lists and computes every dot. From then on every change of
    // the router's routing that this matrix did not make itself recomputes the dots.
    void Init(TBaseHeader* HdrH, TBaseHeader* HdrV, TRouter* Router);
    // New drawing offsets (the negated scroll positions of the headers): rebuilds everything,
    // lets the current cell follow the content and repaints once. A grid that follows its
    // headers takes the offsets from where they stand instead.
    void ReInit(float DrawOfsH, float DrawOfsV);
    // The window's grid: its cells lie where the headers show their labels, whatever moved them
    // (scrolling, a header growing, its box re-placed, groups re-laid out, a zoom). Any such
    // change re-places the cells soon after, and every paint and hit test checks first, so a
    // cell can never be drawn or hit off its labels. A grid for a picture keeps the offsets given.
    void FollowHeaders();
    bool FollowsHeaders() const { return fFollow; }
    // Re-places the cells if the headers moved since they were placed; true when it did.
    bool SyncGeometry();
    // Recomputes every dot; the router's change notification calls it.
    void Refresh();
    // The headers are about to be replaced by ones built anew: the keys' cell and line move to the
    // nodes Map gives for the old ones (null where a node has no counterpart). Init follows.
    void MapKeyNodes(const std::function<const THdrNode*(const THdrNode*)>& Map);
    // No routing change reaches the grid until the next Init.
    void Unbind() { fRoutingListener.Stop(); }

    TRouteNodeGeneric<PChnInfo> RouteNode() const;
    TRouteNodeGeneric<THdrNodeInfo*> RouteNodeEx() const;

    TRouteMode RouteMode() const { return fRouteMode; }
    void SetRouteMode(TRouteMode Value);

    // The main window forwards its key-downs; Escape (Qt::Key_Escape or the virtual key 27)
    // cancels a running preview.
    void EvKeyDown(QObject* Sender, int& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);

    // The control's own mouse handlers; public so that the main window can pass events on while
    // a routing gesture runs.
    void EvMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, float X, float Y);
    void EvMouseLeave(QObject* Sender);
    void EvMouseWheel(QObject* Sender, Qt::KeyboardModifiers Shift, int WheelDelta, bool& Handled);

    const TNotifyEvent& OnRouteNodeChanged() const { return fOnRouteNodeChanged; }
    void SetOnRouteNodeChanged(TNotifyEvent h) { fOnRouteNodeChanged = std::move(h); }
    const TMouseMoveEvent& NtfyEvMouseMove() const { return fNtfyEvMouseMove; }
    void SetNtfyEvMouseMove(TMouseMoveEvent h);
    const TMouseEvent& NtfyEvMouseUp() const { return fNtfyEvMouseUp; }
    void SetNtfyEvMouseUp(TMouseEvent h) { fNtfyEvMouseUp = std::move(h); }
    const TMouseWheelEvent& NtfyEvMouseWheel() const { return fNtfyEvMouseWheel; }
    void SetNtfyEvMouseWheel(TMouseWheelEvent h) { fNtfyEvMouseWheel = std::move(h); }

    // Inspection (status line, tests, benchmarks).
    TBaseHeader* HeaderH() const { return H; }
    TBaseHeader* HeaderV() const { return V; }
    TRouter* Router() const { return R; }
    TDimension DimRD() const { return dimRD; }
    TDimension DimRS() const { return dimRS; }
    const TNodesInfo& Nodes(TDimension d) const { return *fNodes[d]; }
    TDotKind GetDot(int32_t DestIdx, int32_t SrcIdx) const { return fDots.Get(DestIdx, SrcIdx); }
    const TDotMatrix& Dots() const { return fDots.Dots(); }
    bool NcurrOk() const { return Ncurr_ok; }
    bool NnextOk() const { return Nnext_ok; }
    const TRouteVector& RtgVector() const { return RtgVec; }
    QRectF MarkerV() const { return fMarkerV; }
    QRectF MarkerH() const { return fMarkerH; }
    QRectF CellRect(const THdrNodeInfo* A, const THdrNodeInfo* B) const;
    // The hit test: Nnext of both dimensions := the nodes under the point, or none.
    void FindNodes(float X, float Y);
    // Pointer processing as for a move to (X, Y).
    void TrackMouse(Qt::KeyboardModifiers Shift, float X, float Y);
    // Recomputes the dots of the destination rows First..Last (either order).
    void UpdateDots(int32_t First, int32_t Last);
    // Paints the matrix as the paint event does, into any painter (offscreen images). Dirty
    // limits the cells drawn to those touching it (the area being repainted).
    void EvPainting(QPainter& Canvas, const QRectF& ARect);
    void EvPainting(QPainter& Canvas, const QRectF& ARect, const QRectF& Dirty) override;
    // The grid as a picture sees it (GridPainting.h).
    using TOutlineAxis = IGridPainting::TOutlineAxis;
    TOutlineAxis Outlines(const QRectF& ARect, bool Vertical) const override;
    std::vector<QRectF> MarkedCells(const QRectF& ARect) const override;

    // --- The current cell: Nodes(dimH).Ncurr() and Nodes(dimV).Ncurr(), the one place both the
    // pointer (TrackMouse) and the keys (SetCurrentCell) change; OnRouteNodeChanged reports it.
    std::array<THdrNodeInfo*, 2> CurrentCell() const; // indexed by TDimension
    // Makes the cell at the two node indices (clamped to the lists) current, as a pointer move
    // onto it would, and keeps it there for the keys: rebuilds of the node lists (scrolling,
    // groups opening or closing) find it again. Returns False when the grid has no cells.
    bool SetCurrentCell(int32_t IdxH, int32_t IdxV);
    // Asks the window to scroll a cell (matrix coordinates) into view.
    using TShowCellEvent = std::function<void(const QRectF& Cell)>;
    void SetNtfyShowCell(TShowCellEvent h) { fNtfyShowCell = std::move(h); }
    // Whether a line drawn with Shift+arrows is under way.
    bool KeyLineRuns() const { return fKeys.bLine && RouteModeRuns(); }
    // Moves to the cell at the two node indices and sets (rmSet) or removes (rmRemove) its route
    // as Space or Delete does there. Nothing while a preview runs; False when nothing was done.
    bool KeyRouteAt(int32_t IdxH, int32_t IdxV, TRouteMode Mode);

    // A row or column Find went to: tinted across the grid as its label is. Null for none.
    void SetFoundNode(const THdrNode* N);
    // The found node's row or column in the grid, or an empty rectangle.
    QRectF FoundStripe() const;

    // Counts the rebuilds of the node lists that changed which nodes show, or their order; a
    // rebuild that only moved them (scrolling, zoom) leaves it.
    uint32_t NodesGeneration() const { return fNodesGen; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    class TMarkerPart;
    // What the cells were placed after: the headers' geometry and where they stand.
    struct TGeometryKey {
        uint64_t Gen = ~uint64_t(0);
        QPointF Ofs;
        bool operator==(const TGeometryKey&) const = default;
    };
    TGeometryKey CurrentGeometry() const;
    void WatchHeaders();
    void QueueSync();
    // Spans an operation of the matrix; when the outermost one ends, a listening screen reader
    // is told what changed (MatrixAccessible.h).
    class TA11yScope {
    public:
        explicit TA11yScope(TMatrix& M) : fM(M) { ++fM.fA11yDepth; }
        ~TA11yScope();
        TA11yScope(const TA11yScope&) = delete;
        TA11yScope& operator=(const TA11yScope&) = delete;

    private:
        TMatrix& fM;
    };
    // The columns and rows a paint reaches.
    struct TPaintCells {
        std::vector<const THdrNodeInfo*> Cols, Rows;
    };

    void InitNodes();
    // True when the list now holds other nodes, or the same in another order.
    bool BuildNodeList(TBaseHeader* Hdr, TNodesInfo& N, TDimension Dim);
    void ChangeRouteMode(TRouteMode Value);
    void UpdateAllDots();
    void SetDot(int32_t DestIdx, int32_t SrcIdx, TDotKind Kind);
    void SaveDots();

    void CalcMarkerV(QRectF& R);
    void CalcMarkerH(QRectF& R);
    void SetMarker(QRectF& Field, const QRectF& Value);
    void InvalidateF(const QRectF& R);
    void SyncMarkerParts();
    QRectF ControlRectInMatrix(const THdrNode* N) const;
    TPaintCells CollectCells(const QRectF& ARect, const QRectF& Dirty) const;
    static TOutlineAxis OutlineAxis(const std::vector<const THdrNodeInfo*>& Along,
                                    const std::vector<const THdrNodeInfo*>& Across);
    void PaintOutlines(QPainter& Canvas, const TPaintCells& Cells, const QColor& Outline) const;
    TDotKind KindAt(const THdrNodeInfo* Col, const THdrNodeInfo* Row) const {
        return dimRD == dimH ? fDots.Get(Col->Idx, Row->Idx) : fDots.Get(Row->Idx, Col->Idx);
    }
    using TDotRects = std::array<std::vector<QRectF>, 9>;
    TDotRects CollectDots(const TPaintCells& Cells) const;
    void PaintDots(QPainter& Canvas, const TPaintCells& Cells, const TViewColors& Colors) const;
    void PaintStripes(QPainter& Canvas, const QRectF& ARect, const QColor& Tint);

    bool UpdateRouteVector(int32_t ModKey, int32_t Lock);
    void ApplyRouteVector();
    void UpdateLineDots();
    void RestoreRows(int32_t A, int32_t B);
    void ResetRouteVector();
    int32_t ModKeyOf(Qt::KeyboardModifiers Shift) const;
    int32_t LockCode() const;
    bool RouteModeRuns() const { return fRouteMode != rmNone; }
    // The pointer processing after the hit test (Nnext of both dimensions set).
    void TrackNext(Qt::KeyboardModifiers Shift);

    // --- Keyboard routing (MatrixKeys.cpp). The keys' cell and line are kept as header nodes,
    // which outlive the node lists.
    struct TKeyState {
        bool bOwns = false; // the keys placed the current cell, not the pointer
        bool bLine = false; // a Shift+arrow line is being drawn
        const THdrNode* Cell[2]{};
        const THdrNode* Start[2]{};
        const THdrNode* Target[2]{}; // where the arrows point; the line ends there or short of it
    };
    // True when the grid took the key; a key it leaves goes on to the window.
    bool EvKeyNav(int Key, Qt::KeyboardModifiers Shift);
    bool EvKeyInLine(int Key, Qt::KeyboardModifiers Shift);
    bool EvKeyArrow(int32_t dH, int32_t dV, Qt::KeyboardModifiers Shift);
    bool EvKeyJumpOrRoute(int Key, bool bCtrl);
    void KeyMove(int32_t dH, int32_t dV, bool bAbsH, bool bAbsV);
    void KeyExtendLine(int32_t dH, int32_t dV);
    void KeyToggleGroup(TDimension Dim, bool bExpand);
    void KeyRoute(TRouteMode Mode);
    int32_t PageRows(int32_t Dir) const;
    int32_t VisibleIdx(TDimension Dim, const THdrNode* N) const;
    void RememberKeyCell();
    void RestoreKeys(const TKeyState& Keys);
    void KeyLineTo(int32_t IdxH, int32_t IdxV);
    void ShowCurrentCell();

    TBaseHeader* H = nullptr;
    TBaseHeader* V = nullptr;
    TRouter* R = nullptr;
    TRouter::TListener fRoutingListener;
    // The routes of a committed line are shown row by row, not by a full recomputation.
    bool fOwnEdit = false;
    TDotModel fDots;
    std::array<std::unique_ptr<TNodesInfo>, 2> fNodes;
    bool Ncurr_ok = false;
    bool Nnext_ok = false;
    TDimension dimRD = dimH;
    TDimension dimRS = dimV;
    QRectF fMarkerV, fMarkerVold, fMarkerH, fMarkerHold;
    TNotifyEvent fOnRouteNodeChanged;
    TMouseMoveEvent fNtfyEvMouseMove;
    TMouseEvent fNtfyEvMouseUp;
    TMouseWheelEvent fNtfyEvMouseWheel;
    TRouteMode fRouteMode = rmNone;
    TRouteVector RtgVec;

    // Stands for "no hit test ever produced this" in Nlast.
    THdrNodeInfo NoHit;
    // The parts of the stripes that reach over the headers, outside this control.
    QPointer<TMarkerPart> fPartV;
    QPointer<TMarkerPart> fPartH;
    bool fBulk = false;
    TKeyState fKeys;
    TShowCellEvent fNtfyShowCell;
    QPointF fLastMouseGlobal{-1e9, -1e9};
    uint32_t fNodesGen = 0;
    const THdrNode* fFound = nullptr;
    bool fFollow = false;
    bool fSyncQueued = false;
    bool fQuietPlace = false; // re-placed after the headers: the pointer takes no cell
    TGeometryKey fPlaced;
    int fA11yDepth = 0;
    bool fA11yForce = false; // a commit or cancel: the current cell is said even if unchanged
};
