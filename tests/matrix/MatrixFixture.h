// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A matrix over real headers, a real router and the emulated device, laid out the way the main
// window lays them out: the corner, the two header scroll boxes and the matrix below and right.

#include "config/CfgHdl.h"
#include "device/RtgIfc.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"
#include "tests/common/TestApp.h"
#include "tests/common/ViewTestUtil.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <vector>

class TMatrixRig {
public:
    // Layout: the text of a layout file; SrcHorizontal: the sources run along the top edge.
    // Rate: the emulated sample rate. Starts with no routing between the layout's nodes.
    explicit TMatrixRig(const QByteArray& Layout, bool SrcHorizontal = true,
                        const QString& Rate = QStringLiteral("48000"), QSize WindowSize = QSize(1000, 700))
        : bSrcHorizontal(SrcHorizontal) {
        const QString fln = Dir.filePath(QStringLiteral("layout.cfg"));
        QFile f(fln);
        if (f.open(QIODevice::WriteOnly)) f.write(Layout);
        f.close();
        Cfg = TConfig::CreateRO(fln, QStringLiteral("Matrix"), this);

        Window.resize(WindowSize);
        const QString secH = bSrcHorizontal ? QStringLiteral("Sources") : QStringLiteral("Destinations");
        const QString secV = bSrcHorizontal ? QStringLiteral("Destinations") : QStringLiteral("Sources");
        BoxH = MakeBox();
        BoxV = MakeBox();
        HdrH = Build(THorizontalLayout::Instance(), secH, BoxH);
        HdrV = Build(TVerticalLayout::Instance(), secV, BoxV);

        TDeviceChoice emu;
        emu.RateParam = QStringLiteral("/Emu:") + Rate;
        Ifc = CreateRtgIfc(QStringLiteral("1: Tarvo"), 1, emu);
        Ifc->Init(nullptr, nullptr, nullptr);
        Rtr = std::make_unique<TRouter>();
        Rtr->SetLastRoutingFiles(QString(), QString());
        uint16_t cfgN = 0, hwN = 0;
        Rtr->Init(Ifc.get(), Dest().Node()->FirstSub(), cfgN, hwN);

        M = new TMatrix(&Window);
        Place();
        M->Init(HdrH, HdrV, Rtr.get());
        for (TBaseHeader* h : {HdrH, HdrV})
            h->SetOnSizeChanged([this](QObject*) {
                Place();
                M->ReInit(0, 0);
            });
        ClearRouting();
    }

    TBaseHeader& Dest() const { return bSrcHorizontal ? *HdrV : *HdrH; }
    TBaseHeader& Src() const { return bSrcHorizontal ? *HdrH : *HdrV; }

    THdrNode* D(std::initializer_list<int> Path) const { return NodeAt(Dest(), Path); }
    THdrNode* S(std::initializer_list<int> Path) const { return NodeAt(Src(), Path); }

    void Expand(THdrNode* N, bool b = true) {
        if (auto* g = qobject_cast<TSubHeader*>(N->Data.C)) g->SetExpanded(b);
    }
    // Every group of a header expanded or collapsed.
    void ExpandAll(const TBaseHeader& Hdr, bool b) {
        std::vector<THdrNode*> todo(Hdr.Node()->Subs().begin(), Hdr.Node()->Subs().end());
        while (!todo.empty()) {
            THdrNode* n = todo.back();
            todo.pop_back();
            if (!n->HasSubs()) continue;
            Expand(n, b);
            todo.insert(todo.end(), n->Subs().begin(), n->Subs().end());
        }
    }

    // Routing set directly through the router, as a loaded file would.
    void Route(const THdrNode* d, const THdrNode* s, TRouteMode m = rmSet) {
        Rtr->SetRouteMode(m);
        Rtr->SetRoute(d, s);
        Rtr->SetRouteMode(rmNone);
    }
    // Removes every route between the layout's nodes (the emulation starts with some).
    void ClearRouting() {
        Rtr->SetRouteMode(rmRemove);
        for (const THdrNode* d : Dest().Node()->Subs())
            for (const THdrNode* s : Src().Node()->Subs())
                Rtr->SetRoute(d, s);
        Rtr->SetRouteMode(rmNone);
    }

    int Row(const THdrNode* n) const { return IndexIn(M->DimRD(), n); }
    int Col(const THdrNode* n) const { return IndexIn(M->DimRS(), n); }
    int IndexIn(TDimension d, const THdrNode* n) const {
        const TMatrix::THdrNodeInfo* I = InfoOf(*M, d, n);
        return I ? I->Idx : -1;
    }
    TMatrix::TDotKind Dot(const THdrNode* d, const THdrNode* s) const {
        const int r = Row(d), c = Col(s);
        return r < 0 || c < 0 ? TMatrix::dkDELempty : M->GetDot(r, c);
    }
    // Centre of the cell of the destination and source node, in the matrix's coordinates.
    QPointF Cell(const THdrNode* d, const THdrNode* s) const { return CellCentre(*M, d, s); }

    // Mouse input as the platform delivers it to the matrix.
    void Send(QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::KeyboardModifiers mods) {
        Pointer.Send(M, t, p, b, mods);
    }
    void Move(QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseMove, p, Qt::NoButton, mods);
    }
    void Press(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
        Move(p);
        Send(QEvent::MouseButtonPress, p, b, Qt::NoModifier);
    }
    void Release(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, p, b, Qt::NoModifier);
    }

    // What the device holds, slot by slot.
    std::vector<int16_t> Device() const {
        std::vector<int16_t> v;
        for (int16_t i = 0; i < Rtr->RtgSlotCount(); ++i)
            v.push_back(Ifc->GetSrcOfDstNr(i));
        return v;
    }
    int16_t Slot(int i) const { return Rtr->RtgSlots().at(static_cast<size_t>(i)).SrcID; }
    int16_t PreviewSlot(int i) const { return Rtr->RtgSlotsTmp().at(static_cast<size_t>(i)).SrcID; }

    struct TApp {
        TApp() { TestApp(); }
    } App; // first: the widgets below need the application
    QTemporaryDir Dir;
    std::unique_ptr<TConfig> Cfg;
    QWidget Window;
    QScrollArea* BoxH = nullptr;
    QScrollArea* BoxV = nullptr;
    TBaseHeader* HdrH = nullptr;
    TBaseHeader* HdrV = nullptr;
    std::unique_ptr<TRtgIfc> Ifc;
    std::unique_ptr<TRouter> Rtr;
    TMatrix* M = nullptr;
    bool bSrcHorizontal = true;
    TMouseScript Pointer;

private:
    QScrollArea* MakeBox() {
        auto* box = new QScrollArea(&Window);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setFrameShape(QFrame::NoFrame);
        return box;
    }
    TBaseHeader* Build(CLayouter L, const QString& Section, QScrollArea* Box) {
        auto* hdr = new TBaseHeader(Box, L, Box);
        Box->setWidget(hdr);
        Cfg->PushPath(this);
        Cfg->ChangePath(Section, this);
        hdr->Init(*Cfg);
        Cfg->PopPath(this);
        return hdr;
    }
    // Corner, header boxes and matrix as the main window places them.
    void Place() {
        const int cw = HdrV->width(), ch = HdrH->height();
        const int W = Window.width(), H = Window.height();
        BoxH->setGeometry(cw, 0, W - cw, ch);
        BoxV->setGeometry(0, ch, cw, H - ch);
        if (M) M->setGeometry(cw, ch, W - cw - 4, H - ch - 4);
    }
};
