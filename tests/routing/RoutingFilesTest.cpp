// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "RouterTestUtil.h"
#include "config/CfgHdl.h"
#include "routing/Router.h"

namespace {

// Checks that a router's table survives being saved to and loaded from a text file, and that Init
// weighs the device's own sources against two working files. A test builds a destination tree,
// Start puts a router over it on a fresh emulated device, and OpenRtg supplies the store for Save
// and Load. The store writes its text only when destroyed, so it lives in an inner block that must
// end before ReadFile looks at the file. Most results are compared twice, in the router's table
// and in the device.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as one without text.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion here ends only this helper and marks the test as failed; the calling test
// still runs on.
void WriteFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A routing file as the main window opens it: read-write, rooted at the routing section; the
// file is written when the store goes.
std::unique_ptr<TConfig> OpenRtg(const QString& path) {
    return std::make_unique<TConfig>(path, TRouter::RoutingSection, nullptr);
}

class RoutingFilesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so tests can rely on the folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A router over the given tree on a fresh emulated device at 48 kHz.
    std::unique_ptr<TRouter> Start(const TTestTree& tree, const QString& last = {}, const QString& all = {}) {
        // Replacing ifc destroys the previous device, so a router from an earlier call must be
        // gone by now.
        ifc = StartTestIfc();
        auto r = std::make_unique<TRouter>();
        // The file names must be known before Init, because Init is what reads them to settle the
        // sources.
        r->SetLastRoutingFiles(last, all);
        uint16_t cfg = 0, hw = 0;
        r->Init(ifc.get(), tree.FirstTop(), cfg, hw);
        return r;
    }

    // Reads the real table directly, so unlike GetRoute it does not show a running preview.
    static std::vector<int16_t> Sources(const TRouter& r) {
        std::vector<int16_t> out;
        for (const auto& slot : r.RtgSlots())
            out.push_back(slot.SrcID);
        return out;
    }
    // The device's view of the same slots (no-source values as its 11 bits hold them).
    std::vector<int16_t> DeviceSources(int n) {
        std::vector<int16_t> out;
        for (int16_t i = 0; i < n; ++i)
            out.push_back(ifc->GetSrcOfDstNr(i));
        return out;
    }
    // Brings table values to the form the device holds: -1 becomes 2047 and ordinary sources stay
    // as they are.
    static std::vector<int16_t> Masked(std::vector<int16_t> v) {
        for (auto& x : v)
            x = static_cast<int16_t>(x & 0x7FF);
        return v;
    }

    QTemporaryDir dir;
    std::unique_ptr<TTestIfc> ifc;
};

TEST_F(RoutingFilesTest, SaveWritesOneEntryPerDestinationFromTheRealTable) {
    TTestTree dst, src;
    THdrNode* g = dst.Group(1, 100, 3, 0);
    THdrNode* s = src.Group(4, 203, 2, 0);
    auto r = Start(dst);
    r->SetRouteMode(rmSet);
    r->NewRouteAction();
    r->SetRoute(g, s); // no containment: 203, 204 into the first two slots
    r->SetRouteMode(rmRemove);
    // The third slot holds destination 102, still fed from 102 + 512 = 614, so this removes its
    // route and the file must show 102=-1.
    r->SetRoute(g->Subs()[2], src.Loose(1, 614, 1));
    r->SetRouteMode(rmSetPreview); // a running preview is not saved
    r->SetRoute(g, src.Loose(1, 7, 1));
    // Makes sure the preview really shows another source in slot 0, or the check that 203 is saved
    // would prove nothing.
    ASSERT_EQ(r->GetRoute(int16_t{0}), 7);

    const QString file = Path("user.rtg");
    {
        auto cfg = OpenRtg(file);
        r->Save(*cfg);
    }
    EXPECT_EQ(ReadFile(file),
              QByteArray("[Tarvo Routing Matrix Data]\r\n100=203\r\n101=204\r\n102=-1\r\n\r\n"));
}

