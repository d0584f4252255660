// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header controls: TBaseHeader holds the top-level groups of one edge of the matrix,
// TSubHeader is one group with its title button and either sub-groups or channel labels.
// All geometry goes through the header's layouter, so one code serves both edges.

#include "FitText.h"
#include "HeaderChnLabel.h"
#include "HeaderEvents.h"
#include "HeaderGlob.h"
#include "HeaderLayouters.h"
#include "ShownPart.h"
#include "layout/LayoutData.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TConfig;
class TSubHeader;

// The title button of a group: paints through OnPaint, reports clicks and the pointer's
// entering and leaving, and hands its mouse events to the group's handlers.
class TTitleButton : public QWidget, public THdrControl {
    Q_OBJECT
public:
    explicit TTitleButton(QWidget* AOwner);

    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender, QPainter& Canvas, const QRectF& ARect)> OnPaint;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Whether a press on it has not been released yet.
    bool Pressed() const { return bPressed; }

    // Marks (THdrMark bits) drawn over the button.
    uint8_t Marks() const { return fMarks; }
    void SetMark(uint8_t Mark, bool bOn);

protected:
    void GeometryChanged() override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    friend class TBaseHeader;
    bool bPressed = false;
    bool bDragged = false; // the press moved beyond the drag distance
    QPointF PressPos;
    bool bGeomPending = false;
    uint8_t fMarks = 0;
};

// Sets or clears a mark on what shows node N: a channel's label or a group's title button.
void SetNodeMark(const THdrNode* N, uint8_t Mark, bool bOn);
uint8_t NodeMarks(const THdrNode* N);

class TBaseHeader : public QWidget, public THdrControl, public ITreeNodeState {
    Q_OBJECT
public:
    // Channels one header may hold; the layout reader refuses more.
    static constexpr int MaxChannels = LayoutLimits::MaxChannels;
    // Levels of groups inside groups: each level is a widget inside the one above, and real
    // layouts nest a handful.
    static constexpr int MaxNesting = 32;
    // Refuses (EConvertError naming the first group too deep) a layout below the store's current
    // path whose groups nest deeper than MaxNesting, before any of them is built.
    static void CheckNesting(const TConfig& Cfg);

    // AOwner owns the header (and is its parent until the scroll box takes it); ViewPort is the
    // scroll box that shows it (may be null), used to keep captions in view.
    TBaseHeader(QWidget* AOwner, CLayouter Layouter, QWidget* ViewPort);
    ~TBaseHeader() override;

    THdrNode* Node() const { return fNode.get(); }

    QString Caption() const { return GetCaption(); }
    bool Expanded() const { return GetExpanded(); }

    const TNotifyEvent& OnSizeChanged() const { return fOnSizeChanged; }
    void SetOnSizeChanged(TNotifyEvent Handler) { fOnSizeChanged = std::move(Handler); }

    // Mouse handlers of the container; CreateSubHeaders hands them to every group built.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseLeave;

    virtual void UpdateSize();
    virtual void SetSizeAx(TAxis Ax, float V);
    virtual QString GetCaption() const;
    virtual void SetCaption(const QString& Value);
    virtual void SetExpanded(bool Value);
    bool GetExpanded() const override;
    // Builds the groups and channels of the store's current path. Errors are EConvertError.
    void Init(TConfig& Cfg);
    // Builds the groups and channels a layout side holds; a side whose reading failed is built
    // up to the failed group, and its message is raised as EConvertError.
    void Build(const TLayoutSide& Side);
    // Expansion state of every group below the store's current path.
    virtual void Load(TConfig& Cfg, bool bIgnoreExists);
    virtual void Save(TConfig& Cfg, bool bIgnoreExists);

    // Expands every collapsed group above N (a node of this header) so that N shows; the
    // header re-lays out and reports its size once.
    void ExpandTo(const THdrNode* N);
    // Expands or collapses each group given (groups of this header); the header re-lays out and
    // reports its size once.
    void SetGroupsExpanded(const std::vector<TSubHeader*>& Groups, bool bExpanded);

    // Sizes on screen are the logical ones times the zoom of the header's root (1 = 100 %).
    // Setting it re-places every widget and reports the header's new size.
    float Zoom() const;
    void SetZoom(float Z);

