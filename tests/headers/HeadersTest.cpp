// SPDX-License-Identifier: GPL-3.0-or-later
#include "HdrFixture.h"
#include "layout/GraphLayout.h"
#include "layout/LayoutReader.h"
#include "layout/LayoutWriter.h"
#include "tests/common/OpenedHeader.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

// Three top-level groups: A (2 channels), B (3), C (1).
const QByteArray FlatLayout = "[Matrix\\Sources\\0]\r\nName=A\r\nChns=1-2\r\nChnId=0\r\n"
                              "[Matrix\\Sources\\1]\r\nName=B\r\nChns=3-5\r\nChnId=2\r\n"
                              "[Matrix\\Sources\\2]\r\nName=C\r\nChns=6\r\nChnId=5\r\n";

// Group 0 with sub-groups 0 (sub-groups 0, 1) and 1; group 1 with sub-group 0.
const QByteArray NestedLayout = "[Matrix\\Sources\\0]\r\nChns=1-6\r\nChnId=0\r\n"
                                "[Matrix\\Sources\\0\\0]\r\nChns=1-4\r\n"
                                "[Matrix\\Sources\\0\\0\\0]\r\nChns=1-2\r\n"
                                "[Matrix\\Sources\\0\\0\\1]\r\nChns=3-4\r\n"
                                "[Matrix\\Sources\\0\\1]\r\nChns=5-6\r\n"
                                "[Matrix\\Sources\\1]\r\nChns=7-8\r\nChnId=6\r\n"
                                "[Matrix\\Sources\\1\\0]\r\nChns=7-8\r\n";

// The control's own float geometry, kept apart from QWidget::geometry(), which holds whole pixels.
// Tests compare the two where the widget has to follow the control.
QRectF LogicalRect(const THdrControl& C) {
    return QRectF(C.X(), C.Y(), C.Width(), C.Height());
}

// Lists the expansion of every group below the header, parents before their children and siblings
// in order. Channel labels fail the cast and are passed over; the header itself is not in the
// list.
std::vector<bool> ExpansionOf(const TBaseHeader& H) {
    std::vector<bool> r;
    std::function<void(const THdrNode*)> walk = [&](const THdrNode* n) {
        for (const THdrNode* s : n->Subs())
            if (auto* g = qobject_cast<TSubHeader*>(s->Data.C)) {
                r.push_back(g->Expanded());
                walk(s);
            }
    };
    walk(H.Node());
    return r;
}

} // namespace

TEST(HeaderControls, GeometryOfAnExpandedAndACollapsedGroupOnBothEdges) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), FlatLayout);
    // The same numbers are checked with the axes swapped: channels run along x on the top edge and
    // along y on the left edge.
    for (CLayouter L : {THorizontalLayout::Instance(), TVerticalLayout::Instance()}) {
        const bool top = L == THorizontalLayout::Instance();
        SCOPED_TRACE(top ? "top edge" : "left edge");
        TBaseHeader* h = F.Build(L, *cfg);
        TSubHeader* a = GroupAt(*h, {0});
        // Two channels of 16 make the title 32 long. Across, it takes 20 on the top edge and 52 on
        // the left edge, the same two numbers that a collapsed group measures.
        EXPECT_EQ(LogicalRect(*a->btnName), top ? QRectF(0, 0, 32, 20) : QRectF(0, 0, 52, 32));
        for (int k = 0; k < 2; ++k) {
            const TChnLabel* lb = LabelAt(*h, {0, k});
            // Labels start after the title and a Padding of 4: at 20 + 4 = 24 on the top edge, at
            // 52 + 4 = 56 on the left. Each is 16 along the channels and 26 deep.
            EXPECT_EQ(lb->Geometry(), top ? QRectF(16 * k, 24, 16, 26) : QRectF(56, 16 * k, 26, 16));
            EXPECT_EQ(lb->Turned(), top);
        }
        // The depth is title, Padding and label: 20 + 4 + 26 = 50, or 52 + 4 + 26 = 82.
        EXPECT_EQ(LogicalRect(*a).size(), top ? QSizeF(32, 50) : QSizeF(82, 32));
        EXPECT_EQ(a->geometry(), LogicalRect(*a).toRect());
        // Built siblings touch; the header's depth is its deepest group plus RightBottomOfs.
        EXPECT_FLOAT_EQ(L->GetPos(*GroupAt(*h, {1}), axGroups), 32);
        // Groups of 2, 3 and 1 channels at 16 each: 96 in all, with no gaps before the first
        // arrangement.
        EXPECT_FLOAT_EQ(L->GetSize(*h, axGroups), 32 + 48 + 16);
        EXPECT_FLOAT_EQ(L->GetSize(*h, axSubGroups), (top ? 50 : 82) + 4);

        a->SetExpanded(false);
        // A collapsed group is 52 x 20 on either edge, since its caption is not turned along with
        // the header.
        EXPECT_EQ(LogicalRect(*a).size(), QSizeF(52, 20));
        EXPECT_EQ(a->btnName->geometry().size(), QSize(52, 20));
        EXPECT_FALSE(LabelAt(*h, {0, 0})->Visible());
        EXPECT_FLOAT_EQ(L->GetSize(*h, axSubGroups), (top ? 50 : 82) + 4); // depth stays
    }
}

