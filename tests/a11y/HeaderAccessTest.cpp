// SPDX-License-Identifier: GPL-3.0-or-later
// The headers as a reader gets them: title buttons with their whole caption, range and state,
// collapse and expand as actions; channel labels as header cells.
#include "A11yTestUtil.h"
#include "headers/HeaderAccessible.h"
#include "tests/matrix/MatrixFixture.h"

#include <QTest>

namespace {

// Sources: a group whose caption does not fit its collapsed button, with two sub-groups; a
// plain group. Destinations: Phones 1-4.
const QByteArray Layout = R"(
[Matrix\Sources\0]
Name=Analog inputs of the front panel
Chns=1-8
ChnId=0
[Matrix\Sources\0\0]
Name=Mic
Chns=1-2
[Matrix\Sources\0\1]
Chns=3-8
[Matrix\Sources\1]
Name=ADAT
Chns=1-8
ChnId=8
[Matrix\Destinations\0]
Name=Phones
Chns=1-4
ChnId=0
)";

QString Name(const QAccessibleInterface* I) {
    return I ? I->text(QAccessible::Name) : QString();
}

class HeaderAccessTest : public ::testing::Test {
protected:
    TSubHeader* Group(const THdrNode* N) const { return qobject_cast<TSubHeader*>(N->Data.C); }
    QAccessibleInterface* Button(const THdrNode* N) const {
        return QAccessible::queryAccessibleInterface(Group(N)->btnExp);
    }

    TMatrixRig rig{Layout};
};

} // namespace

TEST_F(HeaderAccessTest, TitleButtonsTellTheWholeCaptionTheRangeAndWhetherTheGroupIsOpen) {
    THdrNode* analog = rig.S({0});
    rig.Expand(analog, false); // 52 units wide: the caption shows cut
    QAccessibleInterface* b = Button(analog);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->role(), QAccessible::Button);
    EXPECT_EQ(Name(b), QStringLiteral("Analog inputs of the front panel"));
    EXPECT_EQ(b->text(QAccessible::Description), QStringLiteral("Channels 1-8"));
    EXPECT_TRUE(b->state().expandable);
    EXPECT_TRUE(b->state().collapsed);
    EXPECT_FALSE(b->state().expanded);
    // A group without a name is called by its range; a single channel's range is one number.
    EXPECT_EQ(Name(Button(rig.S({0, 1}))), QStringLiteral("3-8"));
    TChnInfo one;
    one.UsrNr = 5;
    one.NumChn = 1;
    EXPECT_EQ(THeaderAccess::ChannelRange(one), QStringLiteral("Channel 5"));

    // The group lists its button, then its sub-groups or channels.
    QAccessibleInterface* g = QAccessible::queryAccessibleInterface(Group(analog));
    EXPECT_EQ(g->role(), QAccessible::Grouping);
    ASSERT_EQ(g->childCount(), 3);
    EXPECT_EQ(g->child(0), b);
    EXPECT_EQ(Name(g->child(1)), QStringLiteral("Mic"));
    EXPECT_EQ(g->indexOfChild(g->child(2)), 2);
}

TEST_F(HeaderAccessTest, ChannelLabelsAreHeaderCellsNamedWithTheirChannel) {
    rig.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.Window));
    QAccessibleInterface* mic = QAccessible::queryAccessibleInterface(Group(rig.S({0, 0})));
    ASSERT_EQ(mic->childCount(), 3);
    QAccessibleInterface* lb = mic->child(2);
    EXPECT_EQ(Name(lb), QStringLiteral("Analog inputs of the front panel Mic 2"));
    EXPECT_EQ(lb->text(QAccessible::Value), QStringLiteral("2"));
    EXPECT_EQ(lb->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(lb->parent(), mic);
    EXPECT_EQ(mic->indexOfChild(lb), 2);
    EXPECT_FALSE(lb->state().invisible);
    // Unnamed sub-group: its channels carry the group's name.
    QAccessibleInterface* rest = QAccessible::queryAccessibleInterface(Group(rig.S({0, 1})));
    EXPECT_EQ(Name(rest->child(1)), QStringLiteral("Analog inputs of the front panel 3"));

    QAccessibleInterface* phones = QAccessible::queryAccessibleInterface(Group(rig.D({0})));
    EXPECT_EQ(Name(phones->child(3)), QStringLiteral("Phones 3"));
    EXPECT_EQ(phones->child(3)->role(), QAccessible::RowHeader);

    rig.Expand(rig.S({0, 0}), false);
    EXPECT_TRUE(lb->state().invisible);
}

TEST_F(HeaderAccessTest, CollapseAndExpandAreActionsAndTheChangeIsAnnounced) {
    THdrNode* analog = rig.S({0});
    QAccessibleInterface* b = Button(analog);
    QAccessibleActionInterface* act = b->actionInterface();
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                               QStringLiteral("Expand"), QStringLiteral("Collapse")}));
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(rig.M)->tableInterface();
    ASSERT_EQ(table->columnCount(), 16);

    TEventLog log;
    const auto announced = [&] {
        std::vector<TEventLog::TEntry> s = log.Of(QAccessible::StateChanged);
        log.Clear();
        return s.size() == 1 && s[0].Name == Name(b) && s[0].Changed.expanded && s[0].Changed.collapsed;
    };
    act->doAction(THeaderAccess::CollapseAction());
    EXPECT_FALSE(Group(analog)->Expanded());
    EXPECT_TRUE(b->state().collapsed);
    EXPECT_EQ(table->columnCount(), 9);
    EXPECT_TRUE(announced());
    act->doAction(THeaderAccess::CollapseAction()); // already closed: nothing
    EXPECT_TRUE(log.Of(QAccessible::StateChanged).empty());
    EXPECT_FALSE(Group(analog)->Expanded());

    act->doAction(THeaderAccess::ExpandAction());
    EXPECT_TRUE(Group(analog)->Expanded());
    EXPECT_EQ(table->columnCount(), 16);
    EXPECT_TRUE(announced());
    act->doAction(QAccessibleActionInterface::pressAction()); // toggles, as a click
    EXPECT_FALSE(Group(analog)->Expanded());
    EXPECT_TRUE(announced());

    // Restoring the stored states at a layout's opening is not news.
    QFile f(rig.Dir.filePath(QStringLiteral("view.cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Matrix\\Sources\\0]\r\nExpanded=1\r\n[Matrix\\Sources\\1]\r\nExpanded=0\r\n");
    f.close();
    auto view = TConfig::CreateRO(f.fileName(), QStringLiteral("Matrix"), this);
    view->PushPath(this);
    view->ChangePath(QStringLiteral("Sources"), this);
    rig.HdrH->Load(*view, true);
    view->PopPath(this);
    EXPECT_TRUE(Group(analog)->Expanded());
    EXPECT_TRUE(log.Of(QAccessible::StateChanged).empty());
}