    // N's start along Axis relative to the header (0 for the header's own node), on screen.
    float GetNodePos(const THdrNode* N, TAxis Axis) const;
    float GetNodeSize(const THdrNode* N, TAxis Axis) const;

    // Builds a group per layout group; the last one built, or null.
    TSubHeader* CreateSubHeaders(const std::vector<TLayoutGroup>& Groups);
    // A group made at place At among the groups and placed at Pos along them; Pos moves past it.
    TSubHeader* MakeSubHeader(size_t At, const TLayoutGroup& Group, float& Pos);
    // The group at place At taken out of the header, hidden; null where no group widget was there.
    std::unique_ptr<TSubHeader> TakeSubHeader(size_t At);
    // The groups from From on take the slots Groups gives them and move Shift along the groups.
    void MoveFollowers(size_t From, const std::vector<TLayoutGroup>& Groups, float Shift);
    // Whether the top-level group of N shows exactly what G describes, its running slots aside.
    static bool GroupShows(const THdrNode* N, const TLayoutGroup& G);
    // How many top-level groups at the start and at the end of the header already show what
    // Groups (the whole side) describes there: the groups between are the ones to replace.
    std::pair<size_t, size_t> UnchangedEnds(const std::vector<TLayoutGroup>& Groups) const;
    // In a header: the top-level groups First .. First+Count give way to groups built from
    // Groups[First .. First+Made), and the groups after them take the slots Groups gives them and
    // move along. Groups is the whole side as the header shows it afterwards (groups completed
    // as the reader would). Nothing else is rebuilt or shown anew. The groups taken out are
    // hidden and handed back: they go once nothing marks their nodes any more.
    std::vector<std::unique_ptr<TSubHeader>>
    ReplaceGroups(size_t First, size_t Count, const std::vector<TLayoutGroup>& Groups, size_t Made);
    // Re-places the siblings after N (a sub of this control's node), then re-measures.
    void ArrangeFollowing(const THdrNode* N);
    float GetMaxExtPosAxSubGroups() const;

    // For a picture of the header: a collapsed group's title along the left edge takes the free
    // room beside it, up to the end of the group holding it, where its caption would be cut;
    // false puts every title back. The header's own logical geometry does not change.
    void RunOnCaptions(bool bOn);

    // How long a channel label must be to show Text in full, in logical units.
    float LabelLength(const QString& Text) const;

    int Initializing = 0;
    void InitBatch(const std::function<void()>& Fn);
    float PosAxGrps = 0;
    float PosAxSubGrps = 0;
    CLayouter L = nullptr;
    QWidget* VP = nullptr;

protected:
    // Steps of UpdateSize that measure this control itself.
    virtual void ResizeSelf();
    void GeometryChanged() override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

    // Load or Save of every sub group, each under the path named by its index.
    void LoadSubs(TConfig& Cfg, bool bIgnoreExists);
    void SaveSubs(TConfig& Cfg, bool bIgnoreExists);
    // Fn for every sub group, inside the path named by its index; paths missing from Cfg are
    // skipped unless bIgnoreExists.
    void ForEachSubPath(TConfig& Cfg, bool bIgnoreExists, const std::function<void(TSubHeader&)>& Fn);

    bool fExpanded = true;

private:
    friend class TSubHeader;
    friend class TTitleButton;

    // The header at the root of this control's tree (this one for a header).
    TBaseHeader* RootHeader() const;
    // Every port name (a label showing its group's caption) ends at one edge, the grid's,
    // however deep its group nests: the longest name at the deepest place sets that edge.
    void AlignCaptionLabels();
    // The controls of the node's subs, in order; extended as subs are added.
    const std::vector<THdrControl*>& SubCtls() const;
    // While a whole tree is built or loaded, widgets take their logical geometry once at the end.
    void BeginBatch() { ++fBatch; }
    void EndBatch();
    void EndLoad();
    // While a Load runs, re-placing and re-measuring wait for Settle, which does each once.
    bool Deferring() const;
    void DeferArrange(const THdrNode* N);
    void Settle();
    void ArrangeFrom(size_t Idx);
    void ArrangeNew(size_t First, size_t Count);
    // True when W's geometry is left for the end of the running batch.
    bool DeferGeometry(QWidget* W, THdrControl* C, bool& bPending);

