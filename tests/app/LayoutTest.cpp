// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing layouts, the axes, the view file and the clock modes, on real stores,
// headers, router and matrix, with a private profile folder.
#include "AppTestUtil.h"

#include "app/Application.h"
#include "app/Program.h"
#include "app/frm_Main.h"
#include "config/CfgHdl.h"
#include "headers/Headers.h"
#include "matrix/Matrix.h"
#include "routing/Router.h"

#include <QFile>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

// A test prepares its files first (the archive, the view file, the rate) and then calls Start(),
// since FormCreate() reads them there and then. Windows are locals of the tests, so they are gone
// before TearDown() runs and before Env and Dlg are destroyed.
class LayoutTest : public ::testing::Test {
protected:
    // The arguments and the exception handler belong to the process, not to a window. Without the
    // reset, a rate set by one test would decide which layout file the next one opens.
    void TearDown() override {
        TProgram::SetArguments({});
        TApplication::Instance()->SetOnException(nullptr);
    }
    // Must come before Start(). Tests that skip it run with the empty argument list and open the
    // 48k file.
    void Rate(const QString& R) {
        TProgram::SetArguments({QStringLiteral("prog"), QStringLiteral("1: Tarvo"), R});
    }
    // The archive holds the 48 kHz layout alone, so a window started at another rate finds no file
    // of its own.
    void Archive(const QByteArray& Layout48) {
        MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_48k~.wcf"), Layout48}});
    }
    // What FormCreate() throws goes on to the test, and the unique_ptr frees the half-started
    // window on the way. The window is not shown here; tests that need it visible call show()
    // themselves.
    std::unique_ptr<TfrmMain> Start() {
        auto frm = std::make_unique<TfrmMain>();
        frm->FormCreate();
        return frm;
    }
    // Reads the entry back from disk through a store of its own, so it tells what was written and
    // not what the window holds in memory. A missing entry gives an empty string, which matches
    // neither axis word.
    static QString Dimension(const QString& File, const QString& Section) {
        TConfig cfg(File, QStringLiteral("Matrix"), nullptr, true);
        TCfgPathLevel level(cfg, &cfg, Section);
        return cfg.ReadString(QStringLiteral("Dimension"), QString());
    }

    // Declared before Dlg, so it is built first and destroyed last.
    TTestEnv Env;
    // Answers queues the file names the next file dialogs return, and Messages collects the texts
    // of message boxes, so no test waits for a user.
    TFakeDialogs Dlg;
};

} // namespace

TEST_F(LayoutTest, ShippedLayoutsOpenAtTheirRates) {
    // QFile::copy() does not overwrite, so this counts on there being no archive at that path yet.
    QFile::copy(QStringLiteral(TARVO_ARCHIVE), Env.ArchivePath());
    struct TCase {
        QString Rate;
        TClockMode CM;
        int DestChannels;
    } cases[] = {{QStringLiteral("/Emu:48000"), cm48, 1600},
                 {QStringLiteral("/Emu:96000"), cm96, 816},
                 {QStringLiteral("/Emu:192000"), cm192, 432}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rate.toStdString());
        Rate(c.Rate);
        auto frm = Start();
        EXPECT_EQ(frm->ClockMode(), c.CM);
        ASSERT_TRUE(frm->LayoutOpen());
        ASSERT_NE(frm->Matrix(), nullptr);
        ASSERT_NE(frm->Router(), nullptr);
        EXPECT_EQ(frm->CurrentStatusType(), stNormal) << frm->StatusText().toStdString();
        EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Sources"));
        EXPECT_EQ(frm->HorzLabelText(), QStringLiteral("Sources"));
        EXPECT_EQ(frm->VertLabelText(), QStringLiteral("Destinations"));
        EXPECT_EQ(frm->Router()->RtgSlotCount(), c.DestChannels);
        // The device's default routing shows: network B's outputs (first in the layout) are fed
        // from network A, network A's from network B.
        EXPECT_EQ(frm->Router()->GetRoute(0), 0);
        EXPECT_EQ(frm->Router()->GetRoute(1), 1);
        // The slot looked at moves with the rate while the expected source stays 512: with 1600
        // slots it is slot 512, with 816 slot 256, with 432 slot 128. Slots 0 and 1 above take
        // sources 0 and 1 at all three rates.
        EXPECT_EQ(frm->Router()->GetRoute(c.DestChannels == 1600  ? 512
                                          : c.DestChannels == 816 ? 256
                                                                  : 128),
                  512);
        for (QAction* a : {frm->actSwap, frm->actLoadCfg, frm->actSaveCfg, frm->actLoadRtg, frm->actSaveRtg})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        // The corner takes the headers' depths; the window cannot shrink past it.
        EXPECT_EQ(frm->CornerPanel()->height(), qRound(frm->HeaderH()->Height()));
        // The header's depth is a fraction and the panel's size whole pixels, hence the rounding;
        // the minimum sizes below build on the rounded value.
        EXPECT_EQ(frm->CornerPanel()->width(), qRound(frm->HeaderV()->Width()));
        EXPECT_EQ(frm->minimumWidth(), 8 + frm->CornerPanel()->width() + 16);
        EXPECT_EQ(frm->minimumHeight(), 22 + 8 + frm->CornerPanel()->height() + 32);
    }
}