TEST(HeaderControls, TitleButtonClickCollapsesAndMovesTheFollowingGroups) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), FlatLayout);
    // Group 0 has no entry here and opens by the default rule, so all three groups start expanded.
    auto view = F.Store(QStringLiteral("v.cfg"), "[Matrix\\Sources\\1]\r\nExpanded=1\r\n"
                                                 "[Matrix\\Sources\\2]\r\nExpanded=1\r\n");
    const CLayouter L = THorizontalLayout::Instance();
    TBaseHeader* h = F.Build(L, *cfg);
    int changes = 0;
    // The sender has to be the header, even though the change starts in one of its groups.
    h->SetOnSizeChanged([&](QObject* s) {
        EXPECT_EQ(s, h);
        ++changes;
    });
    F.Load(*h, *view);
    F.BoxOf(*h).resize(400, 80);
    F.BoxOf(*h).show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.BoxOf(*h)));

    TSubHeader *a = GroupAt(*h, {0}), *b = GroupAt(*h, {1}), *c = GroupAt(*h, {2});
    // Start of B, start of C and the header's whole length, all along the groups axis.
    auto positions = [&] {
        return std::vector<float>{L->GetPos(*b, axGroups), L->GetPos(*c, axGroups), L->GetSize(*h, axGroups)};
    };
    // A is 32 long, so B starts at 32 + 4 = 36, C at 36 + 48 + 4 = 88, and the header ends at 88 +
    // 16 = 104.
    const std::vector<float> arranged{36, 88, 104}; // Load arranges with the gap of Padding
    EXPECT_EQ(positions(), arranged);

    // Load may already have called the handler; from here only the clicks count.
    changes = 0;
    QTest::mouseClick(a->btnExp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(a->Expanded());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(LogicalRect(*a).size(), QSizeF(52, 20));
    // A grows from 32 to 52 when collapsed, because two channels are narrower than its caption
    // button. Everything after it moves on by 20.
    EXPECT_EQ(positions(), (std::vector<float>{56, 108, 124}));
    // The widget has moved too, with no event processing in between.
    EXPECT_EQ(b->geometry().x(), 56);

    QTest::mouseClick(a->btnExp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(LogicalRect(*a).size(), QSizeF(32, 50));
    // Opening again has to bring back the very same positions, so repeated toggling cannot make
    // the groups drift.
    EXPECT_EQ(positions(), arranged);
    EXPECT_TRUE(LabelAt(*h, {0, 1})->Visible());

    // Other buttons and presses released outside do not toggle.
    QTest::mouseClick(a->btnExp, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a->Expanded());
}

TEST(HeaderControls, CollapsedSubGroupStaysCollapsedAcrossItsParent) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), NestedLayout);
    // On the left edge a collapsed group is 20 long, shorter than two channels, so collapsing
    // shrinks the header here.
    const CLayouter L = TVerticalLayout::Instance();
    TBaseHeader* h = F.Build(L, *cfg);
    TSubHeader *g = GroupAt(*h, {0}), *s0 = GroupAt(*h, {0, 0});
    int changes = 0;
    h->SetOnSizeChanged([&](QObject*) { ++changes; });
    // Sub-group 0\0 holds four channels (64), 0\1 two (32) and group 1 two (32).
    EXPECT_FLOAT_EQ(L->GetSize(*h, axGroups), 64 + 32 + 32); // as built: siblings touch
    s0->SetExpanded(false);
    // Three levels are resized by this, the sub-group, its parent and the header, but the handler
    // must hear of it just once.
    EXPECT_EQ(changes, 1); // the change travels up once
    // Group 0: collapsed s0, Padding, s1; then Padding and group 1, re-placed on both levels.
    EXPECT_FLOAT_EQ(L->GetSize(*h, axGroups), (20 + 4 + 32) + 4 + 32);
    // Kept to compare with the length after the parent has been closed and opened again.
    const float expandedLen = L->GetSize(*g, axGroups);
    EXPECT_FLOAT_EQ(expandedLen, 20 + 4 + 32); // collapsed s0, Padding, s1 with two channels
    g->SetExpanded(false);
    EXPECT_FLOAT_EQ(L->GetSize(*g, axGroups), 20);
    // isHidden looks at the widget's own flag, so the check does not depend on the window being on
    // screen.
    EXPECT_TRUE(s0->isHidden());
    g->SetExpanded(true);
    // Opening the parent shows its direct sub-groups again but must not open them: s0 comes back
    // as a closed title.
    EXPECT_FALSE(s0->Expanded());
    EXPECT_FALSE(s0->isHidden());
    EXPECT_TRUE(GroupAt(*h, {0, 0, 0})->isHidden()); // deeper ones keep their own visibility
    EXPECT_FLOAT_EQ(L->GetSize(*g, axGroups), expandedLen);
}

TEST(HeaderControls, HeaderItselfIsAlwaysExpandedAndWithoutGroupsStaysPut) {
    THdrFixture F;
    // The section exists but holds no groups, so the header is left with a node that has no
    // children.
    auto cfg = F.Store(QStringLiteral("e.cfg"), "[Matrix\\Sources]\r\nDimension=horizontal\r\n");
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    // Both calls must have no effect on the header: it has no title of its own that could open it
    // again.
    h->SetExpanded(false);
    h->SetCaption(QStringLiteral("x"));
    EXPECT_TRUE(h->Expanded());
    EXPECT_TRUE(h->Node()->GetExpanded());
    EXPECT_TRUE(h->Caption().isEmpty());
    EXPECT_EQ(h->Node()->Data.Chn.ChnId, -1);

    int changes = 0;
    h->SetOnSizeChanged([&](QObject*) { ++changes; });
    // With no groups there is nothing to measure, so UpdateSize has to leave the width at 10 and
    // stay silent.
    h->SetWidth(10);
    h->UpdateSize();
    EXPECT_EQ(changes, 0);
    EXPECT_FLOAT_EQ(h->Width(), 10);
    // Without children the walk over visible nodes starts and ends at the header's own node.
    EXPECT_EQ(h->Node()->FirstVisible(), h->Node());
}