TEST_F(RoutingFilesTest, SaveChangeLoadUndo) {
    TTestTree dst, src;
    THdrNode* g1 = dst.Group(1, 100, 8, 0);
    dst.Group(9, 300, 4, 8);
    THdrNode* s1 = src.Group(1, 200, 8, 0);
    auto r = Start(dst);
    const auto saved = Sources(*r);
    const QString file = Path("user.rtg");
    {
        auto cfg = OpenRtg(file);
        r->Save(*cfg);
    }

    r->SetRouteMode(rmSet);
    r->NewRouteAction();
    r->SetRoute(g1, s1);
    const auto changed = Sources(*r);
    ASSERT_NE(changed, saved);

    int heard = 0;
    // Registered after the routes were set, so only the load is counted.
    const TRouter::TListener l = r->ListenRoutingChanged([&] { ++heard; });
    {
        auto cfg = OpenRtg(file);
        r->Load(*cfg);
    }
    EXPECT_EQ(Sources(*r), saved);
    EXPECT_EQ(heard, 1); // once for the whole load
    EXPECT_EQ(Masked(DeviceSources(12)), Masked(saved));
    r->UndoRouteAction(); // the load is one block
    EXPECT_EQ(Sources(*r), changed);
    EXPECT_EQ(Masked(DeviceSources(12)), Masked(changed));
    r->RedoRouteAction();
    EXPECT_EQ(Sources(*r), saved);
}

TEST_F(RoutingFilesTest, LoadFindsDestinationsWhereverTheLayoutPutsThem) {
    const QString file = Path("user.rtg");
    // Covers what a file may contain: entries out of order, blanks around key and value, a value
    // that is no number, a destination not in the layout, and a key under another section.
    WriteFile(file, "[Tarvo Routing Matrix Data]\r\n"
                    "300=5\r\n301=6\r\n100=7\r\n 101 = 8 \r\n102=abc\r\n999=1\r\n"
                    "[Other]\r\n103=9\r\n");
    TTestTree dst;
    dst.Group(1, 300, 2, 0); // the file's order reversed
    dst.Group(3, 100, 4, 2);
    dst.Group(7, 100, 1, 6); // a destination held by two slots takes its value in both
    auto r = Start(dst);
    {
        auto cfg = OpenRtg(file);
        r->Load(*cfg);
    }
    // 102 is no number and 103 has no entry in the section: their routes go.
    EXPECT_EQ(Sources(*r), (std::vector<int16_t>{5, 6, 7, 8, -1, -1, 7}));
    EXPECT_EQ(Masked(DeviceSources(7)), Masked(Sources(*r)));
    // All seven slots make an item, the two that lose their route included, and all share one
    // block.
    EXPECT_EQ(r->UnReDo().Count(), 7);
    EXPECT_EQ(r->UnReDo().CurrentBlockID(), 1u);
}

TEST_F(RoutingFilesTest, SaveOfADestinationHeldTwiceKeepsTheLastSlot) {
    TTestTree dst, src;
    dst.Group(1, 100, 1, 0);
    THdrNode* second = dst.Group(2, 100, 1, 1);
    auto r = Start(dst);
    r->SetRouteMode(rmSet);
    r->NewRouteAction();
    // Slot 0 still has 612 for the same destination 100. Both slots save under the key 100, and
    // slot 1 comes later, so its 42 is what remains.
    r->SetRoute(second, src.Loose(1, 42, 1));
    const QString file = Path("user.rtg");
    {
        auto cfg = OpenRtg(file);
        r->Save(*cfg);
    }
    EXPECT_EQ(ReadFile(file), QByteArray("[Tarvo Routing Matrix Data]\r\n100=42\r\n\r\n"));
}

// A destination without an entry loses its route, so a file without entries clears the whole
// table.
TEST_F(RoutingFilesTest, EmptyFileRemovesEveryRouteAsOneUndoableBlock) {
    TTestTree dst;
    dst.Group(1, 100, 4, 0);
    auto r = Start(dst);
    const auto before = Sources(*r);
    const QString file = Path("empty.rtg");
    WriteFile(file, "");
    {
        auto cfg = OpenRtg(file);
        r->Load(*cfg);
    }
    EXPECT_EQ(Sources(*r), (std::vector<int16_t>{-1, -1, -1, -1}));
    EXPECT_EQ(DeviceSources(4), (std::vector<int16_t>{2047, 2047, 2047, 2047}));
    r->UndoRouteAction();
    EXPECT_EQ(Sources(*r), before);
}

TEST_F(RoutingFilesTest, LoadSkipsSlotsTheDeviceRefuses) {
    TTestTree dst;
    dst.Group(1, 100, 4, 0);
    auto r = Start(dst);
    const QString file = Path("user.rtg");
    WriteFile(file, "[Tarvo Routing Matrix Data]\r\n100=1\r\n101=2\r\n102=3\r\n103=4\r\n");
    // Set after Start, so that only the load meets the refusal and Init's own writes go through.
    ifc->FailSlot = 1;
    {
        auto cfg = OpenRtg(file);
        r->Load(*cfg);
    }
    // Slot 1 keeps 613 and makes no undo item, while the slots after it are still loaded.
    EXPECT_EQ(Sources(*r), (std::vector<int16_t>{1, 613, 3, 4}));
    EXPECT_EQ(DeviceSources(4), Sources(*r));
    EXPECT_EQ(r->UnReDo().Count(), 3);
}