TEST_F(LayoutTest, MissingPerRateFileLeavesOnlyLoadLayoutWithTheStatusError) {
    Archive(MiniLayout({}, {}));
    // The archive has only the 48k file, so at this rate matrix_96k~.wcf is looked for and is in
    // neither the archive nor the user folder. The start does not throw: the window comes up
    // without a matrix.
    Rate(QStringLiteral("/Emu:96000"));
    auto frm = Start();
    EXPECT_FALSE(frm->LayoutOpen());
    EXPECT_EQ(frm->Matrix(), nullptr);
    EXPECT_EQ(frm->CurrentStatusType(), stError);
    EXPECT_EQ(frm->StatusText(),
              QStringLiteral("Error: \"%1\" not found. Load layout file manually. (Click to remove message)")
                  .arg(Env.UserFile(QStringLiteral("matrix_96k~.wcf"))));
    EXPECT_TRUE(frm->actLoadCfg->isEnabled());
    // These four work on an open layout, so they stay off until one is loaded.
    for (QAction* a : {frm->actSwap, frm->actSaveCfg, frm->actLoadRtg, frm->actSaveRtg})
        EXPECT_FALSE(a->isEnabled());
    // Not opened, not written.
    EXPECT_FALSE(QFile::exists(Env.UserFile(QStringLiteral("matrix_view.cfg"))));
}