TEST(HeaderControls, NodePositionsAreRelativeToTheHeader) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), NestedLayout);
    for (CLayouter L : {THorizontalLayout::Instance(), TVerticalLayout::Instance()}) {
        TBaseHeader* h = F.Build(L, *cfg);
        auto view = F.Store(QStringLiteral("v.cfg"), "[Matrix\\Sources\\0]\r\nExpanded=0\r\n"
                                                     "[Matrix\\Sources\\1]\r\nExpanded=1\r\n"
                                                     "[Matrix\\Sources\\1\\0]\r\nExpanded=1\r\n");
        F.Load(*h, *view);
        EXPECT_FLOAT_EQ(h->GetNodePos(h->Node(), axGroups), 0);
        // The second channel of sub-group 1\0, three levels down, so that its position is a sum of
        // three offsets.
        const THdrNode* lbNode = NodeAt(*h, {1, 0, 1});
        const THdrControl *g = GroupAt(*h, {1}), *s = GroupAt(*h, {1, 0}), *lb = LabelAt(*h, {1, 0, 1});
        for (TAxis ax : {axGroups, axSubGroups}) {
            // Controls are placed relative to their parent; GetNodePos adds up the chain. On the
            // top edge the group starts at 56, the sub-group at 0 and the label at 16, which gives
            // 72.
            EXPECT_FLOAT_EQ(h->GetNodePos(lbNode, ax),
                            L->GetPos(*g, ax) + L->GetPos(*s, ax) + L->GetPos(*lb, ax));
            EXPECT_FLOAT_EQ(h->GetNodeSize(lbNode, ax), L->GetSize(*lb, ax));
        }
        // The visible sequence: collapsed group 0 as one entry, then group 1's channels.
        std::vector<float> pos;
        // An expanded group is no entry of its own, only its channels are; a collapsed one stands
        // for all its channels.
        for (const THdrNode* n = h->Node()->FirstVisible(); n; n = n->NextVisible())
            pos.push_back(h->GetNodePos(n, axGroups));
        const float collapsed = L == THorizontalLayout::Instance() ? 52 : 20;
        // The top edge gives 0, 56, 72 and the left edge 0, 24, 40.
        EXPECT_EQ(pos, (std::vector<float>{0, collapsed + 4, collapsed + 4 + 16}));
        EXPECT_FLOAT_EQ(h->GetNodeSize(NodeAt(*h, {0}), axGroups), collapsed);
    }
}

TEST(HeaderControls, ViewStateDefaultsToTheFirstBranchAndRoundTrips) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), NestedLayout);
    auto empty = F.Store(QStringLiteral("empty.cfg"), "", false);
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    // Order: 0, 0\0, 0\0\0, 0\0\1, 0\1, 1, 1\0
    F.Load(*h, *empty);
    // With no entries only the first group on each level of the first branch opens: 0, 0\0 and
    // 0\0\0. Sub-group 1\0 comes first in its parent but stays closed, as its parent is not on
    // that branch.
    EXPECT_EQ(ExpansionOf(*h), (std::vector<bool>{true, true, true, false, false, false, false}));

    // One group is changed against the default in each direction, so a load that fell back to the
    // default rule would not match the saved state.
    GroupAt(*h, {0, 0, 0})->SetExpanded(false);
    GroupAt(*h, {1, 0})->SetExpanded(true);
    F.Save(*h, *empty);
    // Every group gets an entry, including those still in their default state and those inside a
    // closed parent.
    for (const char* p : {"0", "0\\0", "0\\0\\0", "0\\0\\1", "0\\1", "1", "1\\0"}) {
        TCfgPathLevel lv(*empty, &F, QStringLiteral("Sources\\") + QLatin1String(p));
        EXPECT_TRUE(empty->EntryExists(QStringLiteral("Expanded"))) << p;
    }
    const std::vector<bool> saved = ExpansionOf(*h);
    TBaseHeader* again = F.Build(THorizontalLayout::Instance(), *cfg);
    F.Load(*again, *empty);
    // A second header with the same layout must take over the state from the file alone.
    EXPECT_EQ(ExpansionOf(*again), saved);

    // Entries for some groups only: the others follow the default rule.
    auto partial = F.Store(QStringLiteral("p.cfg"), "[Matrix\\Sources\\0]\r\nExpanded=0\r\n"
                                                    "[Matrix\\Sources\\1]\r\nExpanded=1\r\n");
    TBaseHeader* third = F.Build(THorizontalLayout::Instance(), *cfg);
    F.Load(*third, *partial);
    // The default rule goes by place in the tree, not by the parent's state: 0\0 and 0\0\0 open
    // although group 0 was closed by its entry, and 1\0 stays closed although group 1 was opened.
    EXPECT_EQ(ExpansionOf(*third), (std::vector<bool>{false, true, true, false, false, true, false}));

    // Without bIgnoreExists, groups whose section is missing keep the state they have.
    TBaseHeader* fourth = F.Build(THorizontalLayout::Instance(), *cfg);
    F.Load(*fourth, *partial, QStringLiteral("Sources"), false);
    // A newly built header has every group expanded. Only group 0 is closed by its entry; the
    // groups without a section keep their built state instead of getting the default.
    EXPECT_EQ(ExpansionOf(*fourth), (std::vector<bool>{false, true, true, true, true, true, true}));
}

