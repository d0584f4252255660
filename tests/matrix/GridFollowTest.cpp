// SPDX-License-Identifier: GPL-3.0-or-later
// Clients of random names come and go in a generated graph layout, as the window takes them in
// place: after every step each cell of the grid lies exactly where its label shows, and each
// header is laid out as one built anew from the same layout.

#include "MatrixFixture.h"

#include "headers/HeaderChnLabel.h"
#include "layout/GraphLayout.h"
#include "layout/LayoutReader.h"
#include "layout/LayoutWriter.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

namespace {

// Puts seeded random edits of a port graph through a live matrix rig and checks the rig after
// every edit. TRandomGraph owns the ports of both sides and the one generator that also decides
// about scrolling and zooming, so a seed fixes the whole run. Each step turns the ports into a
// completed layout, replaces only the header groups that differ, then binds the router and after
// it the matrix, which is handed that router. Cells are compared with their labels once pending
// events have run, and the headers with those of a second rig built from the same layout.
class TRandomGraph {
public:
    explicit TRandomGraph(uint32_t Seed) : fRnd(Seed) {}

    TGraphPorts Ports;

    void Arrive() {
        // Without an output side the input side is certain, with one it has a chance of one in
        // three. Every client thus has at least one side, and one arrival in six has both.
        const bool out = Chance(2), in = !out || Chance(3);
        // Both sides carry the same name, since Leave finds a client's other half by name.
        TGraphClient src{Name(1, 40), {}}, dst{src.Name, {}};
        if (out) Fill(src);
        if (in) Fill(dst);
        if (!src.Ports.empty()) Insert(Ports.Sources, src);
        if (!dst.Ports.empty()) Insert(Ports.Destinations, dst);
    }
    // A client leaves both sides; the last one of a side stays (a grid needs both).
    void Leave() {
        auto& side = Chance(2) ? Ports.Sources : Ports.Destinations;
        // Also keeps an empty side away from Pick, where N - 1 would wrap round to the largest
        // size_t.
        if (side.size() < 2) return;
        const QString name = side[Pick(side.size())].Name;
        for (auto* s : {&Ports.Sources, &Ports.Destinations}) {
            // Tested again for each side: a client that is the only one on the other side stays
            // there, though it leaves this one.
            if (s->size() < 2) continue;
            std::erase_if(*s, [&](const TGraphClient& C) { return C.Name == name; });
        }
    }
    bool Chance(int N) { return std::uniform_int_distribution<int>(0, N - 1)(fRnd) == 0; }
    size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(fRnd); }

private:
    QString Name(int Min, int Max) {
        static const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJ0123456789");
        QString s;
        const int n = std::uniform_int_distribution<int>(Min, Max)(fRnd);
        for (int i = 0; i < n; ++i)
            s += chars[static_cast<qsizetype>(Pick(static_cast<size_t>(chars.size())))];
        return s;
    }
    // Numbered runs, left/right pairs and lone ports of random lengths.
    void Fill(TGraphClient& C) {
        const int n = std::uniform_int_distribution<int>(1, 6)(fRnd);
        const int kind = std::uniform_int_distribution<int>(0, 2)(fRnd);
        const QString stem = Name(1, 25);
        QStringList shorts;
        // With n = 3, kind 0 gives stem_1, stem_2, stem_3 and kind 1 gives stem_L0, stem_R0,
        // stem_L1; an odd n leaves the last left port without its partner.
        for (int i = 0; i < n; ++i)
            shorts << (kind == 0   ? stem + QStringLiteral("_%1").arg(i + 1)
                       : kind == 1 ? stem + (i % 2 ? QStringLiteral("_R") : QStringLiteral("_L")) +
                                         QString::number(i / 2)
                                   : Name(1, 30) + QString::number(i));
        shorts.removeDuplicates();
        // The counter runs on over clients and sides, so the two halves of a client get different
        // IDs and the ID of a client that left is not given out again.
        for (const QString& s : shorts)
            C.Ports.push_back({C.Name + QLatin1Char(':') + s, s, fNextId++});
    }
    static void Insert(std::vector<TGraphClient>& Side, TGraphClient C) {
        // A newcomer that draws a name already present replaces the old client, which keeps names
        // unique within a side.
        std::erase_if(Side, [&](const TGraphClient& X) { return X.Name == C.Name; });
        Side.push_back(std::move(C));
        // Sorting by name lets a newcomer land between existing clients, so groups can stay
        // unchanged at both ends of a header.
        std::sort(Side.begin(), Side.end(),
                  [](const TGraphClient& A, const TGraphClient& B) { return A.Name < B.Name; });
    }

    std::mt19937 fRnd;
    int16_t fNextId = 0;
};

const TCaptionWidth Width = [](const QString& C) {
    // An advance of 100.2 becomes 101 + 25 = 126 before the limits apply. The font is read on each
    // call, so the application must exist by then.
    return std::clamp(int(std::ceil(QFontMetricsF(QApplication::font()).horizontalAdvance(C))) + 25,
                      HdrCfg.MinGrpWidth(), THdrCfg::MaxSize);
};