    TNotifyEvent fOnSizeChanged;
    std::unique_ptr<THdrNode> fNode;
    mutable std::vector<THdrControl*> fSubCtls;
    mutable TBaseHeader* fRootHdr = nullptr;
    int fBatch = 0;
    int fDeferArrange = 0;
    int fLoading = 0; // a Load runs (kept by the root)
    int fArrangeFrom = -1;
    bool bNeedsResize = false;
    struct TPendingGeom {
        QWidget* W;
        THdrControl* C;
        bool* bPending;
    };
    std::vector<TPendingGeom> fPendingGeom;
    bool bGeomPending = false;
    float fZoom = 1;
    // The label band of groups whose label shows their caption: the longest such caption of the
    // side built (kept by the root).
    float fLabelBand = 0;
    // Label lengths by text for one font (kept by the root): a graph's ports repeat their names
    // client after client, and shaping each again slowed the opening of a large one.
    struct TLabelLengths {
        QFont Font;
        std::optional<QFontMetricsF> Metrics;
        QHash<QString, float> ByText;
    };
    mutable std::unique_ptr<TLabelLengths> fLabelLengths;
};

class TSubHeader : public TBaseHeader {
    Q_OBJECT
public:
    TSubHeader(QWidget* AOwner, CLayouter Layouter, QWidget* ViewPort);
    ~TSubHeader() override;

    int MinGrpWidth() const { return fMinGrpWidth; }
    // Negative: the global value applies. Capped like the global sizes.
    void SetMinGrpWidth(int V) { fMinGrpWidth = std::min(V, THdrCfg::MaxSize); }
    int MinGrpHeight() const { return fMinGrpHeight; }
    void SetMinGrpHeight(int V) { fMinGrpHeight = std::min(V, THdrCfg::MaxSize); }

    void UpdateSize() override;
    void SetSizeAx(TAxis Ax, float V) override;
    QString GetCaption() const override;
    void SetCaption(const QString& Value) override;
    void SetExpanded(bool Value) override;
    // Fills the group's channel description and caption and builds its sub-groups or channels.
    void Init(const TLayoutGroup& Group);
    void Load(TConfig& Cfg, bool bIgnoreExists) override;
    void Save(TConfig& Cfg, bool bIgnoreExists) override;

    // Builds one channel label per channel of the group; the last one, or null for none.
    TChnLabel* CreateChannelLabels();

    void BtnExpClick(QObject* Sender);
    void BtnNamePaint(QObject* Sender, QPainter& Canvas, const QRectF& ARect);
    void BtnNameMouseEnter(QObject* Sender);
    void BtnNameMouseLeave(QObject* Sender);

    TTitleButton* btnExp = nullptr;
    TTitleButton* btnName = nullptr; // the same button; the caption is painted on it
    bool ButtonMouseOver() const { return bButtonMouseOver; }
    QSizeF SizeChnLabel() const { return sizeChnLabel; }

    // Hover texts: the title button's tells the whole caption, the channel range and the
    // group's place in the tree, so a cut caption can still be read.
    QString ToolTipText() const;

    // How the title is drawn on a button Width by RowHeight (logical units) in Font: whether the
    // expand triangle shows, where the caption starts after it, and the caption as it fits.
    struct TTitleLayout {
        bool Triangle = true;
        float CaptionOfs = 0; // from the triangle's start
        TFittedText Caption;
        float Need = 0; // length the title takes along the button
    };
    TTitleLayout TitleLayout(const QFont& Font, float Width, float RowHeight) const;
    // The caption as the title button draws it now.
    TFittedText ShownCaption() const;
    // The visible channel label under a point of this group's widget, or null.
    TChnLabel* LabelAt(QPointF P) const;
    // The group's one channel label shows the caption; it has no title row and stays expanded.
    bool CaptionOnLabel() const { return bCaptionOnLabel; }

protected:
    void ResizeSelf() override;
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString sCaption;
    bool bButtonMouseOver = false;
    QSizeF sizeChnLabel;
    int32_t fMinGrpHeight = -1;
    int32_t fMinGrpWidth = -1;
    bool bCaptionOnLabel = false;
    float fFullWidth = 0; // expanded along the top edge, at least this wide (0: no minimum)
};
