// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceFakes.h"
#include "device/RtgIfc_emu.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// Goes through MemRead, so a test sees the words in the device's own memory rather than what the
// slot cache answers.
std::vector<uint32_t> DeviceWords(TRtgIfc& ifc) {
    std::vector<uint32_t> w(TRtgIfcEmu::EmuWords);
    EXPECT_TRUE(ifc.MemRead(0x6000, w.data(), TRtgIfcEmu::EmuWords));
    return w;
}

// The handlers keep the events pointer, not a copy of the list, so the list has to outlive the
// interface. Each event is noted with the device and the clock mode at the moment of the call,
// which lets a test check that the mode was set before the handler ran. With no list the handlers
// do nothing. An ERtgIfc thrown by Init passes through to the caller, and the interface is lost
// with it.
std::unique_ptr<TRtgIfc> StartEmu(const QString& param2, QStringList* events = nullptr) {
    auto ifc = CreateRtgIfc("1: Tarvo", 0, TDeviceChoice::FromParam(param2));
    auto note = [events](const char* what) {
        return [events, what](TRtgIfc* sender) {
            if (events)
                *events << QString("%1 %2 cm%3").arg(what).arg(sender->Device()).arg(sender->ClockMode());
        };
    };
    ifc->Init(note("available"), note("unavailable"), note("clock"));
    return ifc;
}

} // namespace

// Without a sample rate the interface has no usable slots, so getters answer with -1 and setters
// with false. The two counters at the end show that these answers were given without a single
// device access.
TEST(RtgIfc, CreatedInterfaceIsInactiveAndNeverTouchesTheDevice) {
    TFakeRtgIfc ifc;
    EXPECT_FALSE(ifc.bActive());
    EXPECT_EQ(ifc.SampleRate(), 0u);
    EXPECT_EQ(ifc.ClockMode(), cmNA);
    EXPECT_EQ(ifc.MaxDestinations(), 0);
    EXPECT_EQ(ifc.Device(), "fake");
    EXPECT_EQ(ifc.Instance(), 7);
    EXPECT_EQ(ifc.GetSrcOfDstID(0), -1);
    EXPECT_EQ(ifc.GetDestChnNr(0), -1);
    EXPECT_EQ(ifc.GetDestChnId(0), -1);
    EXPECT_EQ(ifc.GetSrcOfDstNr(0), -1);
    EXPECT_FALSE(ifc.SetSrc(0, 1));
    EXPECT_FALSE(ifc.SetDestChnId(0, 1));
    EXPECT_EQ(ifc.Reads, 0);
    EXPECT_EQ(ifc.Writes, 0);
}

TEST(RtgIfc, CacheReadsOnceAsOneBlockAndRetriesAFailedRead) {
    TFakeRtgIfc ifc(48000);
    // A slot word has bit 31 set, the source ID in bits 16 to 26 and the destination ID in bits 0
    // to 10. Here slot 3 feeds destination 10 from source 20, which makes 0x8014000A.
    ifc.Mem[3] = 0x80000000u | (20u << 16) | 10u;
    ifc.FailReads = true;
    EXPECT_EQ(ifc.GetSrcOfDstID(10), -1);
    // A setter needs the cached word too, because it replaces one field and keeps the rest. If the
    // block cannot be read, nothing may be written.
    EXPECT_FALSE(ifc.SetSrc(3, 21));
    EXPECT_EQ(ifc.Reads, 2); // every access tries again
    EXPECT_EQ(ifc.Writes, 0);

    ifc.FailReads = false;
    // The failed attempts must not have marked the cache as filled. This third read fetches all
    // 2048 slot words in one go, and the search then finds destination 10 in slot 3.
    EXPECT_EQ(ifc.GetSrcOfDstID(10), 20);
    EXPECT_EQ(ifc.LastReadAddr, 0x6000u);
    EXPECT_EQ(ifc.LastReadCount, 2048u);
    EXPECT_EQ(ifc.Reads, 3);

    // From now on the cache answers; the device changing behind its back goes unseen.
    ifc.Mem[3] = 0x80000000u | (99u << 16) | 10u;
    EXPECT_EQ(ifc.GetSrcOfDstNr(3), 20);
    // A write has to update the cache along with the device: the next lookup gives 21 while the
    // read count stays at 3.
    EXPECT_TRUE(ifc.SetSrc(3, 21));
    EXPECT_EQ(ifc.GetSrcOfDstID(10), 21);
    EXPECT_EQ(ifc.Reads, 3);
    EXPECT_EQ(ifc.Writes, 1);
}