TEST(HeaderControls, MouseHandlersReachEveryGroupAndTitleButton) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), NestedLayout);
    auto box = std::make_unique<QScrollArea>();
    // Built by hand instead of through the fixture, because the handlers are to be in place before
    // Init creates the groups and buttons.
    auto* h = new TBaseHeader(box.get(), TVerticalLayout::Instance(), box.get());
    box->setWidget(h);
    std::vector<std::pair<QObject*, QPointF>> downs;
    int ups = 0, moves = 0;
    h->OnMouseDown = [&](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, float x, float y) {
        downs.push_back({s, {x, y}});
    };
    h->OnMouseUp = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, float, float) { ++ups; };
    h->OnMouseMove = [&](QObject*, Qt::KeyboardModifiers, float, float) { ++moves; };
    {
        // The level is needed only while Init reads the groups, hence the block of its own.
        TCfgPathLevel lv(*cfg, &F, QStringLiteral("Sources"));
        h->Init(*cfg);
    }
    box->resize(200, 300);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));

    // The deepest kind of group, so the handlers must have been passed down through all levels.
    TSubHeader* leaf = GroupAt(*h, {0, 0, 1});
    // Over a channel label: the group gets it, in its own coordinates.
    QTest::mousePress(leaf, Qt::LeftButton, {}, QPoint(60, 20));
    // The first of the two releases counted below; the second belongs to the click on the title
    // button.
    QTest::mouseRelease(leaf, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].first, leaf);
    EXPECT_EQ(downs[0].second, QPointF(60, 20));
    // On a title button: the button is the sender, and the click still toggles.
    QTest::mouseClick(leaf->btnExp, Qt::LeftButton, {}, QPoint(10, 5));
    ASSERT_EQ(downs.size(), 2u);
    // Coordinates and sender belong together: a press on the button is reported by the button, not
    // by the group around it.
    EXPECT_EQ(downs[1].first, leaf->btnExp);
    EXPECT_EQ(ups, 2);
    EXPECT_FALSE(leaf->Expanded());
    QTest::mouseMove(GroupAt(*h, {1}), QPoint(70, 30));
    // Only a lower bound, since the number of move events delivered depends on the platform.
    EXPECT_GE(moves, 1);
}

TEST(HeaderControls, TitleFollowsTheVisibleEdgeWhenScrolled) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"),
                       "[Matrix\\Sources\\0]\r\nName=Main\r\nChns=1-40\r\nChnId=0\r\n"
                       "[Matrix\\Sources\\1]\r\nName=Narrow\r\nChns=41\r\nChnId=40\r\nMinGrpWidth=13\r\n"
                       "[Matrix\\Sources\\2]\r\nName=Wider\r\nChns=42\r\nChnId=41\r\nMinGrpWidth=14\r\n");
    // The two one-channel groups differ by one unit in MinGrpWidth, 13 and 14, to hit both sides
    // of the limit for drawing the triangle.
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    F.Load(*h, *view); // group 0 expanded (640 wide), 1 and 2 collapsed
    QScrollArea& box = F.BoxOf(*h);
    // The view must be narrower than the header, or the scroll bar would have no range to move in.
    box.resize(300, 60);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    // Leftmost column of row y darker than the button face, away from the border.
    auto firstDark = [](const QImage& img, int y, int from) {
        // Two columns at each end are left out because the button's border is dark as well. A row
        // with nothing dark gives -1.
        for (int x = std::max(from, 2); x < img.width() - 2; ++x)
            if (qRed(img.pixel(x, y)) < 0xC8) return x;
        return -1;
    };
    TSubHeader* a = GroupAt(*h, {0});
    QImage img = a->btnName->grab().toImage();
    EXPECT_NEAR(firstDark(img, 7, 0), 5, 1);    // the triangle
    // The search starts at 14, past the triangle that begins near 5 and is 8 wide, so it finds the
    // first dark column of the caption.
    EXPECT_NEAR(firstDark(img, 10, 14), 17, 2); // the caption starts 8 + Padding further

    box.horizontalScrollBar()->setValue(100);
    img = a->btnName->grab().toImage();
    // The grab shows the whole button, also what is scrolled out of view, so columns count from
    // the button's start: 5 becomes 105 after scrolling by 100.
    EXPECT_NEAR(firstDark(img, 7, 0), 105, 1);
    EXPECT_NEAR(firstDark(img, 10, 114), 117, 2);

    // A button not wider than left + 8 shows no triangle.
    box.horizontalScrollBar()->setValue(0);
    // The triangle begins at 5 and needs more than 5 + 8 = 13 units: a width of 13 shows none, 14
    // does.
    EXPECT_EQ(firstDark(GroupAt(*h, {1})->btnName->grab().toImage(), 7, 0), -1);
    EXPECT_NEAR(firstDark(GroupAt(*h, {2})->btnName->grab().toImage(), 9, 0), 5, 1);
}

TEST(HeaderControls, LayoutSettingsShapeTheGeometry) {
    THdrFixture F;
    // HdrCfg is global to the program, so its values are put back on the last line. The checks in
    // between are EXPECTs, which go on after a failure; an ASSERT would return early and leave the
    // changed settings to the tests that follow.
    const THdrCfg saved = HdrCfg;
    auto cfg = F.Store(QStringLiteral("l.cfg"),
                       "[Matrix\\Headers]\r\nTopLeftOfs=10\r\nRightBottomOfs=6\r\nPadding=2\r\n"
                       "ChnLbWidth=30\r\nChnLbHeight=20\r\nMinGrpHeight=24\r\n" +
                           FlatLayout);
    // This has to come before Build, which lays out the groups with the values it finds in HdrCfg.
    cfg->ReadProperties(QStringLiteral("Headers"), &HdrCfg);
    const CLayouter L = THorizontalLayout::Instance();
    TBaseHeader* h = F.Build(L, *cfg);
    TSubHeader *a = GroupAt(*h, {0}), *b = GroupAt(*h, {1});
    // TopLeftOfs shifts the group on both axes. Two labels of ChnLbHeight 20 make it 40 wide, as
    // labels are turned on the top edge.
    EXPECT_EQ(LogicalRect(*a), QRectF(10, 10, 40, 56)); // title 24, Padding 2, label 30
    // Relative to the group: one label of 20 along, and title 24 plus Padding 2 down.
    EXPECT_EQ(LabelAt(*h, {0, 1})->Geometry(), QRectF(20, 26, 20, 30));
    EXPECT_FLOAT_EQ(L->GetPos(*b, axGroups), 50); // touching until arranged
    // RightBottomOfs counts only across the groups: 10 + 56 + 6 = 72. The length along the groups
    // ends with the last group.
    EXPECT_FLOAT_EQ(L->GetSize(*h, axSubGroups), 10 + 56 + 6);
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    F.Load(*h, *view);
    EXPECT_FLOAT_EQ(L->GetPos(*b, axGroups), 52);
    EXPECT_EQ(LogicalRect(*b).size(), QSizeF(52, 24));
    // B starts at 52 and is 52 wide when collapsed, then Padding 2 and C with another 52: 158.
    EXPECT_FLOAT_EQ(L->GetSize(*h, axGroups), 52 + 52 + 2 + 52);
    HdrCfg = saved;
}

