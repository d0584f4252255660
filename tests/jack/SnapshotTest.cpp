// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots on a real server: the routing of both port types saved under a name, recalled from
// the View button's menu as one undo step and by name from the command line; names that would
// leave or hide in the folder are refused; snapshots are renamed and deleted.

#include "GraphFixture.h"

#include "app/SnapshotFiles.h"
#include "app/Snapshots.h"
#include "app/ViewAids.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>

// Runs the snapshot commands of a live window and checks them from outside it: in the JACK graph
// as the clients see it, and in the files under the user's snapshots folder. The fixture adds a
// MIDI output and a MIDI input to the audio clients, so a saved routing has both port types. A
// test builds a known graph with MakeStudio, saves it, lets Disturb change it behind the window's
// back, then recalls it. Dialog answers are queued in Dlg before the action that asks for them is
// triggered. The clients do not depend on the window, so a test can close it and go on changing
// the graph.
class SnapshotTest : public GraphTest {
protected:
    static inline const QString SeqOut = QStringLiteral("seq:midi_out");
    static inline const QString SynthIn = QStringLiteral("synth:midi_in_1");

    void SetUp() override {
        GraphTest::SetUp();
        // The two empty lists are the audio outputs and inputs: this client has a MIDI output
        // only. The false leaves connection reports uncounted.
        Seq = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("seq"), QStringList(), QStringList(),
                                            false, QStringList{QStringLiteral("midi_out")});
        // MIDI outputs are passed as an empty list here so that the name lands in the last
        // parameter, the MIDI inputs.
        Synth =
            std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("synth"), QStringList(), QStringList(),
                                          false, QStringList(), QStringList{QStringLiteral("midi_in_1")});
    }
    void TearDown() override {
        GraphTest::TearDown();
        Seq.reset();
        Synth.reset();
    }

    // Gives null when no action has that object name. The tests rely on this to see that a recall
    // action has gone, so look the action up again after each change to the snapshots.
    QAction* Action(const QString& Name) const { return W->findChild<QAction*>(Name); }
    // Names the dialog, then saves.
    void SaveAs(const QString& Name) {
        Dlg.Texts << Name;
        Action(QStringLiteral("actSaveSnapshot"))->trigger();
    }
    QStringList Files() const {
        // Hidden files are included so that a name such as ".hidden" could not slip through
        // unnoticed. QDir sorts by name, which fixes the order the tests compare with; a folder
        // that does not exist gives an empty list.
        return QDir(Env.UserFile(QStringLiteral("snapshots"))).entryList(QDir::Files | QDir::Hidden);
    }
    ::testing::AssertionResult MidiFed(const QStringList& Want) const {
        // Asks the synth client, not the window's model, so this works with the window closed too.
        if (WaitFor([&] { return Synth->Connections(SynthIn) == Want; }, 1000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "MIDI input fed by [" << Synth->Connections(SynthIn).join(", ").toStdString() << "]";
    }
    // The graph as the snapshots below save it: out_1 -> in_1, out_2 -> in_2, the MIDI pair.
    void MakeStudio() {
        Route(rmSet, {{Out(1), In(1)}, {Out(2), In(2)}});
        // JACK lets a client connect ports that belong to others. Going through Src makes this an
        // outside change, not an edit in the window.
        ASSERT_TRUE(Src->Connect(SeqOut, SynthIn));
        ASSERT_TRUE(WaitFor([&] { return Ifc().Model().Connected(SeqOut, SynthIn); }));
        ASSERT_TRUE(Fed(In(2), QStringList{Out(2)}));
    }
    // Others change all of it.
    void Disturb() {
        // Afterwards in_1 is fed by out_3 instead of out_1 and the MIDI input by nothing. out_2 ->
        // in_2 stays, so a recall has to replace one connection, add one and keep one.
        ASSERT_TRUE(Src->Disconnect(Out(1), In(1)));
        ASSERT_TRUE(Src->Connect(Out(3), In(1)));
        ASSERT_TRUE(Src->Disconnect(SeqOut, SynthIn));
        ASSERT_TRUE(Fed(In(1), QStringList{Out(3)}));
        ASSERT_TRUE(MidiFed(QStringList()));
        // The window's recall plans from what it has seen.
        if (W) {
            ASSERT_TRUE(WaitFor([&] {
                return Ifc().Model().Connected(Out(3), In(1)) && !Ifc().Model().Connected(Out(1), In(1)) &&
                       !Ifc().Model().Connected(SeqOut, SynthIn);
            }));
        }
    }

    std::unique_ptr<TJackClient> Seq;
    std::unique_ptr<TJackClient> Synth;
};

TEST_F(SnapshotTest, ASavedSnapshotIsRecalledFromTheViewMenuAsOneUndoStep) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    ASSERT_NE(W->Snapshots(), nullptr);
    // The submenu comes after everything the View menu had.
    QMenu* view = W->ViewAids().ViewMenu();
    EXPECT_EQ(view->actions().constLast(), W->Snapshots()->Menu()->menuAction());
    EXPECT_EQ(W->Snapshots()->Menu()->title(), QStringLiteral("Snapshots"));

    MakeStudio();
    SaveAs(QStringLiteral("Studio & Live"));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Snapshot \"Studio & Live\" saved."));
    // Saved in the graph's routing-file form, both port types.
    const TGraphRouting saved = TGraphRouting::Parse(ReadFile(
        QDir(Env.UserFile(QStringLiteral("snapshots"))).filePath(QStringLiteral("Studio & Live.rtg"))));
    ASSERT_FALSE(saved.Inputs.empty());
    // An input missing from the file gives the marker text, which tells it apart from an input
    // listed with no sources.
    const auto sourcesOf = [&](const QString& In, bool bMidi) {
        for (const auto& i : saved.Inputs)
            if (i.Name == In && i.bMidi == bMidi) return i.Sources;
        return QStringList{QStringLiteral("<not listed>")};
    };
    EXPECT_EQ(sourcesOf(In(1), false), QStringList{Out(1)});
    EXPECT_EQ(sourcesOf(SynthIn, true), QStringList{SeqOut});
    // Listed with its number; "&" shows as itself.
    QAction* recall = Action(QStringLiteral("actRecallSnapshot:Studio & Live"));
    ASSERT_NE(recall, nullptr);
    // In Qt menu text a single "&" makes the next character the access key and "&&" shows one "&",
    // so here the key is 1.
    EXPECT_EQ(recall->text(), QStringLiteral("&1 Studio && Live"));
    EXPECT_TRUE(W->Snapshots()->Menu()->actions().contains(recall));

    Disturb();
    recall->trigger();
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));
    EXPECT_TRUE(MidiFed(QStringList{SeqOut}));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Snapshot \"Studio & Live\" recalled."));
    EXPECT_EQ(W->CurrentStatusType(), stInfo);

    // One step back: the grid's type as the others left it.
    ASSERT_TRUE(WaitFor([&] { return Ifc().Model().Connected(Out(1), In(1)); }));
    // in_1 goes from out_1 back to out_3, while in_2 keeps out_2: the step undone is the recall,
    // not the routing made before it.
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(1), QStringList{Out(3)}));
    EXPECT_TRUE(Fed(In(2), QStringList{Out(2)}));
}