TEST(RtgIfc, SlotWordLayoutCarryOverAndMute) {
    // Slot 5 starts with every uninterpreted bit set, destination 3, source 7, bit 31 clear.
    constexpr uint32_t junk = 0x7800F800u;
    // Each row changes one field of slot 5 and expects the other field and the junk bits to
    // survive, with bit 31 now set. Source 9 gives 0xF809F803. An ID is cut to 11 bits for the
    // word, so -1 is stored as 2047 and 2048 as 0. The mute is decided on the ID before it is cut:
    // 2048 mutes the slot although its word then names source 0.
    const struct {
        bool setSrc;
        int id;
        uint32_t word; // what reaches the device
        bool mute;
    } cases[] = {
        {true, 9, 0x80000000u | junk | (9u << 16) | 3u, false},
        {true, 1599, 0x80000000u | junk | (1599u << 16) | 3u, false},
        {true, -1, 0x80000000u | junk | (2047u << 16) | 3u, true},
        {true, 1600, 0x80000000u | junk | (1600u << 16) | 3u, true}, // fits 11 bits, still no channel
        {true, 2048, 0x80000000u | junk | (0u << 16) | 3u, true},    // masked; validity uses 2048
        {false, 0, 0x80000000u | junk | (7u << 16) | 0u, false},
        {false, 1599, 0x80000000u | junk | (7u << 16) | 1599u, false},
        {false, -1, 0x80000000u | junk | (7u << 16) | 2047u, true},
        {false, 1600, 0x80000000u | junk | (7u << 16) | 1600u, true},
    };
    for (const auto& c : cases) {
        TFakeRtgIfc ifc(48000);
        TRecordingVolIfc vol;
        ifc.VolIfc = &vol;
        ifc.Mem[5] = junk | (7u << 16) | 3u;
        const auto id = static_cast<int16_t>(c.id);
        ASSERT_TRUE(c.setSrc ? ifc.SetSrc(5, id) : ifc.SetDestChnId(5, id)) << c.setSrc << " " << c.id;
        EXPECT_EQ(ifc.Mem[5], c.word) << std::hex << c.setSrc << " " << c.id;
        // The getters return the raw 11-bit field, not a marker for an invalid channel. After
        // setting -1 they answer 2047, and after setting source 2048 they answer 0.
        EXPECT_EQ(ifc.GetDestChnId(5), static_cast<int16_t>(c.word & 0x7FF));
        EXPECT_EQ(ifc.GetSrcOfDstNr(5), static_cast<int16_t>((c.word >> 16) & 0x7FF));
        // One successful write makes exactly one mute call, also when the slot ends up unmuted. A
        // slot is unmuted only while both its source and its destination lie in 0 to 1599.
        EXPECT_EQ(vol.Calls, QStringList{QString("SetSlotMute dest 5 %1").arg(c.mute)})
            << c.setSrc << " " << c.id;
        EXPECT_EQ(ifc.Writes, 1);
    }

    // A slot without a source stays muted when it gets a valid destination.
    TFakeRtgIfc ifc(48000);
    TRecordingVolIfc vol;
    ifc.VolIfc = &vol;
    // The fake's slots start with source 2047, so the valid destination 4 alone does not unmute
    // slot 0.
    ASSERT_TRUE(ifc.SetDestChnId(0, 4));
    EXPECT_EQ(vol.Calls, QStringList{"SetSlotMute dest 0 1"});
}