TEST(HeaderControls, RaisingSizeHandlerLeavesTheHeaderWorking) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"), FlatLayout);
    const CLayouter L = THorizontalLayout::Instance();
    TBaseHeader* h = F.Build(L, *cfg);
    // The same handler first throws and later stays quiet, so one header goes through both cases.
    bool bRaise = true;
    h->SetOnSizeChanged([&](QObject*) {
        if (bRaise) throw Exception(QStringLiteral("handler"));
    });
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    // The path level is compared before and after: a level left open by the exception would make
    // later reads of this store look in the wrong section.
    const int level = view->PathLevel();
    EXPECT_THROW(F.Load(*h, *view), Exception);
    EXPECT_EQ(view->PathLevel(), level);
    // The load still settled, and widgets follow later changes at once.
    EXPECT_FLOAT_EQ(L->GetPos(*GroupAt(*h, {1}), axGroups), 36);
    bRaise = false;
    GroupAt(*h, {0})->SetExpanded(false);
    // A collapsed to 52 plus Padding 4. If the exception had left widget updates held back, the
    // widget would still be at its old place.
    EXPECT_EQ(GroupAt(*h, {1})->geometry().x(), 56);
}

namespace {

// Leftmost (rightmost) column of row y, from x on, darker than a title button's face.
int FirstDark(const QImage& Img, int Y, int From) {
    // Leaves out two columns at each end, where the border is drawn, and gives -1 for a row
    // without dark pixels.
    for (int x = std::max(From, 2); x < Img.width() - 2; ++x)
        if (qRed(Img.pixel(x, Y)) < 0xC8) return x;
    return -1;
}
int LastDark(const QImage& Img, int Y) {
    // The counterpart from the other end, with the same margin of two columns.
    for (int x = Img.width() - 3; x >= 2; --x)
        if (qRed(Img.pixel(x, Y)) < 0xC8) return x;
    return -1;
}

} // namespace

TEST(HeaderControls, TitlesKeepToTheVisiblePartAndArePushedOnByItsEnd) {
    THdrFixture F;
    QByteArray layout = "[Matrix\\Sources\\0]\r\nName=Main\r\nChns=1-40\r\nChnId=0\r\n";
    // Six more groups give the header room to scroll. On the top edge it is 640 + 6 * (4 + 52) =
    // 976 long, so a view of 300 can reach 676; on the left edge 640 + 6 * (4 + 20) = 784 lets a
    // view of 100 reach 684.
    for (int i = 1; i <= 6; ++i)
        layout += "[Matrix\\Sources\\" + QByteArray::number(i) + "]\r\nName=G" + QByteArray::number(i) +
                  "\r\nChns=" + QByteArray::number(40 + i) + "\r\nChnId=" + QByteArray::number(39 + i) +
                  "\r\n";
    auto cfg = F.Store(QStringLiteral("l.cfg"), layout);
    auto view = F.Store(QStringLiteral("v.cfg"), "");

    // Along the top edge: the title runs along with the visible start, and when the group's end
    // comes near, it stays whole against that end.
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    F.Load(*h, *view); // Main expanded (640 wide), the others collapsed
    QScrollArea& hbox = F.BoxOf(*h);
    hbox.resize(300, 60);
    hbox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hbox));
    TSubHeader* a = GroupAt(*h, {0});
    QImage img = a->btnName->grab().toImage();
    // Triangle start and caption end of the title at rest; their distance is the title's drawn
    // length.
    const int tri0 = FirstDark(img, 7, 0), capEnd0 = LastDark(img, 10);
    EXPECT_NEAR(tri0, 5, 1);
    hbox.horizontalScrollBar()->setValue(610); // 30 units of the button still show
    img = a->btnName->grab().toImage();
    // The whole title, moved as one, ends just inside the button's end.
    const int tri = FirstDark(img, 7, 0), capEnd = LastDark(img, 10);
    // An unchanged distance shows that the caption was neither cut nor squeezed and that the
    // triangle moved along with it.
    EXPECT_NEAR(capEnd - tri, capEnd0 - tri0, 1);
    EXPECT_LE(capEnd, 638);
    EXPECT_GE(capEnd, 626);
    hbox.hide();

    // Along the left edge the title row moves down with the visible top.
    TBaseHeader* v = F.Build(TVerticalLayout::Instance(), *cfg);
    F.Load(*v, *view);
    QScrollArea& vbox = F.BoxOf(*v);
    vbox.resize(120, 100);
    vbox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vbox));
    TSubHeader* b = GroupAt(*v, {0});
    img = b->btnName->grab().toImage();
    EXPECT_NEAR(FirstDark(img, 7, 0), 5, 1);
    // Scroll is the position of the view, RowTop where the title row must then begin. At 630 only
    // 10 units of the group are left, so the row of 20 ends at 640 and begins at 620.
    const struct {
        int Scroll;
        int RowTop;
    } cases[] = {{300, 300}, {630, 620}}; // the last: pushed up by the group's end at 640
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scroll);
        vbox.verticalScrollBar()->setValue(c.Scroll);
        // A scroll bar clamps its value to its range, so this makes sure the view really got there
        // before pixels are judged.
        ASSERT_EQ(vbox.verticalScrollBar()->value(), c.Scroll);
        img = b->btnName->grab().toImage();
        EXPECT_EQ(FirstDark(img, 7, 0), -1); // nothing left at the top, out of view
        EXPECT_NEAR(FirstDark(img, c.RowTop + 7, 0), 5, 1);
        EXPECT_GT(FirstDark(img, c.RowTop + 10, 14), 0); // the caption beside it
    }
}