// Sources lie along the top unless the entries say otherwise. Words are compared without regard to
// case or surrounding blanks, so " HORIZONTAL\t" for the destinations turns the axes, and so does
// "Vertical" for the sources alone. When both claim "horizontal" the sources win, and an unknown
// word such as "diagonal" counts for nothing.
TEST_F(LayoutTest, DimensionEntriesDecideTheAxes) {
    struct TCase {
        QByteArray Src, Dst;
        QString Horizontal;
    } cases[] = {
        {{}, {}, QStringLiteral("Sources")},
        {{}, " HORIZONTAL\t", QStringLiteral("Destinations")},
        {"Vertical", {}, QStringLiteral("Destinations")},
        {"horizontal", "horizontal", QStringLiteral("Sources")},
        {"diagonal", "vertical", QStringLiteral("Sources")},
        {"", "Horizontal", QStringLiteral("Destinations")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(("src=" + c.Src + " dst=" + c.Dst).toStdString());
        // A start takes the layout from the archive again, so the file left by the case before
        // does not decide the axes of this one.
        Archive(MiniLayout(c.Src, c.Dst));
        auto frm = Start();
        ASSERT_TRUE(frm->LayoutOpen());
        EXPECT_EQ(frm->SectionHorizontal(), c.Horizontal);
        EXPECT_EQ(frm->HorzLabelText(), c.Horizontal);
        EXPECT_EQ(frm->SectionVertical(), c.Horizontal == QLatin1String("Sources")
                                              ? QStringLiteral("Destinations")
                                              : QStringLiteral("Sources"));
        EXPECT_EQ(frm->VertLabelText(), frm->SectionVertical());
    }
}

TEST_F(LayoutTest, SwapWritesTheLayoutFileAndTwiceReturns) {
    Archive(MiniLayout({}, {}));
    auto frm = Start();
    const QString file = Env.UserFile(QStringLiteral("matrix_48k~.wcf"));
    // The file is checked straight after the trigger, with the window still open: the swap itself
    // writes both entries and does not wait for the close.
    frm->actSwap->trigger();
    EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Destinations"));
    EXPECT_EQ(Dimension(file, QStringLiteral("Sources")), QStringLiteral("vertical"));
    EXPECT_EQ(Dimension(file, QStringLiteral("Destinations")), QStringLiteral("horizontal"));
    // The swap closes and reopens the layout, so matrix, headers and router must be fetched again
    // afterwards; pointers taken before it are stale.
    ASSERT_NE(frm->Matrix(), nullptr);
    frm->actSwap->trigger();
    EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Sources"));
    EXPECT_EQ(Dimension(file, QStringLiteral("Sources")), QStringLiteral("horizontal"));
    EXPECT_EQ(Dimension(file, QStringLiteral("Destinations")), QStringLiteral("vertical"));
    EXPECT_EQ(frm->CurrentStatusType(), stNormal) << frm->StatusText().toStdString();
}

TEST_F(LayoutTest, ViewAndExpansionSurviveCloseAndRestart) {
    Archive(MiniLayout({}, {}));
    {
        auto frm = Start();
        // The second top-level group of the sources; the first one is taken below. Each is
        // switched away from the state it starts in, so that after the restart a restored state
        // cannot be mistaken for the default.
        auto* ana = qobject_cast<TBaseHeader*>(frm->HeaderH()->Node()->FirstSub()->Next()->Data.C);
        ASSERT_NE(ana, nullptr);
        // Off the first branch a group starts collapsed.
        EXPECT_FALSE(ana->Expanded());
        ana->SetExpanded(true);
        auto* net = qobject_cast<TBaseHeader*>(frm->HeaderH()->Node()->FirstSub()->Data.C);
        EXPECT_TRUE(net->Expanded());
        net->SetExpanded(false);
        frm->setGeometry(60, 70, 700, 500);
        frm->actSwap->trigger(); // close and reopen: the state goes with the section, not the edge
        // Fetched anew, and from the other header: after the swap the sources run down the left
        // side.
        ana = qobject_cast<TBaseHeader*>(frm->HeaderV()->Node()->FirstSub()->Next()->Data.C);
        EXPECT_TRUE(ana->Expanded());
        // The close writes the view file, and the end of the block destroys the window, so the
        // second window can know the state from the files alone.
        EXPECT_TRUE(frm->close());
        EXPECT_TRUE(QFile::exists(Env.UserFile(QStringLiteral("matrix_lrtg~.rtg"))));
        EXPECT_TRUE(QFile::exists(Env.UserFile(QStringLiteral("matrix_lrtg_all~.rtg"))));
    }
    // The archive resets the layout (its swap is gone); the view file keeps window and groups.
    auto frm = Start();
    // The swap was written to the layout file, yet it does not last: the axes are back to the
    // archive's, while the checks below find the groups and the size as they were left.
    EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Sources"));
    EXPECT_TRUE(qobject_cast<TBaseHeader*>(frm->HeaderH()->Node()->FirstSub()->Next()->Data.C)->Expanded());
    EXPECT_FALSE(qobject_cast<TBaseHeader*>(frm->HeaderH()->Node()->FirstSub()->Data.C)->Expanded());
    EXPECT_EQ(frm->Width(), 700);
    EXPECT_EQ(frm->Height(), 500);
    const QByteArray view = ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg")));
    EXPECT_TRUE(view.startsWith("[Matrix\\Window]\r\nLeft=")) << view.left(200).toStdString();
    EXPECT_TRUE(view.contains("\r\nUserCfgFln=\r\n"));
    EXPECT_FALSE(view.contains("LastRtg"));
}

TEST_F(LayoutTest, UserLayoutNamedByTheViewFile) {
    Archive(MiniLayout({}, {}));
    // The file is deliberately not created yet; the first half of the test needs the name to lead
    // nowhere.
    const QString user = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
    // A user layout that no longer exists: the per-rate file opens and the name is dropped.
    WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")),
              "[Matrix\\Window]\r\nUserCfgFln=" + user.toUtf8() + "\r\n\r\n");
    {
        auto frm = Start();
        ASSERT_TRUE(frm->LayoutOpen());
        EXPECT_EQ(frm->UserCfgFln(), QString());
        frm->close();
    }
    // Forgetting the name in memory is not enough: the close must also write it out empty, or the
    // next start would look for the file again.
    EXPECT_TRUE(ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg"))).contains("\r\nUserCfgFln=\r\n"));

    // A user layout that exists opens at every rate; more destinations than slots warn. The view
    // file is read only when the per-rate file is there.
    MakeZip(Env.ArchivePath(), {{QStringLiteral("matrix_192k~.wcf"), MiniLayout({}, {})}});
    // The layout ends up with two destinations more than the number given: 600 makes the 602 of
    // the warning, and 6 in a later test makes 8 slots. Putting the destinations along the top
    // tells this layout from the archive's, which has the sources there.
    WriteFile(user, MiniLayout({}, "horizontal", 600));
    WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")),
              "[Matrix\\Window]\r\nUserCfgFln=" + user.toUtf8() + "\r\n\r\n");
    Rate(QStringLiteral("/Emu:192000"));
    auto frm = Start();
    EXPECT_EQ(frm->UserCfgFln(), user);
    EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Destinations"));
    EXPECT_EQ(frm->StatusText(),
              QStringLiteral("Warning: More destinations configured than supported by hardware (602). "
                             "Routing possible for destinations 1-512 only. (Click to remove message)"));
    // The slots stop at the 512 the hardware takes at this rate; the 90 destinations above that
    // are shown in the count of the warning but cannot be routed.
    EXPECT_EQ(frm->Router()->RtgSlotCount(), 512);
}