TEST(RtgIfc, RefusedWritesChangeNothing) {
    TFakeRtgIfc ifc(96000); // 1024 usable slots
    TRecordingVolIfc vol;
    ifc.VolIfc = &vol;
    // Slot 1024 is the first one beyond the usable range at 96 kHz. It holds source 1 for
    // destination 2, so the slot accessors can be seen refusing it while the search by destination
    // still finds it.
    ifc.Mem[1024] = 0x80000000u | (1u << 16) | 2u;
    EXPECT_FALSE(ifc.SetSrc(-1, 1));
    EXPECT_FALSE(ifc.SetSrc(1024, 1));
    EXPECT_FALSE(ifc.SetDestChnId(1024, 1));
    EXPECT_EQ(ifc.GetDestChnId(1024), -1);
    EXPECT_EQ(ifc.GetSrcOfDstNr(-1), -1);
    EXPECT_EQ(ifc.GetDestChnNr(2), 1024); // the search still covers every slot
    EXPECT_EQ(ifc.Writes, 0);

    // A failed device write must leave the cache as it was, or later reads would report a routing
    // the device does not have. Slot 0 therefore still answers source 2047 and destination 5 is
    // found nowhere. The mute calls stay empty too, since muting follows only a successful write.
    ifc.FailWrites = true;
    const uint32_t before = ifc.Mem[0];
    EXPECT_FALSE(ifc.SetSrc(0, 5));
    EXPECT_FALSE(ifc.SetDestChnId(0, 5));
    EXPECT_EQ(ifc.Mem[0], before);
    EXPECT_EQ(ifc.GetSrcOfDstNr(0), 2047);
    EXPECT_EQ(ifc.GetDestChnNr(5), -1);
    EXPECT_TRUE(vol.Calls.isEmpty());
}

TEST(RtgIfc, InvalidateSlotsWritesEveryRemainingSlotEmpty) {
    // A negative start counts as 0, and a start of 2048 or more writes nothing. From 2000 on, 48
    // slots remain, each with its own write and its own mute call.
    const struct {
        int start;
        int writes;
    } cases[] = {{0, 2048}, {2000, 48}, {2047, 1}, {2048, 0}, {5000, 0}, {-3, 2048}};
    for (const auto& c : cases) {
        TFakeRtgIfc ifc(192000); // 512 usable, all 2048 rewritten all the same
        TRecordingVolIfc vol;
        ifc.VolIfc = &vol;
        ifc.Mem.fill(0x80000000u | (1u << 16) | 1u);
        ifc.InvalidateSlots(c.start);
        EXPECT_EQ(ifc.Writes, c.writes) << c.start;
        EXPECT_EQ(vol.Calls.size(), c.writes) << c.start;
        const int first = std::max(c.start, 0);
        // An emptied slot carries 2047 in both fields with bit 31 set, which is 0x87FF07FF. The
        // slots below the start must keep their old word 0x80010001.
        for (int s = 0; s < NumRtgSlots; ++s)
            ASSERT_EQ(ifc.Mem[s], s >= first ? 0x87FF07FFu : 0x80010001u) << c.start << " slot " << s;
        if (c.writes > 0) {
            EXPECT_EQ(vol.Calls.last(), "SetSlotMute dest 2047 1");
        }
        // All slots named destination 1 before. If slot 0 was spared, it is the lowest match; if
        // the start was 0 or negative, no match may remain in the cache.
        EXPECT_EQ(ifc.GetDestChnNr(1), first > 0 ? 0 : -1);
    }
}

