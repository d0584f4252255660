// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "headers/HeaderGlob.h"

namespace {

// A state whose flag a test can flip after the node has been built on it.
struct TFlag : ITreeNodeState {
    bool bExpanded = false;
    bool GetExpanded() const override { return bExpanded; }
};

// Owns the nodes and states of one hand-built tree; nodes do not own each other.
class TreeTest : public ::testing::Test {
protected:
    // Without a state the node is a channel, with one a group that can expand. Siblings stand in
    // the order of the calls, as Add appends. The node lives on the heap, so the returned pointer
    // stays good when the vector grows.
    THdrNode* Node(THdrNode* parent, const char* name, TFlag* state = nullptr) {
        nodes.push_back(std::make_unique<THdrNode>(state));
        THdrNode* n = nodes.back().get();
        n->Data.Chn.Name = QString::fromLatin1(name);
        if (parent) parent->Add(n);
        return n;
    }
    // Flags are kept in the order of creation, which lets a test reach the flag of the first group
    // it made through flags.front().
    TFlag* Flag(bool expanded) {
        flags.push_back(std::make_unique<TFlag>());
        flags.back()->bExpanded = expanded;
        return flags.back().get();
    }
    // Collects the names from the first visible node onward until NextVisible returns null, so a
    // walk that skips, repeats or misorders a node shows up in the list.
    static QStringList Visible(const THdrNode* root) {
        QStringList out;
        for (const THdrNode* n = root->FirstVisible(); n; n = n->NextVisible())
            out << n->Data.Chn.Name;
        return out;
    }

    // Declared before the nodes and so destroyed after them: a node never outlives the state it
    // points to.
    std::vector<std::unique_ptr<TFlag>> flags;
    std::vector<std::unique_ptr<THdrNode>> nodes;
};

TEST_F(TreeTest, FreshNodeIsAnEmptyRootWithZeroedPayload) {
    THdrNode n;
    EXPECT_EQ(n.Layer(), 0);
    EXPECT_EQ(n.Parent(), nullptr);
    EXPECT_EQ(n.Prev(), nullptr);
    EXPECT_EQ(n.Next(), nullptr);
    EXPECT_FALSE(n.HasSubs());
    EXPECT_EQ(n.FirstSub(), nullptr);
    EXPECT_EQ(n.LastSub(), nullptr);
    // A node without a parent has no sibling list to search, so it is its own first, last and
    // root.
    EXPECT_EQ(n.First(), &n);
    EXPECT_EQ(n.Last(), &n);
    EXPECT_EQ(n.Root(), &n);
    EXPECT_FALSE(n.GetExpanded()); // no state: a channel is never expanded
    EXPECT_EQ(n.FirstVisible(), &n);
    EXPECT_EQ(n.NextVisible(), nullptr);
    EXPECT_EQ(n.Data.C, nullptr);
    EXPECT_EQ(n.Data.Chn.UsrNr, 0);
    EXPECT_EQ(n.Data.Chn.ChnId, 0);
    EXPECT_EQ(n.Data.Chn.NumChn, 0);
    EXPECT_EQ(n.Data.Chn.IntNr, 0);
    EXPECT_TRUE(n.Data.Chn.Name.isEmpty());
    EXPECT_TRUE(n.Data.Chn.Info.isEmpty());
}

TEST_F(TreeTest, AddLinksSiblingsParentAndLayers) {
    THdrNode* p = Node(nullptr, "P", Flag(true));
    THdrNode* g = Node(p, "G", Flag(true));
    THdrNode* a = Node(g, "A");
    THdrNode* b = Node(g, "B");
    THdrNode* c = Node(g, "C");

    EXPECT_EQ(g->Layer(), 1);
    for (THdrNode* n : {a, b, c}) {
        EXPECT_EQ(n->Parent(), g);
        EXPECT_EQ(n->Layer(), 2);
        // Root climbs to the top of the tree, past the direct parent G, while First and Last stay
        // among the siblings.
        EXPECT_EQ(n->Root(), p);
        EXPECT_EQ(n->First(), a);
        EXPECT_EQ(n->Last(), c);
    }
    EXPECT_EQ(a->Prev(), nullptr);
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Prev(), a);
    EXPECT_EQ(b->Next(), c);
    EXPECT_EQ(c->Prev(), b);
    EXPECT_EQ(c->Next(), nullptr);
    EXPECT_EQ(g->FirstSub(), a);
    EXPECT_EQ(g->LastSub(), c);
    EXPECT_TRUE(g->HasSubs());
    EXPECT_FALSE(a->HasSubs());
    EXPECT_EQ(g->Subs().size(), 3u);
}