TEST_F(RoutingFilesTest, LoadDuringPreviewStillReachesTheDevice) {
    TTestTree dst, src;
    THdrNode* g = dst.Group(1, 100, 2, 0);
    auto r = Start(dst);
    const QString file = Path("user.rtg");
    WriteFile(file, "[Tarvo Routing Matrix Data]\r\n100=1\r\n101=2\r\n");
    r->SetRouteMode(rmSetPreview);
    // Puts 50 and 51 into the copy, which the load has to replace with 1 and 2.
    r->SetRoute(g, src.Loose(1, 50, 2));
    {
        auto cfg = OpenRtg(file);
        r->Load(*cfg);
    }
    EXPECT_EQ(r->GetRoute(int16_t{0}), 1); // the copy shows it too
    // Dropping the copy shows that the load went into the real table as well.
    r->SetRouteMode(rmNone);
    EXPECT_EQ(Sources(*r), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(DeviceSources(2), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(r->UnReDo().Count(), 2);
}

// Layout: A = destinations 100-103 in slots 0-3, B = 1040-1043 in slots 4-7. The device at 48 kHz
// feeds 100-103 from 612-615 and 1040-1043 from 528-531; the default sources are 612-615 and 0.
class SyncTest : public RoutingFilesTest {
protected:
    SyncTest() {
        dst.Group(1, 100, 4, 0);
        dst.Group(5, 1040, 4, 4);
    }
    // The value 1 turns up in no expected result: for the last file only the presence of a
    // destination matters, not its source.
    const QByteArray lastText = "[Tarvo Routing Matrix Data]\r\n1040=1\r\n1041=1\r\n101=1\r\n";
    const QByteArray allText = "[Tarvo Routing Matrix Data]\r\n100=7\r\n1042=9\r\n1043=abc\r\n101=8\r\n";
    TTestTree dst;
};

TEST_F(SyncTest, WorkingFilesDecideForDestinationsNewToTheLastLayout) {
    const QString last = Path("matrix_lrtg~.rtg"), all = Path("matrix_lrtg_all~.rtg"),
                  none = Path("none.rtg");
    WriteFile(last, lastText);
    WriteFile(all, allText);
    struct Case {
        const char* what;
        QString last, all;
        std::vector<int16_t> expected;
    };
    // In the case with both files, 101, 1040 and 1041 are listed in the last one and keep 613, 528
    // and 529. Of the others, 100 and 1042 take the remembered 7 and 9, 102 and 103 are in neither
    // file and take their defaults 614 and 615, and 1043, whose entry is no number, takes its
    // default 0. The remembered 8 for 101 is not used.
    const Case cases[] = {
        {"no files: the device's sources", {}, {}, {612, 613, 614, 615, 528, 529, 530, 531}},
        {"only the accumulated file: still the device's",
         none,
         all,
         {612, 613, 614, 615, 528, 529, 530, 531}},
        {"both: listed keep the device's, others remembered or default",
         last,
         all,
         {7, 613, 614, 615, 528, 529, 9, 0}},
        {"only the last file: others take their default", last, none, {612, 613, 614, 615, 528, 529, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Start(dst, c.last, c.all);
        EXPECT_EQ(Sources(*r), c.expected);
        EXPECT_EQ(DeviceSources(8), c.expected);
        // Settling the sources at start is no user action, so there must be nothing to undo.
        EXPECT_EQ(r->UnReDo().Count(), 0);
    }
    // Reading the working files leaves them as they were.
    EXPECT_EQ(ReadFile(last), lastText);
    EXPECT_EQ(ReadFile(all), allText);
    // Looking for a missing working file must not create it.
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(SyncTest, AnUnreadableLastFileCountsAsAbsent) {
    const QString last = Path("matrix_lrtg~.rtg");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("matrix_lrtg~.rtg"))); // a folder, not a file
    auto r = Start(dst, last, {});
    // The same result as with no files at all: a last file that cannot be read must not make every
    // destination count as new.
    EXPECT_EQ(Sources(*r), (std::vector<int16_t>{612, 613, 614, 615, 528, 529, 530, 531}));
}

} // namespace
