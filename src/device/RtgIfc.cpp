// SPDX-License-Identifier: GPL-3.0-or-later
#include "RtgIfc.h"

#include "VolIfc.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace {

// Keeps a cached copy of the device's slot words in step with the device. The first access that
// needs the words reads all of them; a slot edit goes to the device first and reaches the cache
// only if that succeeded. An index built on demand from the cache finds the slot serving a
// destination ID. The sample rate sets clock mode and usable slot count, and a mode change is
// announced on the main thread by a call that first checks that the interface still exists.
constexpr uint32_t Bit31 = 0x80000000u;
constexpr uint32_t IdMask = 0x7FFu;
constexpr uint32_t KeepForDest = 0x7FFFF800u; // bits 11..30
constexpr uint32_t KeepForSrc = 0x7800FFFFu;  // bits 0..15 and 27..30

int16_t DestOfWord(uint32_t w) {
    return static_cast<int16_t>(w & IdMask);
}
int16_t SrcOfWord(uint32_t w) {
    return static_cast<int16_t>((w >> 16) & IdMask);
}

// Also guards the index array: a destination field can hold up to 2047, more than fFirstSlotOfDst
// has entries for.
bool ValidId(int16_t id) {
    return id >= 0 && id <= MaxChnId;
}
bool ValidIds(int16_t A, int16_t B) {
    return ValidId(A) && ValidId(B);
}

// Runs fn on the main thread: at once when already there (or when there is no application
// object), otherwise when the main thread next serves its event queue.
void RunOnMainThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

TRtgIfc::TRtgIfc(const QString& Device, int32_t Instance)
    : fDevice(Device), fInstance(Instance), fAlive(std::make_shared<TRtgIfc*>(this)) {
    fFirstSlotOfDst.fill(-1);
}

TRtgIfc::~TRtgIfc() = default;

void TRtgIfc::Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
                   TNotifyEvent OnClockModeChanged) {
    fOnDeviceAvailable = std::move(OnDeviceAvailable);
    fOnDeviceUnAvailable = std::move(OnDeviceUnAvailable);
    fOnClockModeChanged = std::move(OnClockModeChanged);
}

// A failed read or an inactive device leaves bRmInitialized false, so the next access tries again.
// The index goes stale either way, because it described the previous words.
bool TRtgIfc::ReadRM() {
    bRmInitialized = fbActive && MemRead(RmBaseAddr, RM.data(), NumRtgSlots);
    bDestIndexValid = false;
    return bRmInitialized;
}

bool TRtgIfc::RmAvailable() {
    return bRmInitialized || ReadRM();
}

int16_t TRtgIfc::GetDestChnId(int16_t iD) {
    if (!RmAvailable() || iD < 0 || iD >= fMaxDestChns) return -1;
    return DestOfWord(RM[static_cast<size_t>(iD)]);
}

int16_t TRtgIfc::GetSrcOfDstNr(int16_t iD) {
    if (!RmAvailable() || iD < 0 || iD >= fMaxDestChns) return -1;
    return SrcOfWord(RM[static_cast<size_t>(iD)]);
}

void TRtgIfc::RebuildDestIndex() {
    fFirstSlotOfDst.fill(-1);
    // Runs downwards so that the lowest slot is stored last and wins: with ID 300 in slots 5 and
    // 40, the entry ends as 5.
    for (int s = NumRtgSlots - 1; s >= 0; --s) {
        const int16_t d = DestOfWord(RM[static_cast<size_t>(s)]);
        if (ValidId(d)) fFirstSlotOfDst[static_cast<size_t>(d)] = static_cast<int16_t>(s);
    }
    bDestIndexValid = true;
}

// Must run after each cached word changes, or GetDestChnNr answers from old data. If slot 5 gives
// up ID 300 while slot 40 also holds it, the index is marked stale and the next query finds 40.
void TRtgIfc::NoteDestChange(int16_t iD, uint32_t OldWord, uint32_t NewWord) {
    if (!bDestIndexValid) return;
    const int16_t oldDest = DestOfWord(OldWord);
    const int16_t newDest = DestOfWord(NewWord);
    if (oldDest == newDest) return;
    if (ValidId(newDest)) {
        int16_t& first = fFirstSlotOfDst[static_cast<size_t>(newDest)];
        if (first < 0 || iD < first) first = iD;
    }
    // Losing the lowest holder of an ID needs a search; leave it to the next query.
    if (ValidId(oldDest) && fFirstSlotOfDst[static_cast<size_t>(oldDest)] == iD) bDestIndexValid = false;
}

int16_t TRtgIfc::GetDestChnNr(int16_t DstID) {
    if (!RmAvailable() || !ValidId(DstID)) return -1;
    if (!bDestIndexValid) RebuildDestIndex();
    return fFirstSlotOfDst[static_cast<size_t>(DstID)];
}