TLayout Completed(const TGraphPorts& Ports) {
    TLayout l = GraphLayout(Ports, nullptr, Width);
    // EXPECT, as a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(CompleteLayoutSide(l.Sources, QStringLiteral("Matrix\\Sources")));
    EXPECT_TRUE(CompleteLayoutSide(l.Destinations, QStringLiteral("Matrix\\Destinations")));
    return l;
}

::testing::AssertionResult Aligned(const TMatrixRig& Rig) {
    return CellsUnderLabels(*Rig.M, Rig.Window);
}

// Every control of two headers at the same logical place and size.
::testing::AssertionResult SameGeometry(const THdrNode* A, const THdrNode* B) {
    // Checked first, because the loop below indexes B's subs by A's count.
    if (A->Subs().size() != B->Subs().size())
        return ::testing::AssertionFailure() << A->Data.Chn.Name.toStdString() << ": " << A->Subs().size()
                                             << " subs, " << B->Subs().size() << " built anew";
    for (size_t i = 0; i < A->Subs().size(); ++i) {
        const THdrControl* a = HdrControlOf(A->Subs()[i]);
        const THdrControl* b = HdrControlOf(B->Subs()[i]);
        if (!a || !b) return ::testing::AssertionFailure() << "no control";
        if (a->X() != b->X() || a->Y() != b->Y() || a->Width() != b->Width() || a->Height() != b->Height())
            return ::testing::AssertionFailure()
                   << A->Subs()[i]->Data.Chn.Name.toStdString() << " at " << a->X() << "," << a->Y() << " "
                   << a->Width() << "x" << a->Height() << ", built anew at " << b->X() << "," << b->Y() << " "
                   << b->Width() << "x" << b->Height();
        // Goes down depth first; the first difference ends the walk and its message is passed up
        // unchanged. The two roots themselves are not compared.
        if (auto r = SameGeometry(A->Subs()[i], B->Subs()[i]); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(GridFollow, CellsStayUnderTheirLabelsWhileRandomClientsComeAndGo) {
    TestApp();
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        TRandomGraph graph(seed);
        for (int i = 0; i < 3; ++i)
            graph.Arrive();
        // Three arrivals may all fall on one side. Once both sides have a client, Leave keeps it
        // that way.
        while (graph.Ports.Sources.empty() || graph.Ports.Destinations.empty())
            graph.Arrive();
        TMatrixRig rig(LayoutText(Completed(graph.Ports)), true, QStringLiteral("48000"), QSize(700, 500));
        rig.Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.Window));
        Opened(rig.HdrH);
        Opened(rig.HdrV);
        rig.M->FollowHeaders();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Aligned(rig));

        for (int step = 0; step < 25; ++step) {
            SCOPED_TRACE(step);
            if (graph.Chance(3))
                graph.Leave();
            else
                graph.Arrive();
            const TLayout layout = Completed(graph.Ports);
            for (TBaseHeader* h : {rig.HdrH, rig.HdrV}) {
                const auto& groups = (h == rig.HdrH ? layout.Sources : layout.Destinations).Groups;
                const auto [pre, suf] = h->UnchangedEnds(groups);
                // Going from 5 groups to 6 with pre = 2 and suf = 3 gives count 0 and made 1, a
                // pure insertion. If both are 0, the header is left alone.
                const size_t count = h->Node()->Subs().size() - pre - suf, made = groups.size() - pre - suf;
                if (count || made) h->ReplaceGroups(pre, count, groups, made);
            }
            uint16_t cfgN = 0, hwN = 0;
            // The first destination may be a new node after the replacement, so the router is
            // bound to it again before the matrix is.
            rig.Rtr->Init(rig.Ifc.get(), rig.Dest().Node()->FirstSub(), cfgN, hwN);
            rig.M->Init(rig.HdrH, rig.HdrV, rig.Rtr.get());
            // Now and then the user scrolls or zooms as well.
            if (graph.Chance(4)) rig.BoxH->horizontalScrollBar()->setValue(int(graph.Pick(400)));
            // The scroll bar clamps the value, so 0 to 399 may be drawn whatever the size of the
            // grid.
            if (graph.Chance(4)) rig.BoxV->verticalScrollBar()->setValue(int(graph.Pick(400)));
            if (graph.Chance(6)) {
                const float z = graph.Chance(2) ? 1.5f : 1.0f;
                rig.HdrH->SetZoom(z);
                rig.HdrV->SetZoom(z);
            }
            QCoreApplication::processEvents();
            ASSERT_TRUE(Aligned(rig));

            // The headers are laid out as if the layout had been opened anew.
            const QByteArray text = LayoutText(layout);
            // This rig is neither scrolled nor zoomed, while the first may stand at 1.5, so the
            // comparison expects positions and sizes that do not depend on the zoom.
            TMatrixRig fresh(text, true, QStringLiteral("48000"), QSize(700, 500));
            Opened(fresh.HdrH);
            Opened(fresh.HdrV);
            ASSERT_TRUE(SameGeometry(rig.HdrH->Node(), fresh.HdrH->Node()));
            ASSERT_TRUE(SameGeometry(rig.HdrV->Node(), fresh.HdrV->Node()));
        }
    }
}
