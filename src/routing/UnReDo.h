// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Block-wise undo and redo list. Each snapshot holds the state before and after one elementary
// change; a block is the run of snapshots one user action produced. The list does not know what
// it records: its owner binds the two handlers that revert and reapply a snapshot.

#include <cstdint>
#include <functional>
#include <vector>

template <typename T> struct TSnapShot {
    uint32_t Id = 0; // block the snapshot belongs to; 0 matches any block
    T Pre{};
    T Act{};
};

template <typename T> using TUnReDoProc = std::function<void(const T& Pre, const T& Act)>;

template <typename T> class TUnReDo {
public:
    TUnReDo() = default;
    TUnReDo(const TUnReDo&) = delete;
    TUnReDo& operator=(const TUnReDo&) = delete;

    void Init(TUnReDoProc<T> OnUndo, TUnReDoProc<T> OnRedo) {
        fOnUndo = std::move(OnUndo);
        fOnRedo = std::move(OnRedo);
    }

    // Records one change as applied; anything that could still be redone is discarded.
    void SnapShot(const T& Pre, const T& Act) {
        if (iSnap < static_cast<int32_t>(lstSnaps.size())) lstSnaps.resize(static_cast<size_t>(iSnap));
        lstSnaps.push_back(TSnapShot<T>{BlockID, Pre, Act});
        ++iSnap;
    }

    void NewSnapBlock() { ++BlockID; }

    bool Undo() { return UndoStep(0); }
    bool Redo() { return RedoStep(0); }

    // Undoes the newest applied block, newest snapshot first.
    void UndoBlock() {
        if (!Undo()) return;
        const uint32_t id = lstSnaps[static_cast<size_t>(iSnap)].Id;
        while (UndoStep(id)) {
        }
    }

    // Redoes the oldest undone block, oldest snapshot first.
    void RedoBlock() {
        if (iSnap >= static_cast<int32_t>(lstSnaps.size())) return;
        const uint32_t id = lstSnaps[static_cast<size_t>(iSnap)].Id;
        while (RedoStep(id)) {
        }
    }

    int32_t Count() const { return static_cast<int32_t>(lstSnaps.size()); }
    int32_t Position() const { return iSnap; } // snapshots currently applied
    uint32_t CurrentBlockID() const { return BlockID; }
    const std::vector<TSnapShot<T>>& Snaps() const { return lstSnaps; }
    bool CanUndo() const { return fOnUndo && iSnap > 0; }
    bool CanRedo() const { return fOnRedo && iSnap < Count(); }

private:
    bool UndoStep(uint32_t Id) {
        if (!fOnUndo || iSnap < 1) return false;
        if (Id != 0 && lstSnaps[static_cast<size_t>(iSnap - 1)].Id != Id) return false;
        --iSnap;
        // A copy, so that a handler touching the list cannot pull the entry from under us.
        const TSnapShot<T> s = lstSnaps[static_cast<size_t>(iSnap)];
        fOnUndo(s.Pre, s.Act);
        return true;
    }

    bool RedoStep(uint32_t Id) {
        if (!fOnRedo || iSnap >= Count()) return false;
        if (Id != 0 && lstSnaps[static_cast<size_t>(iSnap)].Id != Id) return false;
        const TSnapShot<T> s = lstSnaps[static_cast<size_t>(iSnap)];
        fOnRedo(s.Pre, s.Act);
        ++iSnap;
        return true;
    }

    TUnReDoProc<T> fOnUndo;
    TUnReDoProc<T> fOnRedo;
    std::vector<TSnapShot<T>> lstSnaps;
    int32_t iSnap = 0;
    uint32_t BlockID = 0;
};