TEST_F(LayoutTest, LayoutWithoutASectionEndsTheStart) {
    QByteArray layout = MiniLayout({}, {});
    // The search text has no closing bracket, so the sections of the groups below Destinations are
    // renamed along with the section itself.
    layout.replace("[Matrix\\Destinations", "[Matrix\\Targets");
    Archive(layout);
    try {
        // The exception leaves FormCreate() and is caught here by its message; the next line is
        // reached only if the layout was wrongly accepted.
        Start();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Matrix::Load: Destinations Configuration not found"));
    }
}

// A file that cannot be written does not keep the window: the close goes through at once, the
// other files are written, and a message box names the one that failed.
TEST_F(LayoutTest, FailedWriteOnCloseEndsTheWindowAndNamesTheFile) {
    Archive(MiniLayout({}, {}));
    auto frm = Start();
    // Gives the layout file a state of its own, "vertical" for the sources, which is looked for
    // after the failed close.
    frm->actSwap->trigger();
    // A folder where the view file goes: its write fails, the others do not.
    QFile::remove(Env.UserFile(QStringLiteral("matrix_view.cfg")));
    // A folder cannot be opened as a file for writing, which makes just this one write fail
    // whatever rights the test runs with. The file must be removed first, as mkpath() cannot make
    // a folder where a file stands.
    ASSERT_TRUE(QDir().mkpath(Env.UserFile(QStringLiteral("matrix_view.cfg"))));
    // Without this the window would count as not visible from the start, and the check after the
    // close would prove nothing.
    frm->show();
    EXPECT_TRUE(frm->close());
    EXPECT_FALSE(frm->isVisible());
    EXPECT_FALSE(frm->LayoutOpen());
    // One box for the whole close, not one for each attempt or file.
    ASSERT_EQ(Dlg.Messages.size(), 1);
    EXPECT_TRUE(Dlg.Messages.front().contains(
        QStringLiteral("Cannot create file \"%1\".")
            .arg(QDir::toNativeSeparators(Env.UserFile(QStringLiteral("matrix_view.cfg"))))))
        << Dlg.Messages.front().toStdString();
    EXPECT_EQ(Dimension(Env.UserFile(QStringLiteral("matrix_48k~.wcf")), QStringLiteral("Sources")),
              QStringLiteral("vertical"));
    EXPECT_TRUE(QFile::exists(Env.UserFile(QStringLiteral("matrix_lrtg~.rtg"))));
    EXPECT_TRUE(QFile::exists(Env.UserFile(QStringLiteral("matrix_lrtg_all~.rtg"))));
}