int16_t TRtgIfc::GetSrcOfDstID(int16_t DstID) {
    const int16_t slot = GetDestChnNr(DstID);
    if (slot < 0) return -1;
    return SrcOfWord(RM[static_cast<size_t>(slot)]);
}

bool TRtgIfc::WriteSlot(int16_t iD, uint32_t W, bool bValid) {
    // Slots are 4 bytes apart, so slot 3 lies at 0x600C. On failure the cache, the index and the
    // mute state stay as they were.
    if (!MemWrite(&W, RmBaseAddr + 4u * static_cast<uint32_t>(iD), 1)) return false;
    uint32_t& cached = RM[static_cast<size_t>(iD)];
    const uint32_t old = cached;
    cached = W;
    NoteDestChange(iD, old, W);
    if (VolIfc) VolIfc->SetSlotMute(ctDest, iD, !bValid);
    return true;
}

bool TRtgIfc::SetDestChnId(int16_t iD, int16_t DestId) {
    if (!RmAvailable() || iD < 0 || iD >= fMaxDestChns) return false;
    const uint32_t old = RM[static_cast<size_t>(iD)];
    // Replaces only the destination field and sets bit 31: ID 5 put into 0x87FF07FF gives
    // 0x87FF0005. An ID of -1 is masked to 2047, which means none, and the slot is then muted.
    const uint32_t w =
        (old & KeepForDest) | (static_cast<uint32_t>(static_cast<uint16_t>(DestId)) & IdMask) | Bit31;
    return WriteSlot(iD, w, ValidIds(DestId, SrcOfWord(old)));
}

bool TRtgIfc::SetSrc(int16_t iD, int16_t SrcId) {
    if (!RmAvailable() || iD < 0 || iD >= fMaxDestChns) return false;
    const uint32_t old = RM[static_cast<size_t>(iD)];
    // Continuing that example, source 3 turns 0x87FF0005 into 0x80030005; both IDs are now valid,
    // so WriteSlot unmutes the slot.
    const uint32_t w =
        (old & KeepForSrc) | ((static_cast<uint32_t>(static_cast<uint16_t>(SrcId)) & IdMask) << 16) | Bit31;
    return WriteSlot(iD, w, ValidIds(DestOfWord(old), SrcId));
}

void TRtgIfc::InvalidateSlots(int Start) {
    // A negative Start counts as 0, and one of 2048 or more writes nothing.
    for (int s = std::max(Start, 0); s < NumRtgSlots; ++s)
        WriteSlot(static_cast<int16_t>(s), EmptySlotWord, false);
}

bool TRtgIfc::ApplySampleRate(uint32_t SampleRate) {
    int16_t maxDest = 0;
    TClockMode cm = cmNA;
    // Limits are inclusive: 52000 Hz still gives 2048 slots, 52001 Hz gives 1024. Going from 44100
    // to 48000 Hz stores the new rate but returns false, as the mode stays cm48.
    if (SampleRate <= 52000) {
        maxDest = 2048;
        cm = cm48;
    } else if (SampleRate <= 105000) {
        maxDest = 1024;
        cm = cm96;
    } else if (SampleRate <= MaxSampleRate) {
        maxDest = 512;
        cm = cm192;
    } else {
        // The refused rate is not taken: a retry with it must not pass as "unchanged".
        throw ERtgIfc(
            QStringLiteral("TRtgIfc.SetSampleRate: Samplerate %1 Hz is out of range. Maximum: %2 Hz.")
                .arg(SampleRate)
                .arg(MaxSampleRate));
    }
    fSampleRate = SampleRate;
    fMaxDestChns = maxDest;
    const bool changed = cm != fCM;
    fCM = cm;
    return changed;
}

void TRtgIfc::SetSampleRate(uint32_t SampleRate, bool bForce) {
    // bForce lets a starting device announce its mode even though the rate was already applied.
    if (!bForce && SampleRate == fSampleRate) return;
    const bool changed = ApplySampleRate(SampleRate);
    if (!fOnClockModeChanged || !(changed || bForce)) return;
    PostToMain([](TRtgIfc* Self) {
        // Copy: the handler may replace itself or free the interface.
        const TNotifyEvent handler = Self->fOnClockModeChanged;
        // Tested again because the handler may have been cleared while the call was queued.
        if (handler) handler(Self);
    });
}

void TRtgIfc::PostToMain(std::function<void(TRtgIfc*)> Fn) {
    // A weak reference, so a queued call does not keep fAlive's pointer in existence after the
    // destructor has released it.
    std::weak_ptr<TRtgIfc*> alive = fAlive;
    RunOnMainThread([alive, Fn = std::move(Fn)]() {
        const auto self = alive.lock();
        if (!self) return; // the interface went away before the queue got to the call
        Fn(*self);
    });
}