TEST(HeaderControls, CaptionsDrawSmallerBeforeTheyAreCut) {
    THdrFixture F;
    auto cfg =
        F.Store(QStringLiteral("l.cfg"),
                "[Matrix\\Sources\\0]\r\nName=Out\r\nChns=11-14\r\nChnId=0\r\n"
                "[Matrix\\Sources\\0\\0]\r\nChns=11-12\r\n[Matrix\\Sources\\0\\1]\r\nChns=13-14\r\n"
                "[Matrix\\Sources\\1]\r\nName=Phones 1\r\nChns=15-16\r\nChnId=4\r\n"
                "[Matrix\\Sources\\2]\r\nName=Monitor Return Left And Right\r\nChns=17-18\r\nChnId=6\r\n");
    TBaseHeader* h = F.Build(THorizontalLayout::Instance(), *cfg);
    auto view = F.Store(QStringLiteral("v.cfg"), "");
    F.Load(*h, *view); // the pair 11-12 expanded (32 wide), Phones 1 and Monitor collapsed (52)
    F.BoxOf(*h).resize(400, 80);
    F.BoxOf(*h).show();
    // QFontInfo gives the size really used; QFont::pixelSize() would be -1 for a font set in
    // points.
    const int normal = QFontInfo(GroupAt(*h, {0})->btnName->font()).pixelSize();

    // One expanded sub-group, limited by its channels to 32, and one collapsed group, limited to
    // 52.
    for (const auto& path : {std::initializer_list<int>{0, 0}, {1}}) {
        const TSubHeader* g = GroupAt(*h, path);
        const TFittedText t = g->ShownCaption();
        // The text must be whole; only the font may give way, and not below the smallest size.
        EXPECT_EQ(t.Text, g->Caption());
        EXPECT_LT(t.Font.pixelSize(), normal) << g->Caption().toStdString();
        EXPECT_GE(t.Font.pixelSize(), MinCaptionPixelSize);
    }
    // Too long even at the smallest size: cut, visibly shorter, and whole in the hover text.
    const TSubHeader* m = GroupAt(*h, {2});
    const TFittedText t = m->ShownCaption();
    EXPECT_TRUE(t.Text.endsWith(QChar(0x2026))) << t.Text.toStdString();
    // Without the ellipsis at its end, the shown text must be a plain beginning of the caption.
    EXPECT_TRUE(m->Caption().startsWith(t.Text.chopped(1)));
    EXPECT_TRUE(m->ToolTipText().startsWith(m->Caption()));
}

TEST(HeaderControls, EveryPortOfAGeneratedLayoutReadsInFullOnBothEdges) {
    THdrFixture F;
    // Makes a client whose full port names are "client:short" and whose ids run on from Id. The
    // start ids below follow the number of ports before them, 0, 8, 9 and 12, so no id occurs
    // twice.
    const auto ports = [](const QString& Client, const QStringList& Shorts, int Id) {
        TGraphClient c{Client, {}};
        for (const QString& s : Shorts)
            c.Ports.push_back({Client + QLatin1Char(':') + s, s, static_cast<int16_t>(Id++)});
        return c;
    };
    QStringList capture;
    for (int i = 1; i <= 8; ++i)
        capture << QStringLiteral("capture_%1").arg(i);
    // A bank, a client of one port, a pair beside a lone port, a long name, a short client name.
    const TGraphPorts graph{
        {ports(QStringLiteral("system"), capture, 0),
         ports(QStringLiteral("metro"), {QStringLiteral("120_bpm")}, 8),
         ports(QStringLiteral("jack_simple_client"),
               {QStringLiteral("out_L"), QStringLiteral("out_R"), QStringLiteral("aux")}, 9),
         ports(QStringLiteral("x"), {QStringLiteral("a_rather_long_port_name_indeed")}, 12)},
        {}};
    // Collapsed widths as the program measures them.
    const TCaptionWidth width = [](const QString& C) {
        return std::clamp(int(std::ceil(QFontMetricsF(QApplication::font()).horizontalAdvance(C))) + 25,
                          HdrCfg.MinGrpWidth(), THdrCfg::MaxSize);
    };
    // The generated layout goes through its text form and back, so the test covers writing and
    // reading it as well.
    auto cfg = F.Store(QStringLiteral("graph.wcf"), LayoutText(GraphLayout(graph, nullptr, width)));

    for (CLayouter L : {THorizontalLayout::Instance(), TVerticalLayout::Instance()}) {
        SCOPED_TRACE(L == THorizontalLayout::Instance() ? "top edge" : "left edge");
        TBaseHeader* h = F.Build(L, *cfg);
        // The label size of 11 pixels on the header's own font family, for measuring names
        // independently of the labels.
        QFont labelFont = h->font();
        labelFont.setPixelSize(11);
        // Collects where the labels end on the side facing the grid; a set, so equal ends fall
        // together into one value.
        std::set<float> bands;
        int ports = 0;
        // Walks all groups. An ASSERT in here leaves only the current call of the walk, not the
        // test.
        std::function<void(const THdrNode*)> check = [&](const THdrNode* n) {
            for (const THdrNode* s : n->Subs()) {
                auto* g = qobject_cast<TSubHeader*>(s->Data.C);
                if (!g) continue;
                const std::string cap = g->Caption().toStdString();
                if (g->CaptionOnLabel()) {
                    ++ports;
                    // A group whose caption is on its label stands for exactly one port, so it has
                    // a single child, the label.
                    ASSERT_EQ(s->Subs().size(), 1u) << cap;
                    const auto* lb = qobject_cast<TChnLabel*>(s->FirstSub()->Data.C);
                    ASSERT_TRUE(lb);
                    EXPECT_EQ(lb->Text(), g->Caption());
                    // The label's box (3 units kept free) holds the whole name at the label size.
                    EXPECT_LE(QFontMetricsF(labelFont).horizontalAdvance(lb->Text()) + 3, lb->Width()) << cap;
                    // Every name ends at the grid, however deep its group.
                    const QWidget* w = g;
                    // Labels give their box in the group's coordinates; mapping to the header
                    // makes groups of different depth comparable.
                    const QPoint at = w->mapTo(h, QPoint(0, 0));
                    const QRect box = lb->ScreenBox().translated(at);
                    bands.insert(L == THorizontalLayout::Instance() ? float(box.bottom())
                                                                    : float(box.right()));
                    // The window is not shown in this test, so visibility is asked relative to the
                    // header.
                    EXPECT_FALSE(g->btnName->isVisibleTo(h)) << cap; // no title row beside the name
                    g->SetExpanded(false);                           // nothing could open it again
                    EXPECT_TRUE(g->Expanded()) << cap;
                } else if (s->Data.Chn.NumChn == 1) {
                    // A client of one port keeps to its port's column; the hover text has its name.
                    EXPECT_TRUE(g->ToolTipText().startsWith(g->Caption())) << cap;
                    if (L == THorizontalLayout::Instance()) {
                        // Checked on the top edge only, where the width is the extent along the
                        // channels; a wider group would push its neighbours off their columns.
                        EXPECT_EQ(g->width(), qobject_cast<QWidget*>(s->FirstSub()->Data.C)->width()) << cap;
                    }
                } else {
                    // Clients, pairs and banks: the caption in full, at the full size, on its button.
                    const TFittedText t = g->ShownCaption();
                    EXPECT_EQ(t.Text, g->Caption());
                    // Unlike the narrow groups of the test before, these must not need a smaller
                    // font, as the layout was generated with their measured widths.
                    EXPECT_EQ(t.Font.pixelSize(), g->btnName->font().pixelSize()) << cap;
                    EXPECT_GE(g->btnName->width(), QFontMetricsF(t.Font).horizontalAdvance(t.Text)) << cap;
                }
                check(s);
            }
        };
        check(h->Node());
        // One for each port in the graph: 8 + 1 + 3 + 1. A smaller count would mean that some
        // names were never checked.
        EXPECT_EQ(ports, 13);
        EXPECT_EQ(bands.size(), 1u) << *bands.begin() << " .. " << *bands.rbegin(); // one edge
    }
}