TEST_F(SnapshotTest, ApplyFindsASnapshotByNameWhenNoFileHasIt) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    MakeStudio();
    SaveAs(QStringLiteral("studio"));
    Close();
    Disturb();
    // A file of the name wins over the snapshot.
    TGraphRouting file;
    // out_4 feeds in_1 neither in the snapshot (out_1) nor after Disturb (out_3), so the source
    // found there tells which routing was applied.
    file.Inputs = {{In(1), {Out(4)}}};
    WriteFile(QDir(Env.StartDir()).filePath(QStringLiteral("elsewhere")), file.Text());

    // Checks inside use EXPECT, because ASSERT needs a function that returns nothing and this one
    // returns the exit code.
    const auto run = [&](const QString& Name) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // With no display to reach, --apply has to do its work without a window.
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(e);
        // A relative name is looked up from here, where the test writes its files.
        p.setWorkingDirectory(Env.StartDir());
        p.start(QStringLiteral(TARVO_PROGRAM),
                {QStringLiteral("1: Studio"), Srv.DeviceParam(), QStringLiteral("--apply"), Name});
        EXPECT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()), QString()) << Name.toStdString();
        return p.exitCode();
    };
    // The folder holds only "elsewhere" so far, so "studio" can only be the snapshot.
    EXPECT_EQ(run(QStringLiteral("studio")), 0);
    EXPECT_TRUE(Fed(In(1), QStringList{Out(1)}));
    EXPECT_TRUE(MidiFed(QStringList{SeqOut}));

    // Now a file has the name as well, and the same command must give out_4.
    WriteFile(QDir(Env.StartDir()).filePath(QStringLiteral("studio")), file.Text());
    EXPECT_EQ(run(QStringLiteral("studio")), 0);
    EXPECT_TRUE(Fed(In(1), QStringList{Out(4)}));
}