namespace {

// Groups nested Levels deep in the first source group of a small layout.
QByteArray DeepLayout(int Levels) {
    QByteArray t = MiniLayout({}, {});
    QByteArray path = "Matrix\\Sources\\0";
    for (int d = 0; d < Levels - 1; ++d) {
        path += "\\0";
        t += "[" + path + "]\r\nChns=1\r\n";
    }
    return t;
}

const QString TextFile = QStringLiteral("notes.txt");
// There is no section in it at all, so loading stops at the first one needed, Sources.
const QByteArray TextBytes = "Not a layout at all.\n";

} // namespace

// A layout of the user's that the view file remembers and that no longer opens: the working
// layout opens instead, the status line names the file and why, the name is forgotten, and the
// file stays as it was. The working layout's own failure still ends the start.
TEST_F(LayoutTest, ARememberedLayoutThatFailsGivesWayToTheWorkingLayout) {
    // One file lacks the sections altogether; the other has them but goes one level past the
    // limit, the smallest depth that is refused. The expected path therefore repeats "\0"
    // MaxNesting + 1 times.
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Why;
    } cases[] = {
        {"not a layout", TextBytes, QStringLiteral("Matrix::Load: Sources Configuration not found")},
        {"nested too deeply", DeepLayout(TBaseHeader::MaxNesting + 1),
         QStringLiteral("Init: ERROR. Groups nested too deeply in \"Matrix\\Sources%1\": a header holds at "
                        "most 32 levels")
             .arg(QStringLiteral("\\0").repeated(TBaseHeader::MaxNesting + 1))},
    };
    Archive(MiniLayout({}, {}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString user = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
        WriteFile(user, c.Bytes);
        WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")),
                  "[Matrix\\Window]\r\nUserCfgFln=" + user.toUtf8() + "\r\n\r\n");
        {
            auto frm = Start();
            ASSERT_TRUE(frm->LayoutOpen());
            EXPECT_EQ(frm->UserCfgFln(), QString());
            // Two top-level groups are the working layout's; nothing that was built from the
            // failed file before it was given up is left in the header.
            EXPECT_EQ(frm->HeaderH()->Node()->Subs().size(), 2u);
            EXPECT_EQ(frm->CurrentStatusType(), stError);
            EXPECT_EQ(frm->StatusText(),
                      QStringLiteral("Error: Layout file \"%1\" cannot be opened: %2. The working "
                                     "layout is open instead. (Click to remove message)")
                          .arg(QDir::toNativeSeparators(user), c.Why));
            // The failure is told in the status line alone, so a start is not held up by a box.
            EXPECT_TRUE(Dlg.Messages.isEmpty());
            EXPECT_TRUE(frm->close());
        }
        // Read after the close, because the start itself leaves the view file alone and the name
        // is dropped from it only when the window goes.
        EXPECT_TRUE(
            ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg"))).contains("\r\nUserCfgFln=\r\n"));
        EXPECT_EQ(ReadFile(user), c.Bytes);
    }

    // The last close left no user layout in the view file, so this start has just the archive's
    // layout, 40 levels deep, and nothing to fall back on.
    Archive(DeepLayout(40));
    try {
        Start();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Init: ERROR. Groups nested too deeply in")))
            << E.Message().toStdString();
    }
}