TEST(HeaderControls, ForAPictureCollapsedCaptionsOfTheLeftEdgeRunOnIntoTheFreeRoom) {
    THdrFixture F;
    auto cfg = F.Store(QStringLiteral("l.cfg"),
                       "[Matrix\\Sources\\0]\r\nName=Wide\r\nChns=1-4\r\nChnId=0\r\n"
                       "[Matrix\\Sources\\0\\0]\r\nChns=1-4\r\n[Matrix\\Sources\\0\\0\\0]\r\nChns=1-4\r\n"
                       "[Matrix\\Sources\\1]\r\nName=Monitor Return Left And Right\r\nChns=5-6\r\nChnId=4\r\n"
                       "[Matrix\\Sources\\2]\r\nName=Phones 1\r\nChns=7-8\r\nChnId=6\r\n");
    for (CLayouter L : {TVerticalLayout::Instance(), THorizontalLayout::Instance()}) {
        // Group 0 is three levels deep, so the header is deeper than a collapsed top-level group;
        // that difference is the free room for captions.
        TBaseHeader* h = F.Build(L, *cfg);
        auto view =
            F.Store(QStringLiteral("v.cfg"), "[Sources\\0]\r\nExpanded=1\r\n[Sources\\0\\0]\r\nExpanded=1\r\n"
                                             "[Sources\\0\\0\\0]\r\nExpanded=1\r\n");
        F.Load(*h, *view);
        // The second pass doubles all sizes; limits and restored geometry have to hold there too.
        for (float z : {1.0f, 2.0f}) {
            h->SetZoom(z);
            TSubHeader* m = GroupAt(*h, {1});
            TSubHeader* p = GroupAt(*h, {2});
            ASSERT_FALSE(m->Expanded());
            // Taken after zooming, since the geometry has to return to exactly these values when
            // the captions stop running on.
            const QRect before = m->geometry(), btn = m->btnName->geometry();
            // Without a cut caption at the start, the check for the whole text below would prove
            // nothing.
            ASSERT_NE(m->ShownCaption().Text, m->Caption()); // cut in the window
            h->RunOnCaptions(true);
            if (L == TVerticalLayout::Instance()) {
                // Whole (smaller where even the room is short), at the button's own size where the
                // room suffices, and still inside the header's last offset.
                EXPECT_EQ(m->ShownCaption().Text, m->Caption()) << z;
                EXPECT_EQ(p->ShownCaption().Text, p->Caption()) << z;
                // The short caption fits the free room at full size, so its font must not be
                // reduced.
                EXPECT_EQ(p->ShownCaption().Font, p->btnName->font()) << z;
                // The last offset grows with the zoom, and the caption must end before it.
                EXPECT_LE(m->geometry().right(), h->width() - HdrCfg.RightBottomOfs() * z) << z;
                // Only the depth may grow: position and extent along the channels stay, or the
                // group would cover its neighbours.
                EXPECT_EQ(m->geometry().top(), before.top());
                EXPECT_EQ(m->geometry().height(), before.height());
            } else {
                EXPECT_EQ(m->geometry(), before); // along the top edge its neighbour is in the way
            }
            h->RunOnCaptions(false);
            EXPECT_EQ(m->geometry(), before);
            EXPECT_EQ(m->btnName->geometry(), btn);
        }
    }
}

