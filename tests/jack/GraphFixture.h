// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window on the graph of a private JACK server: a private profile folder, the server with
// a source client "src" (out_1 .. out_4) and a destination client "dst" (in_1 .. in_4), and
// helpers that reach the header nodes and matrix cells of ports by their names.

#include "JackTestUtil.h"
#include "tests/app/AppTestUtil.h"

#include "app/Application.h"
#include "app/Program.h"
#include "app/frm_Main.h"
#include "device/RtgIfc_graph.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QSet>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

class TGraphWindow : public TfrmMain {
public:
    using TfrmMain::SaveRouting;
};

class GraphTest : public ::testing::Test {
protected:
    static QString Out(int N) { return QStringLiteral("src:out_%1").arg(N); }
    static QString In(int N) { return QStringLiteral("dst:in_%1").arg(N); }

    void SetUp() override {
        MakeZip(Env.ArchivePath(), {{QStringLiteral("readme.txt"), "defaults"}});
        TProgram::SetArguments({QStringLiteral("prog"), QStringLiteral("1: Tarvo"), Srv.DeviceParam()});
        Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                            Numbered(QStringLiteral("out_"), 4), QStringList());
        Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                            Numbered(QStringLiteral("in_"), 4));
    }
    void TearDown() override {
        W.reset();
        TProgram::SetArguments({});
        TApplication::Instance()->SetOnException(nullptr);
    }

    TGraphWindow& Start() {
        W = std::make_unique<TGraphWindow>();
        W->FormCreate();
        W->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(W.get()));
        return *W;
    }
    void Close() {
        W->close();
        W.reset();
    }

    TRtgIfcGraph& Ifc() const { return *static_cast<TRtgIfcGraph*>(W->RoutingInterface()); }
    TMatrix& M() const { return *W->Matrix(); }
    TRouter& R() const { return *W->Router(); }
    TBaseHeader& DestHdr() const {
        return W->SectionHorizontal() == TfrmMain::SecDestinations ? *W->HeaderH() : *W->HeaderV();
    }
    TBaseHeader& SrcHdr() const {
        return W->SectionHorizontal() == TfrmMain::SecSources ? *W->HeaderH() : *W->HeaderV();
    }
    // The one-channel group of a port (Id), or the group of a caption.
    static THdrNode* Find(const TBaseHeader& Hdr, int16_t Id, const QString& Caption = QString()) {
        THdrNode* found = nullptr;
        const std::function<void(THdrNode*)> walk = [&](THdrNode* n) {
            for (THdrNode* s : n->Subs()) {
                if (found || s->Subs().empty()) continue; // channel labels are not groups
                const TChnInfo& c = s->Data.Chn;
                if (Caption.isEmpty() ? c.NumChn == 1 && c.ChnId == Id : c.Name == Caption)
                    found = s;
                else
                    walk(s);
            }
        };
        walk(Hdr.Node());
        return found;
    }
    THdrNode* DestNode(const QString& Port) const { return Find(DestHdr(), Ifc().DestId(Port)); }
    THdrNode* SrcNode(const QString& Port) const { return Find(SrcHdr(), Ifc().SourceId(Port)); }
    TSubHeader* Group(const TBaseHeader& Hdr, const QString& Caption) const {
        THdrNode* n = Find(Hdr, -1, Caption);
        return n ? qobject_cast<TSubHeader*>(n->Data.C) : nullptr;
    }

    // One undo block of routes through the router, as a committed gesture does.
    void Route(TRouteMode Mode, const std::vector<std::pair<QString, QString>>& SrcDst) {
        R().NewRouteAction();
        R().SetRouteMode(Mode);
        for (const auto& [s, d] : SrcDst)
            R().SetRoute(DestNode(d), SrcNode(s));
        R().SetRouteMode(rmNone);
    }
    // What the server says feeds an input.
    QStringList Feeds(const QString& Dest) const { return Dst->Connections(Dest); }
    // The test's clients that change the graph.
    virtual std::vector<const TJackClient*> Clients() const { return {Src.get(), Dst.get()}; }
    // Every party that changes the graph here (the test's clients, the open window's model) says
    // Want feeds Dest. Each sees its own changes at once and the others' once told of them, a
    // moment later on PipeWire (on jackd a reading waits until the graph holds them): when all
    // agree, no change is still on its way.
    ::testing::AssertionResult Fed(const QString& Dest, const QStringList& Want) const {
        const auto views = [&] {
            std::vector<std::pair<QString, QStringList>> out;
            for (const TJackClient* c : Clients())
                if (c) out.emplace_back(c->Name(), c->Connections(Dest));
            if (W) {
                const QSet<QString> fed = Ifc().Model().Feeds().value(Dest);
                QStringList model(fed.begin(), fed.end());
                model.sort();
                out.emplace_back(QStringLiteral("the window"), model);
            }
            return out;
        };
        const auto agree = [&] {
            const auto v = views();
            return std::all_of(v.begin(), v.end(), [&](const auto& P) { return P.second == Want; });
        };
        if (WaitFor(agree, 1000)) return ::testing::AssertionSuccess();
        ::testing::AssertionResult r = ::testing::AssertionFailure();
        r << Dest.toStdString() << " is to be fed by [" << Want.join(", ").toStdString() << "]:";
        for (const auto& [who, feeds] : views())
            r << " [" << feeds.join(", ").toStdString() << "] as " << who.toStdString() << " sees it;";
        return r;
    }
    // The window has taken every report the server sent so far, and done what it does on taking
    // one (Keep Connections): a marker connection, flipped, shows in its model. The server reports
    // in order and the window takes the reports in order; a connection between present ports comes
    // without the delays of arriving ports. The marker's ports are MIDI ones, out of the audio
    // grid, and arrive at the first call: after any routing held, so Exclusive lets them be.
    ::testing::AssertionResult CaughtUp() {
        const QString out = QStringLiteral("marker:out"), in = QStringLiteral("marker:in");
        if (!Marker)
            Marker = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("marker"), QStringList(),
                                                   QStringList(), false, QStringList{QStringLiteral("out")},
                                                   QStringList{QStringLiteral("in")});
        const bool on = Marker->Connections(in).isEmpty();
        if (!(on ? Marker->Connect(out, in) : Marker->Disconnect(out, in)))
            return ::testing::AssertionFailure() << "the marker's connection does not change";
        if (WaitFor([&] { return Ifc().Model().Connected(out, in) == on; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the window has not seen the marker's connection " << (on ? "made" : "broken");
    }
    // The dot kind of a port's cell in the matrix (both groups expanded).
    TMatrix::TDotKind Dot(const QString& SrcPort, const QString& DstPort) const {
        const THdrNode* d = DestNode(DstPort);
        const THdrNode* s = SrcNode(SrcPort);
        const int row = Index(M().DimRD(), d), col = Index(M().DimRS(), s);
        return row < 0 || col < 0 ? TMatrix::dkNA : M().GetDot(row, col);
    }
    // Centre of a port's cell, in the window's coordinates.
    QPoint CellInWindow(const QString& SrcPort, const QString& DstPort) const {
        const int row = Index(M().DimRD(), DestNode(DstPort)), col = Index(M().DimRS(), SrcNode(SrcPort));
        const QRectF r = M().CellRect(M().Nodes(M().DimRD()).L[static_cast<size_t>(row)].get(),
                                      M().Nodes(M().DimRS()).L[static_cast<size_t>(col)].get());
        return M().mapTo(W.get(), r.center().toPoint());
    }
    // The matrix row or column showing a node: the node itself or its channel label.
    int Index(TDimension Dim, const THdrNode* N) const {
        for (const auto& n : M().Nodes(Dim).L)
            if (n->Node == N || n->Node->Parent() == N) return n->Idx;
        return -1;
    }
    static bool WaitFor(const std::function<bool()>& Pred, int Ms = 3000) {
        return QTest::qWaitFor(Pred, Ms);
    }

    TTestEnv Env;
    TFakeDialogs Dlg;
    TGraphServer Srv;
    std::unique_ptr<TJackClient> Src;
    std::unique_ptr<TJackClient> Dst;
    std::unique_ptr<TJackClient> Marker; // CaughtUp's, made on its first call
    std::unique_ptr<TGraphWindow> W;
};