// "Load Layout ..." with a file that does not open: the layout open before stays open and usable,
// the view file goes on naming it, the status line names the chosen file, and that file is left
// as it was.
TEST_F(LayoutTest, ALayoutThatFailsToLoadLeavesTheOpenOneInPlace) {
    Archive(MiniLayout({}, {}));
    const QString mine = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
    // Eight slots and destinations along the top mark this layout; the checks after each failed
    // load look for both to see that it is still the open one.
    WriteFile(mine, MiniLayout({}, "horizontal", 6));
    const QString text = QDir(Env.Home()).filePath(TextFile);
    const QString deep = QDir(Env.Home()).filePath(QStringLiteral("deep.cfg"));
    WriteFile(text, TextBytes);
    WriteFile(deep, DeepLayout(100));
    {
        // A first window loads the layout and closes, which puts its name into the view file; the
        // windows below open it from there without a dialog.
        auto frm = Start();
        Dlg.Answers << mine;
        frm->actLoadCfg->trigger();
        ASSERT_EQ(frm->UserCfgFln(), mine);
        EXPECT_TRUE(frm->close());
    }
    // The second file is 100 levels deep, yet the message names the path with MaxNesting + 1
    // levels: reading stops at the first level too many and goes no deeper.
    const struct {
        QString File;
        QString Why;
    } cases[] = {{text, QStringLiteral("Matrix::Load: Sources Configuration not found")},
                 {deep, QStringLiteral("Init: ERROR. Groups nested too deeply in \"Matrix\\Sources%1\": a "
                                       "header holds at most 32 levels")
                            .arg(QStringLiteral("\\0").repeated(TBaseHeader::MaxNesting + 1))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        auto frm = Start();
        // Holds in the second round only if the failed load and the close of the first one left
        // the name in the view file.
        ASSERT_EQ(frm->UserCfgFln(), mine);
        Dlg.Answers << c.File;
        frm->actLoadCfg->trigger();
        ASSERT_TRUE(frm->LayoutOpen());
        EXPECT_EQ(frm->UserCfgFln(), mine);
        EXPECT_EQ(frm->SectionHorizontal(), QStringLiteral("Destinations"));
        EXPECT_TRUE(frm->actSaveRtg->isEnabled());
        EXPECT_EQ(frm->Router()->RtgSlotCount(), 8);
        EXPECT_EQ(frm->StatusText(),
                  QStringLiteral("Error: Layout file \"%1\" cannot be opened: %2. The layout "
                                 "open before stays open. (Click to remove message)")
                      .arg(QDir::toNativeSeparators(c.File), c.Why));
        EXPECT_TRUE(frm->close());
    }
    EXPECT_TRUE(ReadFile(Env.UserFile(QStringLiteral("matrix_view.cfg")))
                    .contains("\r\nUserCfgFln=" + mine.toUtf8() + "\r\n"));
    EXPECT_EQ(ReadFile(text), TextBytes);
    EXPECT_EQ(ReadFile(deep), DeepLayout(100));
    auto frm = Start();
    EXPECT_EQ(frm->UserCfgFln(), mine);
}

TEST_F(LayoutTest, ScrollBoxesAndMatrixFollowTheWindowSize) {
    Archive(MiniLayout({}, {}));
    auto frm = Start();
    frm->show();
    // First larger, then smaller, so that both growing and shrinking are followed.
    for (const QSize size : {QSize(900, 700), QSize(500, 400)}) {
        frm->resize(size);
        // Lets the pending resize events through before the positions are read.
        QCoreApplication::processEvents();
        const QWidget* client = frm->centralWidget();
        const QScrollArea* h = frm->ScrollBoxH();
        const QScrollArea* v = frm->ScrollBoxV();
        const QWidget* m = frm->Matrix();
        // The header boxes reach the window's edge, and the matrix ends 4 pixels short of it on
        // both sides: in a client area 900 wide the upper box ends at 900 and the matrix at 896.
        // It starts where the boxes start, which keeps the cells in line with their headers.
        EXPECT_EQ(h->x() + h->width(), client->width());
        EXPECT_EQ(v->y() + v->height(), client->height());
        EXPECT_EQ(m->x() + m->width(), client->width() - 4);
        EXPECT_EQ(m->y() + m->height(), client->height() - 4);
        EXPECT_EQ(m->x(), h->x());
        EXPECT_EQ(m->y(), v->y());
    }
}

// Layouts too wide to show end the start with the limit's message, and after "Load Layout ..."
// they land in the status line; far-out header sizes open a usable view.
TEST_F(LayoutTest, OversizedLayoutsAreRefusedWithTheLimitAndHugeSizesOpen) {
    const QDir dir(QStringLiteral(TARVO_FUZZ_DIR "/regressions/layout"));
    const QString refused = QStringLiteral(
        "Init: ERROR. Too many channels in \"Matrix\\Sources\\0\": a header holds at most 4096.");
    for (const char* f : {"two-full-width-groups.wcf", "two-wide-groups.wcf"}) {
        SCOPED_TRACE(f);
        // The file's bytes take the place of the 48 kHz layout, so they are the working layout and
        // their failure has to end the start.
        Archive(ReadFile(dir.filePath(QLatin1String(f))));
        try {
            Start();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), refused);
        }
    }

    Archive(MiniLayout({}, {}));
    auto frm = Start();
    frm->show();
    Dlg.Answers << dir.filePath(QStringLiteral("two-full-width-groups.wcf"));
    frm->actLoadCfg->trigger();
    EXPECT_EQ(frm->CurrentStatusType(), stError);
    // The limit's message ends in a full stop of its own, so none is added after it here, unlike
    // after the reasons without one in the tests above.
    EXPECT_EQ(
        frm->StatusText(),
        QStringLiteral("Error: Layout file \"%1\" cannot be opened: %2 The layout open before stays open. "
                       "(Click to remove message)")
            .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("two-full-width-groups.wcf"))),
                 refused));
    EXPECT_TRUE(frm->LayoutOpen());
    EXPECT_TRUE(frm->actLoadCfg->isEnabled());

    Dlg.Answers << dir.filePath(QStringLiteral("huge-header-sizes.wcf"));
    frm->actLoadCfg->trigger();
    ASSERT_TRUE(frm->LayoutOpen());
    ASSERT_NE(frm->Matrix(), nullptr);
    // The header settings are global and were filled by the load.
    EXPECT_EQ(HdrCfg.ChnLbHeight(), 200);
    // Grabbing paints the whole matrix into a picture, so the drawing code runs with these sizes
    // too.
    EXPECT_FALSE(frm->Matrix()->grab().isNull());
    // Puts the defaults back for the tests that follow in the same process.
    HdrCfg = THdrCfg();
}