TEST(RtgIfcEmu, RateBoundariesAndParameterParsing) {
    const QString paramMsg =
        "TRtgIfcEmu: Parameter 2 required format: \"/Emu:<Samplerate(Hz)>\" containing a valid samplerate.";
    // The limits 52000, 105000 and 210000 Hz still belong to the lower clock mode, and one hertz
    // more moves on. Text that is no valid number is refused with the parameter message, while a
    // number that parses but exceeds 210000 gets the range message. An empty error marks a row
    // that must start.
    const struct {
        const char* param;
        int maxDest;
        TClockMode cm;
        QString error;
    } cases[] = {
        {"/Emu:48000", 2048, cm48, {}},
        {"/Emu:52000", 2048, cm48, {}},
        {"/Emu:52001", 1024, cm96, {}},
        {"/Emu:105000", 1024, cm96, {}},
        {"/Emu:105001", 512, cm192, {}},
        {"/Emu:210000", 512, cm192, {}},
        {"whatever:96000", 1024, cm96, {}}, // text before the colon is not examined
        {"/Emu:210001", 0, cmNA,
         "TRtgIfc.SetSampleRate: Samplerate 210001 Hz is out of range. Maximum: 210000 Hz."},
        {"/Emu:4294967295", 0, cmNA, paramMsg}, // beyond a 32-bit signed number
        {"/Emu:4x", 0, cmNA, paramMsg},
        {"48000", 0, cmNA, paramMsg},
        {"/Emu:", 0, cmNA, paramMsg},
        {"/Emu:-44100", 0, cmNA, paramMsg},
    };
    for (const auto& c : cases) {
        QStringList events;
        if (c.error.isEmpty()) {
            auto ifc = StartEmu(c.param, &events);
            EXPECT_TRUE(ifc->bActive()) << c.param;
            EXPECT_EQ(ifc->MaxDestinations(), c.maxDest) << c.param;
            EXPECT_EQ(ifc->ClockMode(), c.cm) << c.param;
            EXPECT_EQ(QString::number(ifc->SampleRate()), QString(c.param).section(':', 1)) << c.param;
            continue;
        }
        // StartEmu is of no use here: Init throws, and the interface has to be still at hand for
        // the checks after it.
        auto ifc = CreateRtgIfc("1: Tarvo", 0, TDeviceChoice::FromParam(c.param));
        int raised = 0;
        try {
            ifc->Init([&](TRtgIfc*) { ++raised; }, {}, [&](TRtgIfc*) { ++raised; });
            ADD_FAILURE() << "no exception for " << c.param;
        } catch (const ERtgIfc& e) {
            EXPECT_EQ(e.Message(), c.error) << c.param;
        }
        // A failed Init must leave the interface as inactive as a newly created one, with neither
        // the available nor the clock-mode handler called.
        EXPECT_FALSE(ifc->bActive()) << c.param;
        EXPECT_EQ(ifc->ClockMode(), cmNA) << c.param;
        EXPECT_EQ(ifc->SampleRate(), 0u) << c.param;
        EXPECT_EQ(raised, 0) << c.param;
        EXPECT_EQ(ifc->GetSrcOfDstID(0), -1) << c.param;
    }
}

TEST(RtgIfcEmu, InitialRoutingAndStartEvents) {
    for (const int rate : {48000, 96000, 192000}) {
        QStringList events;
        auto ifc = StartEmu(QString("/Emu:%1").arg(rate), &events);
        // The usable slots are split in two halves of h. The lower half sends source s to
        // destination 512 + s, the upper half sends sources from 512 on to destinations from 0 on.
        // At 96 kHz m is 1024 and h is 512, so slot 0 carries source 0 to destination 512 and slot
        // 512 carries source 512 to destination 0.
        const uint32_t m = static_cast<uint32_t>(ifc->MaxDestinations());
        const uint32_t h = m / 2;
        EXPECT_EQ(m, 2048u * 48000 / static_cast<uint32_t>(rate));
        // Available first, then the forced clock-mode event with the mode already set, both
        // before Init returns because it ran on the main thread.
        EXPECT_EQ(events, (QStringList{QString("available 1: Tarvo cm%1").arg(ifc->ClockMode()),
                                       QString("clock 1: Tarvo cm%1").arg(ifc->ClockMode())}));

        const auto words = DeviceWords(*ifc);
        // The 2048 slot words are followed by further words that start as 0x8000. Slots from m on
        // are empty with bit 31 clear, unlike those emptied by InvalidateSlots, which have it set.
        for (uint32_t s = 0; s < TRtgIfcEmu::EmuWords; ++s) {
            uint32_t expect = 0x8000;
            if (s < h)
                expect = 0x80000000u | (s << 16) | (512 + s);
            else if (s < m)
                expect = 0x80000000u | ((512 + s - h) << 16) | (s - h);
            else if (s < 2048)
                expect = 0x7FF07FF;
            ASSERT_EQ(words[s], expect) << rate << " word " << s;
        }
        EXPECT_EQ(ifc->GetSrcOfDstID(0), 512) << rate;
        EXPECT_EQ(ifc->GetDestChnNr(0), static_cast<int16_t>(h)) << rate;
        EXPECT_EQ(ifc->GetSrcOfDstID(512), 0) << rate;
        EXPECT_EQ(ifc->GetDestChnNr(512), 0) << rate;
        EXPECT_EQ(ifc->GetDestChnId(static_cast<int16_t>(m - 1)), static_cast<int16_t>(m - h - 1)) << rate;
        EXPECT_EQ(ifc->GetDestChnId(static_cast<int16_t>(m)), -1) << rate;
        EXPECT_EQ(ifc->GetSrcOfDstID(1600), -1) << rate;
        EXPECT_EQ(ifc->GetSrcOfDstID(-1), -1) << rate;
    }
    // At 48 kHz destinations 512..1023 also stand in slots 1536..2047; the lower slot wins.
    auto ifc = StartEmu("/Emu:48000");
    // Slot 1536 is 512 slots into the upper half, which gives destination 512. Destination 1023
    // stands in slots 511 and 2047, and the search has to answer 511 and its source 511.
    EXPECT_EQ(ifc->GetDestChnId(1536), 512);
    EXPECT_EQ(ifc->GetDestChnNr(1023), 511);
    EXPECT_EQ(ifc->GetSrcOfDstID(1023), 511);
}