TEST_F(TreeTest, ExpansionComesFromTheState) {
    TFlag* f = Flag(false);
    THdrNode* g = Node(nullptr, "G", f);
    EXPECT_FALSE(g->GetExpanded());
    // The flag changes after the node was built, so the node has to ask its state on each call and
    // not keep the value it started with.
    f->bExpanded = true;
    EXPECT_TRUE(g->GetExpanded());
    const ITreeNodeState& asState = *g; // the node answers for itself through the interface
    EXPECT_TRUE(asState.GetExpanded());
}

TEST_F(TreeTest, VisibleWalkSkipsCollapsedGroupsAndClimbs) {
    THdrNode* root = Node(nullptr, "root", Flag(true));
    THdrNode* g1 = Node(root, "G1", Flag(true));
    THdrNode* c1 = Node(g1, "c1");
    THdrNode* c2 = Node(g1, "c2");
    THdrNode* g2 = Node(root, "G2", Flag(false));
    Node(g2, "c3");
    Node(g2, "c4");

    // An expanded group gives way to its subs and is not listed itself; the collapsed G2 stands in
    // for c3 and c4.
    EXPECT_EQ(Visible(root), (QStringList{"c1", "c2", "G2"}));
    EXPECT_EQ(root->FirstVisible(), c1);
    EXPECT_EQ(c2->NextVisible(), g2); // climbs to G1 and goes on with G2, which is collapsed
    // G2 has no next sibling and neither has the root above it, so the climb ends in null.
    EXPECT_EQ(g2->NextVisible(), nullptr);
}

TEST_F(TreeTest, VisibleWalkThroughSeveralLevels) {
    THdrNode* root = Node(nullptr, "root", Flag(true));
    THdrNode* a = Node(root, "A", Flag(true));
    THdrNode* a1 = Node(a, "A1", Flag(false)); // collapsed first sub stands for itself
    Node(a1, "a1x");
    THdrNode* a2 = Node(a, "A2", Flag(true));
    Node(a2, "a2x");
    Node(a2, "a2y");
    THdrNode* b = Node(root, "B", Flag(true)); // expanded but empty: listed itself
    THdrNode* c = Node(root, "C", Flag(true));
    THdrNode* c1 = Node(c, "C1", Flag(true));
    Node(c1, "c1x");

    EXPECT_EQ(a->FirstVisible(), a1);
    EXPECT_EQ(b->FirstVisible(), b);
    // A1 is collapsed and hides a1x. After a2y the walk climbs two levels, through A2 and A,
    // before it finds B; from B it goes down two levels, through C and C1, to c1x.
    EXPECT_EQ(Visible(root), (QStringList{"A1", "a2x", "a2y", "B", "c1x"}));

    // Every group expanded: the sequence is exactly the channels.
    for (auto& f : flags)
        f->bExpanded = true;
    // Only A1 was collapsed before, so the one change is that a1x takes its place.
    EXPECT_EQ(Visible(root), (QStringList{"a1x", "a2x", "a2y", "B", "c1x"}));

    // A root without subs is its own visible sequence; so is a collapsed root.
    THdrNode* lone = Node(nullptr, "lone", Flag(true));
    EXPECT_EQ(Visible(lone), QStringList{"lone"});
    // The root's flag was created first, so front() is the root's and not that of the lone node
    // added last. With the root collapsed, the walk starts and ends at the root.
    flags.front()->bExpanded = false;
    EXPECT_EQ(Visible(root), QStringList{"root"});
}

} // namespace