// The remembered layout gives way to the working one; neither it nor the view file is written on
// the way.
TEST_F(LayoutTest, AStartWhoseUserLayoutFailsWritesNothingOfTheUsers) {
    Archive(MiniLayout({}, {}));
    QByteArray binary(300, '\0');
    // 37 is odd, so the first 256 steps yield each byte value once, among them zero, CR and LF; i
    // = 7, for example, gives 259, which is stored as 3.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37);
    // The comment at the top would not survive a rewrite, so even a file written back with the
    // same entries would be noticed.
    QByteArray noSources = "; mine\r\n" + MiniLayout({}, {});
    noSources.replace("[Matrix\\Sources", "[Matrix\\Inputs");
    const QString user = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
    const QString viewFile = Env.UserFile(QStringLiteral("matrix_view.cfg"));
    const QByteArray view = "; my view\r\n[Matrix\\Window]\r\nUserCfgFln=" + user.toUtf8() + "\r\n";
    for (const QByteArray& layout : {binary, noSources}) {
        SCOPED_TRACE(layout.left(8).toHex().toStdString());
        WriteFile(user, layout);
        // Put back for each layout, as the start under test must find the name in it.
        WriteFile(viewFile, view);
        auto frm = Start();
        EXPECT_TRUE(frm->LayoutOpen());
        EXPECT_EQ(frm->UserCfgFln(), QString());
        EXPECT_EQ(ReadFile(user), layout);
        // Compared while the window is open. A close would write the view file and hide whether
        // the start had done so.
        EXPECT_EQ(ReadFile(viewFile), view);
    }
}