TEST(RtgIfcEmu, DestinationSearchCoversUnusableSlots) {
    auto ifc = StartEmu("/Emu:96000");
    const uint32_t w = 0x80000000u | (33u << 16) | 1200u;
    // MemWrite goes straight to the memory at byte address 0x6000 + 4 * slot. The first lookup
    // below fills the cache, so a write placed after it would not be seen. At 96 kHz the initial
    // routing reaches only destinations 0 to 1023, so slot 1500 is the one match for 1200.
    ASSERT_TRUE(ifc->MemWrite(&w, 0x6000 + 4 * 1500, 1)); // before the cache is read
    EXPECT_EQ(ifc->GetDestChnNr(1200), 1500);
    EXPECT_EQ(ifc->GetSrcOfDstID(1200), 33);
    EXPECT_EQ(ifc->GetDestChnId(1500), -1);
}

TEST(RtgIfcEmu, MemoryBounds) {
    auto ifc = StartEmu("/Emu:48000");
    // The memory spans 6144 words from 0x6000 to 0xBFFF. A count of zero is accepted even at the
    // end address 0xC000, but not at an address outside. The last two rows check for overflow: in
    // 32 bits, 0xFFFFFFFC plus 4 wraps to 0, and 0x6004 plus 4 * 0xFFFFFFFF wraps to 0x6000, which
    // would look like a valid end.
    const struct {
        uint32_t addr;
        uint32_t n;
        bool ok;
    } cases[] = {
        {0x5FFC, 1, false}, {0x6002, 1, false},     {0x6000, 6144, true},        {0x6000, 6145, false},
        {0xBFFC, 1, true},  {0xBFFC, 2, false},     {0xC000, 1, false},          {0xC000, 0, true},
        {0x0, 0, false},    {0xFFFFFFFC, 1, false}, {0x6004, 0xFFFFFFFF, false},
    };
    // The buffer holds 6145 words, enough for the largest refused count but one. The row with
    // 0xFFFFFFFF relies on the refusal coming before the buffer is touched.
    std::vector<uint32_t> buf(6145, 0xA5A5A5A5u);
    for (const auto& c : cases) {
        EXPECT_EQ(ifc->MemRead(c.addr, buf.data(), c.n), c.ok) << std::hex << c.addr << " " << c.n;
        EXPECT_EQ(ifc->MemWrite(buf.data(), c.addr, c.n), c.ok) << std::hex << c.addr << " " << c.n;
    }
    const uint32_t last = 0x12345678u;
    uint32_t back = 0;
    ASSERT_TRUE(ifc->MemWrite(&last, 0xBFFC, 1));
    ASSERT_TRUE(ifc->MemRead(0xBFFC, &back, 1));
    EXPECT_EQ(back, last);
}

TEST(RtgIfc, SetSampleRateRaisesClockModeEventOnlyWhenDue) {
    TFakeRtgIfc ifc;
    int calls = 0;
    ifc.SetOnClockModeChanged([&](TRtgIfc* sender) {
        EXPECT_EQ(sender, &ifc);
        ++calls;
    });
    // The call counts are running totals. They are compared right after each step, so the handler
    // has to run before SetSampleRate returns.
    const struct {
        uint32_t rate;
        bool force;
        int calls;
        TClockMode cm;
    } steps[] = {
        {48000, false, 1, cm48}, // from cmNA
        {48000, false, 1, cm48}, // same rate: nothing
        {44100, false, 1, cm48}, // new rate, same mode
        {44100, true, 2, cm48},  // forced
        {96000, false, 3, cm96}, {192000, false, 4, cm192},
    };
    for (const auto& s : steps) {
        ifc.SetSampleRate(s.rate, s.force);
        EXPECT_EQ(calls, s.calls) << s.rate;
        EXPECT_EQ(ifc.ClockMode(), s.cm) << s.rate;
        EXPECT_EQ(ifc.SampleRate(), s.rate);
    }
    // A refused rate is not taken, so asking for it again is refused again.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(ifc.SetSampleRate(250000, false), ERtgIfc);
    // After the refusals the last accepted rate, its 512 slots and the call count all stand
    // unchanged.
    EXPECT_EQ(ifc.SampleRate(), 192000u);
    EXPECT_EQ(ifc.MaxDestinations(), 512);
    EXPECT_EQ(calls, 4);
}

