// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hand-built channel trees and a routing interface whose writes can be refused, for the router's
// tests.

#include <memory>
#include <vector>

#include "device/RtgIfc_emu.h"
#include "headers/HeaderGlob.h"

struct TExpandState : ITreeNodeState {
    bool bExpanded = true;
    bool GetExpanded() const override { return bExpanded; }
};

// One header tree: an expanded root with top-level groups, each group with one node per channel.
// The tree owns its nodes and their states.
class TTestTree {
public:
    TTestTree() : fRoot(Make(nullptr, true)) {}

    THdrNode* Root() const { return fRoot; }
    THdrNode* FirstTop() const { return fRoot->FirstSub(); }

    // A group of NumChn channels under Parent (the root when none), with channel nodes below it
    // when bLeaves is set.
    THdrNode* Group(int UsrNr, int ChnId, int NumChn, int IntNr, THdrNode* Parent = nullptr,
                    bool bLeaves = true) {
        THdrNode* g = Make(Parent ? Parent : fRoot, true);
        Fill(g, UsrNr, ChnId, NumChn, IntNr);
        if (bLeaves && NumChn > 1)
            for (int i = 0; i < NumChn; ++i)
                Fill(Make(g, false), UsrNr + i, ChnId + i, 1, IntNr + i);
        return g;
    }

    // A free-standing node (not part of the tree), still owned by it.
    THdrNode* Loose(int UsrNr, int ChnId, int NumChn, int IntNr = 0) {
        THdrNode* n = Make(nullptr, false);
        Fill(n, UsrNr, ChnId, NumChn, IntNr);
        return n;
    }

    void ExpandAll(bool b) {
        for (auto& s : fStates)
            s->bExpanded = b;
        fStates.front()->bExpanded = true; // the root always shows its subs
    }

private:
    static void Fill(THdrNode* n, int UsrNr, int ChnId, int NumChn, int IntNr) {
        n->Data.Chn.UsrNr = static_cast<int16_t>(UsrNr);
        n->Data.Chn.ChnId = static_cast<int16_t>(ChnId);
        n->Data.Chn.NumChn = static_cast<uint16_t>(NumChn);
        n->Data.Chn.IntNr = static_cast<int16_t>(IntNr);
    }
    THdrNode* Make(THdrNode* parent, bool bGroup) {
        const ITreeNodeState* state = nullptr;
        if (bGroup) {
            fStates.push_back(std::make_unique<TExpandState>());
            state = fStates.back().get();
        }
        fNodes.push_back(std::make_unique<THdrNode>(state));
        THdrNode* n = fNodes.back().get();
        if (parent) parent->Add(n);
        return n;
    }

    std::vector<std::unique_ptr<TExpandState>> fStates;
    std::vector<std::unique_ptr<THdrNode>> fNodes;
    THdrNode* fRoot;
};

// The emulated device, counting its memory writes; writes can be refused, all or one slot's.
class TTestIfc : public TRtgIfcEmu {
public:
    using TRtgIfcEmu::TRtgIfcEmu;

    static uint32_t SlotAddr(int slot) { return RmBaseAddr + 4u * static_cast<uint32_t>(slot); }

    bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) override {
        ++Writes;
        if (bFailAll || (FailSlot >= 0 && Dest == SlotAddr(FailSlot))) return false;
        return TRtgIfcEmu::MemWrite(pSrc, Dest, nDW);
    }

    int Writes = 0;
    bool bFailAll = false;
    int FailSlot = -1;
};

// A started emulated device at the given sample rate.
std::unique_ptr<TTestIfc> StartTestIfc(int SampleRate = 48000);
