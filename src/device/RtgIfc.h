// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one path to the device's routing memory. Keeps a copy of the 2048 slot words,
// reads and writes them through two primitives a concrete device supplies, turns the sample rate
// into a clock mode and a slot count, and reports availability and clock-mode changes.
//
// Slot word: bits 0-10 destination ID, 16-26 source ID (2047 = none), bit 31 set in every word
// written; bits 11-15 and 27-30 are carried over untouched.

#include "config/SysUtils.h"
#include "glob.h"
#include "layout/GraphLayout.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TRtgIfcGraph;
class TVolIfc;

class ERtgIfc : public Exception {
public:
    using Exception::Exception;
};

class TRtgIfc {
public:
    // Handler bound to an object; empty means not assigned. Sender is the interface.
    using TNotifyEvent = std::function<void(TRtgIfc* Sender)>;

    static constexpr uint32_t RmBaseAddr = 0x6000; // byte address of slot 0
    static constexpr uint32_t EmptySlotWord = 0x87FF07FF;
    static constexpr uint32_t MaxSampleRate = 210000;

    TRtgIfc(const QString& Device, int32_t Instance);
    TRtgIfc(const TRtgIfc&) = delete;
    TRtgIfc& operator=(const TRtgIfc&) = delete;
    virtual ~TRtgIfc();

    // Stores the three handlers; a concrete device then starts.
    virtual void Init(TNotifyEvent OnDeviceAvailable, TNotifyEvent OnDeviceUnAvailable,
                      TNotifyEvent OnClockModeChanged);
    // nDW 32-bit words from/to byte address Src/Dest; false when the device cannot.
    virtual bool MemRead(uint32_t Src, void* pDest, uint32_t nDW) = 0;
    virtual bool MemWrite(const void* pSrc, uint32_t Dest, uint32_t nDW) = 0;

    bool bActive() const { return fbActive; }
    uint32_t SampleRate() const { return fSampleRate; }
    TClockMode ClockMode() const { return fCM; }
    int16_t MaxDestinations() const { return fMaxDestChns; }
    const QString& Device() const { return fDevice; }
    int32_t Instance() const { return fInstance; }

    // The device's kind. An audio graph is routed by connections (an input takes any number of
    // sources), generates its own layout from its ports, is awaited when absent instead of ending
    // the program, owns its routing (nothing is written to it on start) and reports changes made by
    // other programs. nullptr: a device of routing slots, such as the emulated one.
    TRtgIfcGraph* Graph() { return fGraph; }
    const TRtgIfcGraph* Graph() const { return fGraph; }

    void SetWorkPath(const QString& Path) { fWorkPath = Path; }
    // The ports the generated layout shows, read from the device as it is now (their channel IDs
    // kept for the next run); none while the device cannot tell.
    virtual std::optional<TGraphPorts> LayoutPorts() { return std::nullopt; }
    // Why the device is not usable, for the status line; empty while it is.
    virtual QString UnavailableText() const { return {}; }
    // Problems of the last layout generation (ports left out, files not written), for the status
    // line.
    virtual QString LayoutWarning() const { return {}; }

    // --- A graph is routed by connections, not by slot words. Channel IDs name the ports its
    // layout shows.
    // Sources connected to a destination, ascending.
    virtual std::vector<int16_t> SourcesOf(int16_t /*DestId*/) const { return {}; }
    // Makes or breaks one connection; false when the device refused (a port absent, no server).
    virtual bool SetConnected(int16_t /*DestId*/, int16_t /*SrcId*/, bool /*bOn*/) { return false; }
    // A port's name by channel ID and back: what routing files and undo steps hold, since a
    // name outlives its ID. Empty or -1 for a port not shown.
    virtual QString PortName(TChnType /*Side*/, int16_t /*Id*/) const { return {}; }
    virtual int16_t PortId(TChnType /*Side*/, const QString& /*Port*/) const { return NoChn; }