TEST(RtgIfc, ClockModeEventFromAnotherThreadWaitsForTheMainThread) {
    int argc = 1;
    char arg0[] = "device_tests";
    char* argv[] = {arg0, nullptr};
    // The application object makes this thread the main thread for Qt and lets processEvents
    // deliver queued calls. It keeps a reference to argc, which therefore has to be declared
    // before it.
    QCoreApplication app(argc, argv);

    TFakeRtgIfc ifc;
    QStringList seen;
    ifc.SetOnClockModeChanged([&](TRtgIfc*) { seen << "old"; });
    // Joining at once means the rate is already set and the event queued before the next check, so
    // nothing here depends on timing.
    std::thread([&] { ifc.SetSampleRate(96000, false); }).join();
    EXPECT_TRUE(seen.isEmpty());
    // The handler assigned when the call runs is the one called.
    ifc.SetOnClockModeChanged([&](TRtgIfc* sender) { seen << QString("new cm%1").arg(sender->ClockMode()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, QStringList{"new cm2"});

    // On the main thread the call runs before SetSampleRate returns.
    ifc.SetSampleRate(192000, false);
    EXPECT_EQ(seen, (QStringList{"new cm2", "new cm3"}));

    // A call still queued when its interface is freed is dropped.
    auto doomed = std::make_unique<TFakeRtgIfc>();
    doomed->SetOnClockModeChanged([&](TRtgIfc*) { seen << "doomed"; });
    std::thread([&] { doomed->SetSampleRate(48000, true); }).join();
    // Freed after the call was queued and before the queue runs. The handler must not run on the
    // dead object.
    doomed.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2);

    // A handler removed before the queue runs is not called.
    std::thread([&] { ifc.SetSampleRate(192000, true); }).join();
    // The rate was already 192000, so only the forced call above queues an event for this to
    // cancel.
    ifc.SetOnClockModeChanged({});
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2);
}

TEST(RtgIfc, DestinationSearchMatchesAPlainScanAfterAnyWrites) {
    TFakeRtgIfc ifc(48000);
    // A fixed seed gives the same sequence in every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20261215);
    for (size_t s = 0; s < ifc.Mem.size(); ++s)
        ifc.Mem[s] = 0x80000000u | (rng() % 12);
    // The reference answer is taken from the fake device's memory, not the cache, so it also
    // catches a write that reached only one of them.
    auto plainScan = [&](int16_t dst) -> int16_t {
        for (int s = 0; s < NumRtgSlots; ++s)
            if (static_cast<int16_t>(ifc.Mem[s] & 0x7FF) == dst) return static_cast<int16_t>(s);
        return -1;
    };
    const int16_t ids[] = {-1, 0, 1, 2, 3, 5, 8, 11, 12, 1599, 1600, 2047};
    for (int step = 0; step < 3000; ++step) {
        // Even steps use slots 0 to 39, odd steps all 2048. With so few IDs many slots share a
        // destination, and overwriting the lowest one must bring up the next higher.
        const auto slot = static_cast<int16_t>(rng() % (step % 2 ? 2048 : 40)); // crowd the low slots too
        const int16_t id = ids[rng() % std::size(ids)];
        if (step % 500 == 499)
            ifc.InvalidateSlots(static_cast<int>(rng() % 2048));
        else
            ASSERT_TRUE(ifc.SetDestChnId(slot, id));
        for (const int16_t dst : ids) {
            // IDs 1600 and 2047 can well stand in slot words, 2047 also through a stored -1, but
            // as they are no channels the search must answer -1.
            const int16_t expect = dst >= 0 && dst <= 1599 ? plainScan(dst) : -1;
            ASSERT_EQ(ifc.GetDestChnNr(dst), expect) << "step " << step << " dst " << dst;
        }
    }
}