namespace {

// "caption:intnr:chnid:usrnr@pos" down the tree, positions along the groups axis.
QString TreeOf(const TBaseHeader& H, const THdrNode* N) {
    QStringList parts;
    for (const THdrNode* s : N->Subs()) {
        const auto* c = dynamic_cast<const THdrControl*>(s->Data.C);
        QString p = QStringLiteral("%1:%2:%3:%4@%5")
                        .arg(s->Data.Chn.Name)
                        .arg(s->Data.Chn.IntNr)
                        .arg(s->Data.Chn.ChnId)
                        .arg(s->Data.Chn.UsrNr)
                        .arg(c ? H.L->GetPosAxGroups(*c) : -1);
        if (s->HasSubs()) p += QLatin1Char('[') + TreeOf(H, s) + QLatin1Char(']');
        parts << p;
    }
    return parts.join(QLatin1Char(','));
}

// Reads the Sources side of a layout text without building a header. The fixture and its store end
// with the call, so the result is handed back by value.
TLayoutSide Side(const QByteArray& Text) {
    THdrFixture f;
    auto cfg = f.Store(QStringLiteral("s.cfg"), Text);
    TCfgPathLevel level(*cfg, &f, QStringLiteral("Sources"));
    return ReadLayoutSide(*cfg);
}

} // namespace

// A client arriving or leaving: the header puts its groups in place of the old ones and leaves
// every other group's widgets alone, yet ends up as a header built anew from the new layout.

TEST(Headers, ReplacedGroupsLeaveTheHeaderAsIfBuiltAnew) {
    // Between the two layouts A stays, B gives way to N and M, and C moves from index 2 to 3 with
    // the same channel ids and sub-groups.
    const QByteArray before = "[Matrix\\Sources\\0]\r\nName=A\r\nChns=1-2\r\nChnId=0\r\n"
                              "[Matrix\\Sources\\1]\r\nName=B\r\nChns=1-3\r\nChnId=2\r\n"
                              "[Matrix\\Sources\\2]\r\nName=C\r\nChns=1-4\r\nChnId=5\r\n"
                              "[Matrix\\Sources\\2\\0]\r\nName=C1\r\nChns=1-2\r\n"
                              "[Matrix\\Sources\\2\\1]\r\nName=C2\r\nChns=3-4\r\n";
    const QByteArray after = "[Matrix\\Sources\\0]\r\nName=A\r\nChns=1-2\r\nChnId=0\r\n"
                             "[Matrix\\Sources\\1]\r\nName=N\r\nChns=1-5\r\nChnId=20\r\n"
                             "[Matrix\\Sources\\2]\r\nName=M\r\nChns=1\r\nChnId=30\r\n"
                             "[Matrix\\Sources\\3]\r\nName=C\r\nChns=1-4\r\nChnId=5\r\n"
                             "[Matrix\\Sources\\3\\0]\r\nName=C1\r\nChns=1-2\r\n"
                             "[Matrix\\Sources\\3\\1]\r\nName=C2\r\nChns=3-4\r\n";
    for (const CLayouter l : {THorizontalLayout::Instance(), TVerticalLayout::Instance()}) {
        THdrFixture f;
        auto cfgOld = f.Store(QStringLiteral("old.cfg"), before);
        auto cfgNew = f.Store(QStringLiteral("new.cfg"), after);
        TBaseHeader* hdr = Opened(f.Build(l, *cfgOld));
        TBaseHeader* fresh = Opened(f.Build(l, *cfgNew));
        // Shown, so that isVisible below tells something about the replaced and the new groups.
        f.BoxOf(*hdr).show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.BoxOf(*hdr)));
        TSubHeader* a = GroupAt(*hdr, {0});
        TSubHeader* b = GroupAt(*hdr, {1});
        TSubHeader* c = GroupAt(*hdr, {2});
        const TLayoutSide side = Side(after);
        // C matches its new entry although its index changed from 2 to 3, while B does not match
        // N. This comparison tells which groups can keep their widgets.
        ASSERT_TRUE(TBaseHeader::GroupShows(NodeAt(*hdr, {2}), side.Groups[3]));
        ASSERT_FALSE(TBaseHeader::GroupShows(NodeAt(*hdr, {1}), side.Groups[1]));

        // From index 1 on, one old group goes and two new ones come, taken from the same index of
        // the new list: N and M.
        auto gone = hdr->ReplaceGroups(1, 1, side.Groups, 2);
        ASSERT_EQ(gone.size(), 1u);
        // The removed group is handed back instead of deleted, so b is still valid for the next
        // check.
        EXPECT_EQ(gone[0].get(), b);
        EXPECT_FALSE(b->isVisible());
        // Same pointers, not just equal contents: the widgets of A and C must have survived the
        // change.
        EXPECT_EQ(GroupAt(*hdr, {0}), a);
        EXPECT_EQ(GroupAt(*hdr, {3}), c);
        EXPECT_TRUE(GroupAt(*hdr, {1})->isVisible());
        EXPECT_EQ(TreeOf(*hdr, hdr->Node()), TreeOf(*fresh, fresh->Node()));
        EXPECT_EQ(hdr->size(), fresh->size());
        // C has to stand where a new header would put it, behind N and M.
        EXPECT_EQ(c->geometry(), GroupAt(*fresh, {3})->geometry());

        // And back: the two go, B returns; C keeps its widget and moves back.
        const TLayoutSide back = Side(before);
        // The assignment lets go of the old group B held in gone, so b is not used from here on.
        gone = hdr->ReplaceGroups(1, 2, back.Groups, 1);
        EXPECT_EQ(gone.size(), 2u);
        EXPECT_EQ(GroupAt(*hdr, {2}), c);
        THdrFixture g;
        auto cfgAgain = g.Store(QStringLiteral("again.cfg"), before);
        TBaseHeader* again = Opened(g.Build(l, *cfgAgain));
        // The reference is built from the first layout again, so leftovers of N and M in
        // numbering, places or size would show.
        EXPECT_EQ(TreeOf(*hdr, hdr->Node()), TreeOf(*again, again->Node()));
        EXPECT_EQ(hdr->size(), again->size());
    }
}
