// SPDX-License-Identifier: GPL-3.0-or-later
// The grid under its labels: whatever changes the headers, every column lies under its label and
// every row beside its own, in the window as a user sees it, and a click where two labels cross
// connects exactly those two ports.

#include "GraphFixture.h"

#include "app/PortTypeSwitch.h"
#include "app/SearchBox.h"
#include "app/StatusLine.h"
#include "app/ViewAids.h"
#include "export/PictureExport.h"
#include "headers/HeaderAccessible.h"
#include "headers/HeaderChnLabel.h"
#include "tests/common/ViewTestUtil.h"

#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace {

const QString LongClient = QStringLiteral("a_client_with_a_really_long_name_indeed");
const QString LongIn = LongClient + QStringLiteral(":an_input_port_with_a_long_name");
const QString LongOut = LongClient + QStringLiteral(":out_very_long_port_name_for_testing");

} // namespace

class GridTest : public GraphTest {
protected:
    QRect LabelInWindow(const THdrNode* N) const { return LabelIn(*W, N); }
    ::testing::AssertionResult Aligned() const { return CellsUnderLabels(M(), *W); }
    // A user's click where the labels of two ports cross.
    void ClickAt(const QString& SrcPort, const QString& DstPort) {
        const int row = Index(M().DimRD(), DestNode(DstPort)), col = Index(M().DimRS(), SrcNode(SrcPort));
        ASSERT_GE(row, 0);
        ASSERT_GE(col, 0);
        const auto label = [&](TDimension D, int I) {
            return LabelInWindow(M().Nodes(D).L[static_cast<size_t>(I)]->Node);
        };
        const QRect h = label(dimH, M().DimRD() == dimH ? row : col);
        const QRect v = label(dimV, M().DimRD() == dimV ? row : col);
        const QPoint at = M().mapFrom(W.get(), QPoint(h.center().x(), v.center().y()));
        QTest::mouseMove(&M(), at);
        M().TrackMouse(Qt::NoModifier, float(at.x()), float(at.y()));
        QTest::mousePress(&M(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&M(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The distance from one port's row or column to the next inside the group of Port.
    float Pitch(TDimension D, const QString& Port) const {
        const THdrNode* n = M().DimRD() == D ? DestNode(Port) : SrcNode(Port);
        const int i = Index(D, n);
        const auto& l = M().Nodes(D).L;
        return i >= 0 && size_t(i) + 1 < l.size() ? l[size_t(i) + 1]->Pos - l[size_t(i)]->Pos : -1;
    }
};

TEST_F(GridTest, CellsStayUnderTheirLabelsWhateverChangesTheHeaders) {
    const TJackClient midi(Srv.Name(), QStringLiteral("seq"), {}, {}, false, {QStringLiteral("midi_out")},
                           {QStringLiteral("midi_in")});
    Start();
    W->resize(900, 600);
    ASSERT_TRUE(Aligned());
    const float pitchV = Pitch(M().DimRD(), In(1)), pitchH = Pitch(M().DimRS(), Out(1));

    // A client whose names widen the left header and deepen the top one comes and goes.
    auto late = std::make_unique<TJackClient>(
        Srv.Name(), LongClient, QStringList{LongOut.section(QLatin1Char(':'), 1), QStringLiteral("out_R")},
        QStringList{LongIn.section(QLatin1Char(':'), 1), QStringLiteral("in_R")});
    ASSERT_TRUE(WaitFor([&] { return DestNode(LongIn) && SrcNode(LongOut); }));
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "after a client arrived";
    // Its cells have the pitch of the clients there from the start.
    EXPECT_EQ(Pitch(M().DimRD(), LongIn), pitchV);
    EXPECT_EQ(Pitch(M().DimRS(), LongClient + QStringLiteral(":out_R")), pitchH);
    // A click under and beside the labels connects those ports and no others.
    ClickAt(Out(2), LongIn);
    EXPECT_TRUE(Fed(LongIn, {Out(2)}));
    ClickAt(LongOut, In(3));
    EXPECT_TRUE(Fed(In(3), {LongOut}));
    EXPECT_TRUE(Fed(In(2), {}));

    late.reset();
    ASSERT_TRUE(WaitFor([&] { return !Group(DestHdr(), LongClient); }));
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "after it left";
    ClickAt(Out(4), In(4));
    EXPECT_TRUE(Fed(In(4), {Out(4)}));

    // Zoom, collapse, expand, scroll and the swap of the edges.
    W->ViewAids().SetZoom(150);
    EXPECT_TRUE(Aligned()) << "zoomed";
    Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(false);
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "collapsed";
    Group(SrcHdr(), QStringLiteral("src"))->SetExpanded(true);
    W->resize(300, 250);
    W->ScrollBoxH()->horizontalScrollBar()->setValue(W->ScrollBoxH()->horizontalScrollBar()->maximum());
    W->ScrollBoxV()->verticalScrollBar()->setValue(W->ScrollBoxV()->verticalScrollBar()->maximum());
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "scrolled";
    W->resize(900, 600);
    W->actSwap->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "swapped";

    // The MIDI ports and back.
    W->PortTypeSwitch()->actMidi->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "MIDI";
    W->PortTypeSwitch()->actAudio->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(Aligned()) << "audio again";
}

TEST_F(GridTest, CellsStayUnderTheirLabelsWhenTheServerReturns) {
    Start();
    W->resize(900, 600);
    W->ScrollBoxH()->horizontalScrollBar()->setValue(30);
    Src.reset();
    Dst.reset();
    Srv.Stop();
    ASSERT_TRUE(WaitFor([&] { return !W->RoutingInterface()->bActive(); }, 3000));
    Srv.Start(48000);
    Src = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("src"),
                                        Numbered(QStringLiteral("out_"), 4), QStringList());
    Dst = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("dst"), QStringList(),
                                        Numbered(QStringLiteral("in_"), 4));
    ASSERT_TRUE(WaitFor(
        [&] { return W->RoutingInterface()->bActive() && DestNode(In(4)) && SrcNode(Out(4)); }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(Aligned());
    ClickAt(Out(3), In(1));
    EXPECT_TRUE(Fed(In(1), {Out(3)}));
}

// Find takes a port by its full name, by its name alone and by a part of either; the port's
// label and its row or column are marked, and the view goes there.
TEST_F(GridTest, FindFindsPortsAndMarksTheirRowOrColumn) {
    const TJackClient surround(Srv.Name(), QStringLiteral("surround51"),
                               {QStringLiteral("FL"), QStringLiteral("FR"), QStringLiteral("FC"),
                                QStringLiteral("LFE"), QStringLiteral("RL"), QStringLiteral("RR")},
                               {});
    Start();
    W->resize(900, 500);
    // The field opens beside the grid's last column, not at the window's far edge.
    W->ViewAids().actFind->trigger();
    const auto& cols = M().Nodes(dimH).L;
    const int gridEnd = M().mapTo(W.get(), QPoint(int(cols.back()->Pos + cols.back()->Size), 0)).x();
    const QRect field(W->ViewAids().SearchField()->mapTo(W.get(), QPoint(0, 0)),
                      W->ViewAids().SearchField()->size());
    EXPECT_GE(field.left(), gridEnd);
    EXPECT_LE(field.left(), gridEnd + 20);
    W->resize(400, 300);
    struct TCase {
        const char* Text;
        const char* Port;
    } cases[] = {{"surround51:LFE", "surround51:LFE"},
                 {"FC", "surround51:FC"},
                 {"dst:in_3", "dst:in_3"},
                 {"in_4", "dst:in_4"},
                 {"round51:RR", "surround51:RR"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString port = QString::fromLatin1(c.Port);
        W->ViewAids().FindText(QString::fromLatin1(c.Text));
        const THdrNode* n = port.startsWith(QLatin1String("dst")) ? DestNode(port) : SrcNode(port);
        ASSERT_TRUE(n);
        EXPECT_EQ(W->ViewAids().FoundNode(), n);
        // The label carries the mark and the grid tints the port's whole row or column.
        EXPECT_TRUE(NodeMarks(n) & hmFound);
        const QRectF stripe = M().FoundStripe();
        EXPECT_FALSE(stripe.isEmpty());
        const QRect label = LabelInWindow(n->FirstSub());
        const QPoint m = M().mapTo(W.get(), QPoint(0, 0));
        const bool column = n->Root() == W->HeaderH()->Node();
        if (column)
            EXPECT_NEAR(stripe.center().x() + m.x(), label.center().x(), 1.6);
        else
            EXPECT_NEAR(stripe.center().y() + m.y(), label.center().y(), 1.6);
        // In view.
        const QRect shown = QRect(m, M().size());
        EXPECT_TRUE(column ? label.center().x() >= shown.left() && label.center().x() <= shown.right()
                           : label.center().y() >= shown.top() && label.center().y() <= shown.bottom());
    }
}

// The real program on an X server of its own: a client with long names arrives while its window
// is open, and a click where two labels cross connects exactly those two ports.
TEST_F(GridTest, TheRealProgramConnectsThePortsWhoseLabelsCrossAfterAClientArrived) {
    const TRealProgram prog(QStringLiteral(TARVO_PROGRAM), Env.StartDir(),
                            {QStringLiteral("1: Tarvo"), Srv.DeviceParam()});
    const QPoint at = prog.WindowPos();
    const TJackClient late(Srv.Name(), LongClient, {LongOut.section(QLatin1Char(':'), 1)},
                           {LongIn.section(QLatin1Char(':'), 1), QStringLiteral("in_R")});
    QTest::qWait(600); // the program takes the client in within 150 ms of its arrival
    // The same window in this process, opened with the client there, tells where the labels are.
    Start();
    const auto crossing = [&](const QString& SrcPort, const QString& DstPort) {
        const THdrNode* s = SrcNode(SrcPort)->FirstSub();
        const THdrNode* d = DestNode(DstPort)->FirstSub();
        const bool srcAcross = s->Root() == W->HeaderH()->Node();
        const QRect h = LabelInWindow(srcAcross ? s : d), v = LabelInWindow(srcAcross ? d : s);
        return QPoint(h.center().x(), v.center().y()) + at;
    };
    const QPoint a = crossing(Out(2), LongIn), b = crossing(LongOut, In(3));
    Close();
    ASSERT_TRUE(prog.Click(a));
    ASSERT_TRUE(prog.Click(b));

    QHash<QString, QStringList> graph;
    EXPECT_TRUE(WaitFor(
        [&] {
            graph = ListConnections(Srv.Name());
            return !graph.value(LongIn).isEmpty() && !graph.value(In(3)).isEmpty();
        },
        3000));
    EXPECT_EQ(graph.value(LongIn), QStringList{Out(2)});
    EXPECT_EQ(graph.value(In(3)), QStringList{LongOut});
    int connected = 0;
    for (const QStringList& l : graph)
        connected += int(l.size());
    EXPECT_EQ(connected, 4); // each connection is listed at both its ends
}

// The status line, the hover texts and the screen reader name a graph's ports as the graph does.
TEST_F(GridTest, ReadOutsNamePortsAsTheGraphDoes) {
    Start();
    const QString text =
        TStatusLine::RouteText(&R(), DestNode(In(1))->FirstSub(), SrcNode(Out(2))->FirstSub());
    EXPECT_EQ(text, QStringLiteral("Source src:out_2 >> Destination dst:in_1"));
    EXPECT_EQ(THeaderAccess::NodeTitle(DestNode(In(1))->FirstSub()), In(1));
}

// A picture of the graph shows the whole grid: the outline of the last row and column and the
// group buttons to their ends, with the edges either way.
TEST_F(GridTest, APictureShowsTheWholeGridToItsOuterBorder) {
    const TJackClient metro(Srv.Name(), QStringLiteral("metro1"), {QStringLiteral("120_bpm")}, {});
    Start();
    W->resize(776, 452);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as generated");
        if (swapped) W->actSwap->trigger();
        const QString png = Env.UserFile(QStringLiteral("grid%1.png").arg(int(swapped)));
        Dlg.Answers << png;
        W->actExportPicture->trigger();
        QImage img(png);
        ASSERT_FALSE(img.isNull());
        // The far outline of the last column and of the last row, along their whole cells.
        const QPoint grid(TPictureExport::Margin + W->HeaderV()->width(),
                          TPictureExport::Margin + W->HeaderH()->height());
        const auto& cols = M().Nodes(dimH).L;
        const auto& rows = M().Nodes(dimV).L;
        const auto dark = [&](int X, int Y) { return qGray(img.pixel(X, Y)) < 200; };
        const int right = grid.x() + int(std::floor(cols.back()->Pos + cols.back()->Size));
        const int bottom = grid.y() + int(std::floor(rows.back()->Pos + rows.back()->Size));
        for (const auto& r : rows) {
            const int y = grid.y() + int(r->Pos + r->Size / 2);
            EXPECT_TRUE(dark(right, y) || dark(right + 1, y))
                << "row " << r->Idx << " at " << right << "," << y;
        }
        for (const auto& c : cols) {
            const int x = grid.x() + int(c->Pos + c->Size / 2);
            EXPECT_TRUE(dark(x, bottom) || dark(x, bottom + 1)) << "column " << c->Idx;
        }
        // White margin all round, nothing cut at the picture's edges.
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixel(x, img.height() - 1), qRgb(255, 255, 255)) << x;
        for (int y = 0; y < img.height(); ++y)
            ASSERT_EQ(img.pixel(img.width() - 1, y), qRgb(255, 255, 255)) << y;
    }
}