    const TNotifyEvent& OnDeviceAvailable() const { return fOnDeviceAvailable; }
    const TNotifyEvent& OnDeviceUnAvailable() const { return fOnDeviceUnAvailable; }
    const TNotifyEvent& OnClockModeChanged() const { return fOnClockModeChanged; }
    void SetOnDeviceAvailable(TNotifyEvent h) { fOnDeviceAvailable = std::move(h); }
    void SetOnDeviceUnAvailable(TNotifyEvent h) { fOnDeviceUnAvailable = std::move(h); }
    void SetOnClockModeChanged(TNotifyEvent h) { fOnClockModeChanged = std::move(h); }
    // Raised on the main thread when another program changed the routing (the cache is
    // already current) and when channels appeared or went (the generated layout is stale).
    const TNotifyEvent& OnRoutingChanged() const { return fOnRoutingChanged; }
    const TNotifyEvent& OnPortsChanged() const { return fOnPortsChanged; }
    void SetOnRoutingChanged(TNotifyEvent h) { fOnRoutingChanged = std::move(h); }
    void SetOnPortsChanged(TNotifyEvent h) { fOnPortsChanged = std::move(h); }

    // Slot reads: -1 when the memory is not available or iD is not a usable slot.
    int16_t GetDestChnId(int16_t iD);
    int16_t GetSrcOfDstNr(int16_t iD);
    // Lowest slot of all 2048 serving DstID; -1 when none, DstID invalid or no memory.
    int16_t GetDestChnNr(int16_t DstID);
    // Source of the slot GetDestChnNr finds (2047 when it has none); -1 when none is found.
    int16_t GetSrcOfDstID(int16_t DstID);

    // True means the device and the cache now hold the new word.
    bool SetDestChnId(int16_t iD, int16_t DestId);
    bool SetSrc(int16_t iD, int16_t SrcId);
    // Writes every slot from Start to 2047 as empty, usable or not.
    void InvalidateSlots(int Start);

    // Optional, not owned: muted for slots without a valid pair after every slot write.
    TVolIfc* VolIfc = nullptr;

protected:
    // Takes the rate, sets slot count and clock mode; true when the clock mode changed.
    // Raises ERtgIfc above 210000 Hz and then changes neither.
    virtual bool ApplySampleRate(uint32_t SampleRate);
    // Applies a new (or forced) rate and raises OnClockModeChanged through the main thread's
    // queue of deferred calls: at once on the main thread, later from any other thread.
    void SetSampleRate(uint32_t SampleRate, bool bForce);
    // Runs Fn on the main thread with this interface, unless it is gone by then.
    void PostToMain(std::function<void(TRtgIfc*)> Fn);
    // The next access reads the whole routing memory again.
    void InvalidateCache() { bRmInitialized = false; }

    bool fbActive = false;
    uint32_t fSampleRate = 0;
    TClockMode fCM = cmNA;
    int16_t fMaxDestChns = 0;
    std::array<uint32_t, NumRtgSlots> RM{};
    bool bRmInitialized = false;
    QString fDevice;
    int32_t fInstance = 0;
    TNotifyEvent fOnClockModeChanged;
    TNotifyEvent fOnDeviceAvailable;
    TNotifyEvent fOnDeviceUnAvailable;
    TNotifyEvent fOnRoutingChanged;
    TNotifyEvent fOnPortsChanged;
    QString fWorkPath;
    TRtgIfcGraph* fGraph = nullptr; // set by a graph device, for its own kind

private:
    bool ReadRM();
    bool RmAvailable();
    bool WriteSlot(int16_t iD, uint32_t W, bool bValid);
    void NoteDestChange(int16_t iD, uint32_t OldWord, uint32_t NewWord);
    void RebuildDestIndex();

    // Lowest slot of each destination ID, kept in step with the cache; rebuilt lazily when a
    // write removes the lowest holder of an ID.
    std::array<int16_t, NumChnIds> fFirstSlotOfDst{};
    bool bDestIndexValid = false;
    // Lets a deferred clock-mode call see whether its interface still exists.
    std::shared_ptr<TRtgIfc*> fAlive;
};

// Which device to talk to: the audio graph of a JACK server, or the emulated device with the rate
// parameter it checks itself when it starts.
struct TDeviceChoice {
    bool bGraph = false;
    QString Server;                                   // graph: empty for the default server
    QString RateParam = QStringLiteral("/Emu:48000"); // emulated: "/Emu:<Samplerate(Hz)>"

    // "/Jack" or "/Jack:<server>" choose the graph, anything else the emulated device.
    static TDeviceChoice FromParam(const QString& Param);
    // The graph's server as messages and other instances name it (the default one by the name the
    // library takes for it); empty for the emulated device.
    QString ServerLabel() const;
};

std::unique_ptr<TRtgIfc> CreateRtgIfc(const QString& Device, int32_t Instance,
                                      const TDeviceChoice& Choice = TDeviceChoice());