TEST_F(LayoutTest, ALayoutThatIsOnlyReadKeepsEveryByte) {
    Archive(MiniLayout({}, {}));
    // Comments, blanks, LF line ends and a repeated section: all lost on any rewrite.
    QByteArray mine =
        "; my layout\n" + MiniLayout({}, {}).replace("\r\n", "\n").replace("Padding=4", "Padding = 4");
    // A second Headers section with another padding: a store written back would have to merge the
    // two.
    mine += "[Matrix\\Headers]\nPadding=9\n";
    const QString user = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
    const QString other = QDir(Env.Home()).filePath(QStringLiteral("other.cfg"));
    WriteFile(user, mine);
    WriteFile(other, MiniLayout({}, {}));
    auto frm = Start();
    // Away from the layout and back again, so it is opened twice and also closed once in favour of
    // another, each a chance to write it.
    Dlg.Answers << user << other << user;
    for (int i = 0; i < 3; ++i) {
        frm->actLoadCfg->trigger();
        ASSERT_TRUE(frm->LayoutOpen()) << frm->StatusText().toStdString();
        EXPECT_EQ(ReadFile(user), mine);
    }
    EXPECT_EQ(frm->UserCfgFln(), user);
    // The close writes the view file, and the layout it names still has to keep its bytes.
    EXPECT_TRUE(frm->close());
    EXPECT_EQ(ReadFile(user), mine);
    EXPECT_EQ(ReadFile(other), MiniLayout({}, {}));
}

TEST_F(LayoutTest, CloseStillWritesTheViewAndBothLastRoutingFiles) {
    Archive(MiniLayout({}, {}));
    // Files in a form of their own: a write at close replaces it with the normal form.
    const QStringList names = {QStringLiteral("matrix_view.cfg"), QStringLiteral("matrix_lrtg~.rtg"),
                               QStringLiteral("matrix_lrtg_all~.rtg")};
    auto frm = Start();
    EXPECT_TRUE(frm->close());
    QList<QByteArray> written;
    for (const QString& n : names) {
        written << ReadFile(Env.UserFile(n));
        // A missing file would read as empty both times and make the comparison at the end pass
        // without any write.
        ASSERT_FALSE(written.constLast().isEmpty()) << n.toStdString();
        // The entries stay the same and just the bytes differ, by a comment and LF line ends. A
        // close that skipped files without changes would leave this form in place and fail the
        // test.
        WriteFile(Env.UserFile(n), "; mine\n" + QByteArray(written.constLast()).replace("\r\n", "\n"));
    }
    // The new window is built before the assignment destroys the old one, which is already closed
    // and so has its files written.
    frm = Start();
    EXPECT_TRUE(frm->close());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadFile(Env.UserFile(names[i])), written[i]) << names[i].toStdString();
}
