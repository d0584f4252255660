// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceFakes.h"

#include <functional>
#include <gtest/gtest.h>

TEST(VolIfc, ArgumentChecksDecideWhatReachesThePrimitives) {
    // Volume values run from 0 to 32768 and source IDs from 0 to 1599, while slots have only a
    // lower bound. Slot levels are accepted from -90 to 0, and NaN is refused. The accepted levels
    // arrive as -1 because the base class has no level curve and FtoV answers -1, a value the V
    // setters themselves would refuse.
    const struct {
        const char* what;
        std::function<void(TVolIfc&)> call;
        QString reached; // empty: the primitive must not be called
    } cases[] = {
        {"src vol 0 32768", [](TVolIfc& v) { v.SetSourceIdVolV(0, 32768); }, "SetSrcVol 0 32768"},
        {"src vol 1599 0", [](TVolIfc& v) { v.SetSourceIdVolV(1599, 0); }, "SetSrcVol 1599 0"},
        {"src vol 0 32769", [](TVolIfc& v) { v.SetSourceIdVolV(0, 32769); }, {}},
        {"src vol 0 -1", [](TVolIfc& v) { v.SetSourceIdVolV(0, -1); }, {}},
        {"src vol 1600 0", [](TVolIfc& v) { v.SetSourceIdVolV(1600, 0); }, {}},
        {"src vol -1 0", [](TVolIfc& v) { v.SetSourceIdVolV(-1, 0); }, {}},
        {"src level 0.0", [](TVolIfc& v) { v.SetSourceIdVolF(7, 0.0f); }, "SetSrcVol 7 -1"},
        {"src level 0.5", [](TVolIfc& v) { v.SetSourceIdVolF(7, 0.5f); }, {}},
        {"src level 1600", [](TVolIfc& v) { v.SetSourceIdVolF(1600, -3.0f); }, {}},
        {"src mute", [](TVolIfc& v) { v.SetSourceIdMute(12, true); }, "SetSrcMute 12 1"},
        {"src mute 1600", [](TVolIfc& v) { v.SetSourceIdMute(1600, true); }, {}},
        {"slot level 0.0", [](TVolIfc& v) { v.SetSlotVolF(ctDest, 3, 0.0f); }, "SetSlotVol dest 3 -1 0"},
        {"slot level -90", [](TVolIfc& v) { v.SetSlotVolF(ctDest, 3, -90.0f); }, "SetSlotVol dest 3 -1 0"},
        {"slot level -90.5", [](TVolIfc& v) { v.SetSlotVolF(ctDest, 3, -90.5f); }, {}},
        {"slot level 0.5", [](TVolIfc& v) { v.SetSlotVolF(ctDest, 3, 0.5f); }, {}},
        {"slot level NaN",
         [](TVolIfc& v) { v.SetSlotVolF(ctDest, 3, std::numeric_limits<float>::quiet_NaN()); },
         {}},
        {"slot vol", [](TVolIfc& v) { v.SetSlotVolV(ctSrc, 30000, 32768); }, "SetSlotVol src 30000 32768 0"},
        {"slot vol -1 slot", [](TVolIfc& v) { v.SetSlotVolV(ctSrc, -1, 5); }, {}},
        {"slot vol 32769", [](TVolIfc& v) { v.SetSlotVolV(ctSrc, 1, 32769); }, {}},
        {"slot mute", [](TVolIfc& v) { v.SetSlotMute(ctSrc, 0, false); }, "SetSlotMute src 0 0"},
        {"slot mute -1", [](TVolIfc& v) { v.SetSlotMute(ctDest, -1, true); }, {}},
    };
    // A new recorder for each row keeps the calls apart. The whole list is compared, so a second
    // call would fail the row as well.
    for (const auto& c : cases) {
        TRecordingVolIfc vol;
        c.call(vol);
        EXPECT_EQ(vol.Calls, c.reached.isEmpty() ? QStringList{} : QStringList{c.reached}) << c.what;
    }
}

TEST(VolIfc, ReadsGiveMarkersForBadArgumentsAndPrimitiveAnswersOtherwise) {
    TRecordingVolIfc vol;
    // Both answers differ from the markers for bad arguments, -1 and false, so a getter that asked
    // the primitive in spite of a bad argument would show in its result.
    vol.VolAnswer = 777;
    vol.MuteAnswer = true;
    EXPECT_EQ(vol.GetSourceIdVolV(1600), -1);
    EXPECT_EQ(vol.GetSourceIdVolF(-1), -999.0f);
    EXPECT_FALSE(vol.GetSourceIdMute(1600));
    EXPECT_EQ(vol.GetSlotVolV(ctDest, -1), -1);
    EXPECT_EQ(vol.GetSlotVolF(ctDest, -2), -999.0f);
    EXPECT_FALSE(vol.GetSlotMute(ctSrc, -1));
    // Checked before the valid reads below, which add to the same list.
    EXPECT_TRUE(vol.Calls.isEmpty());

    EXPECT_EQ(vol.GetSourceIdVolV(1599), 777);
    // The primitive is asked and answers 777, but converting that gives the marker -999, so this
    // result alone does not tell a bad argument from a missing curve. The call list below does.
    EXPECT_EQ(vol.GetSourceIdVolF(0), -999.0f); // the base has no level curve
    EXPECT_TRUE(vol.GetSourceIdMute(0));
    EXPECT_EQ(vol.GetSlotVolV(ctSrc, 4000), 777); // no upper bound on slots here
    EXPECT_EQ(vol.GetSlotVolF(ctDest, 0), -999.0f);
    EXPECT_TRUE(vol.GetSlotMute(ctDest, 9));
    EXPECT_EQ(vol.Calls, (QStringList{"GetSrcVol 1599", "GetSrcVol 0", "GetSrcMute 0", "GetSlotVol src 4000",
                                      "GetSlotVol dest 0", "GetSlotMute dest 9"}));
    // Both arguments are in range: the base class answers with its markers for any volume until a
    // derived class supplies a curve.
    EXPECT_EQ(vol.VtoF(32768), -999.0f);
    EXPECT_EQ(vol.FtoV(-6.0f), -1);
}
