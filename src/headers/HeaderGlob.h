// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Types shared by the header tree, the headers, the router and the matrix.

#include "HeaderTree.h"
#include "device/glob.h"
#include "layout/HeaderDefaults.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

class QObject;
class TRttiInstanceType;

struct THeaderElementData {
    QObject* C = nullptr; // the control that shows the element (header, group or channel label)
    TChnInfo Chn;
    QString Hint; // what a group's caption stands for in full (a port's "client:port"), may be empty
};

using THdrNode = TTreeNode<THeaderElementData>;

// The two axes of a header: sibling groups and channels follow each other along axGroups,
// nesting grows along axSubGroups.
enum TAxis : uint8_t { axGroups, axSubGroups };

class IHighlightable {
public:
    virtual void SetHighLighted(bool bON) = 0;

protected:
    ~IHighlightable() = default;
};

// Marks a header control can carry besides its own highlight, each set and cleared by its owner:
// the current cell's row and column, the sources feeding the current destination, a search hit.
enum THdrMark : uint8_t { hmCurrent = 1, hmSource = 2, hmFound = 4 };

// Handler bound to an object; empty means not assigned.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Logical geometry of a header control (header, group, title button, channel label), in
// floating-point pixels. The layouters compute on these values; a control maps them onto its
// widget in GeometryChanged. A turned channel label keeps its unturned X, Y, Width, Height.
class THdrControl {
public:
    virtual ~THdrControl() = default;

    float X() const { return fX; }
    float Y() const { return fY; }
    float Width() const { return fWidth; }
    float Height() const { return fHeight; }
    void SetX(float V) {
        if (V != fX) {
            fX = V;
            Changed();
        }
    }
    void SetY(float V) {
        if (V != fY) {
            fY = V;
            Changed();
        }
    }
    void SetWidth(float V) {
        if (V != fWidth) {
            fWidth = V;
            Changed();
        }
    }
    void SetHeight(float V) {
        if (V != fHeight) {
            fHeight = V;
            Changed();
        }
    }

    bool IsChnLabel() const { return bChnLabel; }

    // Counts every change of any header control's geometry, of a header tree or of a zoom: what
    // is placed after the headers (the grid) compares it to know it is still in step.
    static uint64_t GeometryGeneration() { return fGeometryGen; }
    static void GeometryMoved() { ++fGeometryGen; }

protected:
    explicit THdrControl(bool bIsChnLabel = false) : bChnLabel(bIsChnLabel) {}
    virtual void GeometryChanged() {}

private:
    void Changed() {
        ++fGeometryGen;
        GeometryChanged();
    }

    float fX = 0, fY = 0, fWidth = 0, fHeight = 0;
    bool bChnLabel;
    static inline uint64_t fGeometryGen = 0;
};

// A logical coordinate at a zoom factor in whole pixels. Every edge on screen is rounded the same
// way, so a control's widget, a painted label and the matrix's cell share their edges exactly.
// Far-out values are clamped so rounding stays defined.
inline int HdrPixel(float V) {
    constexpr float lim = (1 << 24) - 1;
    if (!(V > -lim)) return -static_cast<int>(lim); // also NaN
    if (V > lim) return static_cast<int>(lim);
    return static_cast<int>(std::lround(V));
}

// The header control a node stands for, or null when its control is none of ours.
THdrControl* HdrControlOf(const THdrNode* N);

// The full name of the one port a node shows ("client:port", as the graph names it): the hint
// of its one-channel group. Empty for a node of several channels and for a layout that names
// no ports, whose channels are told by their description and number.
QString PortName(const THdrNode* N);

// Sizes, gaps and offsets of the headers; a layout file may override every value. Sizes are
// kept within 0..MaxSize, gaps and offsets within 0..MaxGap, a value beyond taken as the nearer
// end: headers a screen can show, and no coordinate near the limits of whole pixels.
class THdrCfg {
public:
    static constexpr int MaxSize = 200;
    static constexpr int MaxGap = 50;

    constexpr THdrCfg() = default;

    int Padding() const { return fPadding; }
    void SetPadding(int V) { fPadding = Held(V, MaxGap); }
    int TopLeftOfs() const { return fTopLeftOfs; }
    void SetTopLeftOfs(int V) { fTopLeftOfs = Held(V, MaxGap); }
    int RightBottomOfs() const { return fRightBottomOfs; }
    void SetRightBottomOfs(int V) { fRightBottomOfs = Held(V, MaxGap); }
    int ChnLbWidth() const { return fChnLbWidth; }
    void SetChnLbWidth(int V) { fChnLbWidth = Held(V, MaxSize); }
    int ChnLbHeight() const { return fChnLbHeight; }
    void SetChnLbHeight(int V) { fChnLbHeight = Held(V, MaxSize); }
    int ExpBtnSize() const { return fExpBtnSize; }
    void SetExpBtnSize(int V) { fExpBtnSize = Held(V, MaxSize); }
    int MinGrpWidth() const { return fMinGrpWidth; }
    void SetMinGrpWidth(int V) { fMinGrpWidth = Held(V, MaxSize); }
    int MinGrpHeight() const { return fMinGrpHeight; }
    void SetMinGrpHeight(int V) { fMinGrpHeight = Held(V, MaxSize); }

    // Stored with all public properties, each as an integer entry under its own name.
    static const TRttiInstanceType& RttiClass();

private:
    int32_t fChnLbWidth = HeaderDefaults::ChnLbWidth;
    int32_t fMinGrpHeight = HeaderDefaults::MinGrpHeight;
    int32_t fPadding = HeaderDefaults::Padding;
    int32_t fMinGrpWidth = HeaderDefaults::MinGrpWidth;
    int32_t fChnLbHeight = HeaderDefaults::ChnLbHeight;
    int32_t fExpBtnSize = HeaderDefaults::ExpBtnSize;
    int32_t fRightBottomOfs = HeaderDefaults::RightBottomOfs;
    int32_t fTopLeftOfs = HeaderDefaults::TopLeftOfs;

    static constexpr int Held(int V, int Max) { return std::clamp(V, 0, Max); }
};

// The one settings object of the program.
extern THdrCfg HdrCfg;