TEST_F(SnapshotTest, NamesThatWouldLeaveOrHideInTheFolderAreRefusedAndNothingIsWritten) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    Route(rmSet, {{Out(1), In(1)}});
    // The last name is only 90 characters long, but each takes three bytes in UTF-8: 270 bytes,
    // above the 255 that common Linux file systems allow for a file name.
    for (const QString& name :
         {QString(), QStringLiteral("  "), QStringLiteral("a/b"), QStringLiteral("../../escape"),
          QStringLiteral("a\\b"), QStringLiteral("tab\there"), QStringLiteral("line\nbreak"),
          QStringLiteral(".hidden"), QStringLiteral(".."),
          QString(SnapshotFiles::MaxNameLength + 1, QLatin1Char('x')), QString(90, QChar(0x4E2D))}) {
        SaveAs(name);
        EXPECT_EQ(W->CurrentStatusType(), stError) << name.toStdString();
        EXPECT_TRUE(W->StatusText().startsWith(QStringLiteral("Snapshot not saved. "))) << name.toStdString();
        W->StatusLine().StatusBarClick(); // the next error shows at once
        EXPECT_EQ(Files(), QStringList()) << name.toStdString();
    }
    // Files() looks in the snapshots folder only, so a file written further up needs a search of
    // its own; the wildcard allows for an extension.
    EXPECT_EQ(QDir(Env.Home()).entryList({QStringLiteral("escape*")}, QDir::Files), QStringList());
    // Names compare as typed: these are three.
    for (const QString& name : {QStringLiteral("Live"), QStringLiteral("live"),
                                QString(SnapshotFiles::MaxNameLength, QChar(0x00E9))})
        SaveAs(name);
    // Three files also show that a name of exactly MaxNameLength characters is accepted, even at
    // two bytes each, and that "live" did not replace "Live".
    EXPECT_EQ(Files().size(), 3);
    EXPECT_EQ(SnapshotFiles::Names(W->UserFolder()).mid(0, 2),
              (QStringList{QStringLiteral("Live"), QStringLiteral("live")}));
}

TEST_F(SnapshotTest, RenameAndDeleteAskFirstAndKeepTheMenuInStep) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    QAction* rename = Action(QStringLiteral("actRenameSnapshot"));
    ASSERT_NE(rename, nullptr);
    EXPECT_FALSE(rename->isEnabled()); // nothing to rename yet
    Route(rmSet, {{Out(1), In(1)}});
    SaveAs(QStringLiteral("one"));
    SaveAs(QStringLiteral("two"));
    // Saving over a name asks; no means the old one stays.
    Dlg.bConfirm = false;
    const QByteArray before = ReadFile(Env.UserFile(QStringLiteral("snapshots/one.rtg")));
    // Changes the graph first, so that overwriting "one" would change its bytes.
    Route(rmSet, {{Out(2), In(2)}});
    SaveAs(QStringLiteral("one"));
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("snapshots/one.rtg"))), before);
    Dlg.bConfirm = true;

    // Renaming onto another snapshot, or to a refused name, changes nothing.
    Dlg.Texts << QStringLiteral("one") << QStringLiteral("two");
    // The queued texts answer in turn: the snapshot to rename, then its new name.
    Action(QStringLiteral("actRenameSnapshot"))->trigger();
    EXPECT_TRUE(W->StatusText().startsWith(
        QStringLiteral("Snapshot not renamed. A snapshot named \"two\" exists already.")));
    W->StatusLine().StatusBarClick();
    Dlg.Texts << QStringLiteral("one") << QStringLiteral("x/y");
    Action(QStringLiteral("actRenameSnapshot"))->trigger();
    EXPECT_EQ(W->CurrentStatusType(), stError);
    W->StatusLine().StatusBarClick();
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("one.rtg"), QStringLiteral("two.rtg")}));

    Dlg.Texts << QStringLiteral("one") << QStringLiteral("three");
    Action(QStringLiteral("actRenameSnapshot"))->trigger();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Snapshot \"one\" renamed to \"three\"."));
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("three.rtg"), QStringLiteral("two.rtg")}));
    EXPECT_EQ(Action(QStringLiteral("actRecallSnapshot:one")), nullptr);
    ASSERT_NE(Action(QStringLiteral("actRecallSnapshot:three")), nullptr);
    // Numbers follow the sorted names: "three" comes before "two" and takes 1, as "one" had.
    EXPECT_EQ(Action(QStringLiteral("actRecallSnapshot:three"))->text(), QStringLiteral("&1 three"));
    EXPECT_EQ(Action(QStringLiteral("actRecallSnapshot:two"))->text(), QStringLiteral("&2 two"));

    // Delete asks first; no keeps it.
    Dlg.bConfirm = false;
    Dlg.Texts << QStringLiteral("two");
    Action(QStringLiteral("actDeleteSnapshot"))->trigger();
    EXPECT_TRUE(Dlg.Questions.constLast().contains(QStringLiteral("\"two\"")));
    EXPECT_EQ(Files().size(), 2);
    Dlg.bConfirm = true;
    // Queued again, since the refused attempt asked for a name as well.
    Dlg.Texts << QStringLiteral("two");
    Action(QStringLiteral("actDeleteSnapshot"))->trigger();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("three.rtg")});
    EXPECT_EQ(Action(QStringLiteral("actRecallSnapshot:two")), nullptr);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Snapshot \"two\" deleted."));
}
