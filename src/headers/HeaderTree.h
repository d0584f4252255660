// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ordered tree of channel groups and channels. A node refers to its parent, siblings and subs
// without owning them; whoever creates a node (its header control, or a test) releases it.

#include <algorithm>
#include <cstddef>
#include <vector>

class ITreeNodeState {
public:
    virtual bool GetExpanded() const = 0;

protected:
    ~ITreeNodeState() = default;
};

template <typename T> class TTreeNode : public ITreeNodeState {
public:
    explicit TTreeNode(const ITreeNodeState* State = nullptr) : fState(State) {}
    virtual ~TTreeNode() = default;
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    T Data{};

    int Layer() const { return fLayer; }
    TTreeNode* Parent() const { return fParent; }
    TTreeNode* Prev() const { return fPrev; }
    TTreeNode* Next() const { return fNext; }
    const std::vector<TTreeNode*>& Subs() const { return flstSubs; }

    void Add(TTreeNode* Sub) {
        if (!flstSubs.empty()) {
            TTreeNode* last = flstSubs.back();
            last->fNext = Sub;
            Sub->fPrev = last;
        }
        flstSubs.push_back(Sub);
        Sub->fParent = this;
        Sub->fLayer = fLayer + 1;
    }

    // Sub takes place Idx (at most the number of subs); the subs from there on move up one.
    void Insert(size_t Idx, TTreeNode* Sub) {
        if (Idx >= flstSubs.size()) return Add(Sub);
        TTreeNode* next = flstSubs[Idx];
        Sub->fPrev = next->fPrev;
        Sub->fNext = next;
        if (next->fPrev) next->fPrev->fNext = Sub;
        next->fPrev = Sub;
        flstSubs.insert(flstSubs.begin() + static_cast<std::ptrdiff_t>(Idx), Sub);
        Sub->fParent = this;
        Sub->fLayer = fLayer + 1;
    }

    // Takes Sub (one of the subs) out of the tree; it keeps its own subs.
    void Remove(TTreeNode* Sub) {
        const auto it = std::find(flstSubs.begin(), flstSubs.end(), Sub);
        if (it == flstSubs.end()) return;
        if (Sub->fPrev) Sub->fPrev->fNext = Sub->fNext;
        if (Sub->fNext) Sub->fNext->fPrev = Sub->fPrev;
        flstSubs.erase(it);
        Sub->fPrev = Sub->fNext = Sub->fParent = nullptr;
    }

    bool GetExpanded() const override { return fState ? fState->GetExpanded() : false; }
    void SetState(const ITreeNodeState* State) { fState = State; }

    bool HasSubs() const { return !flstSubs.empty(); }
    TTreeNode* FirstSub() const { return flstSubs.empty() ? nullptr : flstSubs.front(); }
    TTreeNode* LastSub() const { return flstSubs.empty() ? nullptr : flstSubs.back(); }

    TTreeNode* First() const {
        if (fParent) return fParent->FirstSub();
        auto* n = const_cast<TTreeNode*>(this);
        while (n->fPrev)
            n = n->fPrev;
        return n;
    }
    TTreeNode* Last() const {
        if (fParent) return fParent->LastSub();
        auto* n = const_cast<TTreeNode*>(this);
        while (n->fNext)
            n = n->fNext;
        return n;
    }
    TTreeNode* Root() const {
        auto* n = const_cast<TTreeNode*>(this);
        while (n->fParent)
            n = n->fParent;
        return n;
    }

    // Descends along first subs through expanded nodes.
    TTreeNode* FirstVisible() const {
        auto* a = const_cast<TTreeNode*>(this);
        TTreeNode* x = a;
        while (x && x->GetExpanded()) {
            a = x;
            x = x->FirstSub();
        }
        return x ? x : a;
    }

    TTreeNode* NextVisible() const {
        if (fNext) return fNext->FirstVisible();
        TTreeNode* p = fParent;
        while (p && !p->fNext)
            p = p->fParent;
        return p ? p->fNext->FirstVisible() : nullptr;
    }

private:
    TTreeNode* fParent = nullptr;
    TTreeNode* fPrev = nullptr;
    TTreeNode* fNext = nullptr;
    int fLayer = 0;
    const ITreeNodeState* fState = nullptr;
    std::vector<TTreeNode*> flstSubs;
};
