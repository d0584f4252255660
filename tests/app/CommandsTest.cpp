// SPDX-License-Identifier: GPL-3.0-or-later
// The window's commands: actions and menu, routing and layout files through the dialogs, undo
// and redo, help, exit and the keys handed to the matrix.
#include "ShellFixture.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

namespace {

// QDesktopServices calls the slot by its name, "Open", so the class needs Q_OBJECT and the moc
// include at the end of the file. Each URL is appended, so a test can check both that help was
// opened and how often.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& U) { Urls << U; }
};

const QString RtgFilter = QStringLiteral("Matrix Routing Files (*.rtg);;All Files (*)");
// The program's own .wcf layouts show beside the user's .cfg files.
const QString CfgFilter = QStringLiteral("Matrix Layout Files (*.wcf *.cfg);;All Files (*)");

// One entry of a routing file, or -99 when the file does not name the destination.
int Entry(const QString& File, int DestId) {
    TConfig cfg(File, TRouter::RoutingSection, nullptr, true);
    // The default has to differ from -1, which is what GetRoute returns for a destination without
    // a source; otherwise a missing entry could not be told from an empty one.
    return cfg.ReadInteger(QString::number(DestId), -99);
}

// Uses EXPECT throughout, so one call reports every option that differs. The caller must make sure
// the dialog was asked for, as it indexes Dlg.Asked before calling.
void ExpectDialog(const TFileDialogOptions& O, const QString& Title, const QString& Suffix,
                  const QString& Filter, const QString& Dir, unsigned Flags) {
    EXPECT_EQ(O.Title, Title);
    EXPECT_EQ(O.DefaultSuffix, Suffix);
    EXPECT_EQ(O.Filter, Filter);
    // Compared as directories, so a trailing separator makes no difference. An empty string stands
    // for the current directory on both sides.
    EXPECT_EQ(QDir(O.InitialDir), QDir(Dir)) << O.InitialDir.toStdString();
    // The whole mask is compared, so an extra flag fails as well as a missing one.
    EXPECT_EQ(O.Flags, Flags);
}

constexpr unsigned OpenFlags = fdHideReadOnly | fdFileMustExist | fdEnableSizing;
constexpr unsigned SaveFlags = fdOverwritePrompt | fdHideReadOnly | fdPathMustExist | fdEnableSizing;

} // namespace

TEST_F(ShellTest, ActionsMenuAndButton) {
    Start();
    // Filled after Start() because it copies the action pointers out of the window.
    struct {
        QAction* Act;
        const char* Category;
        const char* Caption;
        const char* Key;
    } table[] = {{W->actSwap, "Layout", "Swap Source / Destination", ""},
                 {W->actLoadCfg, "Config", "Load Layout ...", "Ctrl+Shift+L"},
                 {W->actSaveCfg, "Config", "Save Layout ...", ""},
                 {W->actLoadRtg, "Data", "Load Routing ...", "Ctrl+L"},
                 {W->actSaveRtg, "Data", "Save Routing ...", "Ctrl+S"},
                 {W->actUndo, "Edit", "Undo", "Ctrl+Z"},
                 {W->actRedo, "Edit", "Redo", "Ctrl+Y"},
                 {W->actExit, "", "Exit", ""},
                 {W->actHelp, "", "Help", "F1"}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.Caption);
        EXPECT_EQ(t.Act->text(), QString::fromLatin1(t.Caption));
        EXPECT_EQ(t.Act->property("Category").toString(), QString::fromLatin1(t.Category));
        // PortableText gives the same "Ctrl+..." spelling on every platform and in every language;
        // an action without a shortcut gives an empty string.
        EXPECT_EQ(t.Act->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(t.Key));
        EXPECT_TRUE(t.Act->isEnabled());
    }

    auto* pop = W->findChild<QMenu*>(QStringLiteral("popMain"));
    ASSERT_NE(pop, nullptr);
    // Separators become "-", so a single comparison covers the order, the grouping and the absence
    // of further entries.
    QStringList entries;
    for (QAction* a : pop->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, QStringList({"Swap Source / Destination", "-", "Load Routing ...", "Save Routing ...",
                                    "Export Picture ...", "Export Routing Table ...", "-", "Undo", "Redo",
                                    "-", "Help", "Exit"}));

    auto* btn = W->findChild<QToolButton*>(QStringLiteral("btnMenu"));
    ASSERT_NE(btn, nullptr);
    // Mapped to window coordinates, as the button's own position is relative to its parent: it
    // must fill the 41 by 41 pixels at the window's top-left corner.
    EXPECT_EQ(QRect(btn->mapTo(W.get(), QPoint(0, 0)), btn->size()), QRect(0, 0, 41, 41));
    EXPECT_FALSE(btn->icon().isNull());
    EXPECT_TRUE(btn->isVisible());
    QTest::mouseClick(btn, Qt::LeftButton);
    // Polls, since the menu may only show once events have been processed.
    QTRY_VERIFY(pop->isVisible());
    // An open popup takes mouse and keyboard input, so it is closed before the window goes away.
    pop->hide();
}

TEST_F(ShellTest, RoutingSavedAndLoadedBackAsOneUndoBlock) {
    Start();
    // Channels pair up in order. Out covers slots 0 to 31 with destination ids 0 to 31, so slot i
    // gets source 512 + i. Phones covers slots 32 and 33 with ids 1088 and 1089, which get 1024
    // and 1025. Src() takes the slot, Entry() the id.
    Route(D({0}), S({0})); // Out 1-32 <- In 1-32
    Route(D({1}), S({1})); // Phones <- Mic
    const QString dir = QDir(Env.Home()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("mine.rtg"));

    // Answers are queued before the command runs, and a dialog takes the next one. With none
    // queued the dialog counts as cancelled, yet it is still recorded in Asked.
    Dlg.Answers << file;
    W->actSaveRtg->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 1u);
    ExpectDialog(Dlg.Asked[0], QStringLiteral("Save Routing"), QStringLiteral("rtg"), RtgFilter,
                 Env.UserPath(), SaveFlags);
    EXPECT_EQ(W->CurrentStatusType(), stInfo);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing saved successfully."));
    EXPECT_TRUE(StatusColour().contains(QStringLiteral("#008000")));
    const QByteArray saved = ReadFile(file);
    EXPECT_TRUE(saved.startsWith("[Tarvo Routing Matrix Data]\r\n0=512\r\n1=513\r\n"))
        << saved.left(60).constData();
    // One entry for each destination channel, 32 of Out and 2 of Phones; the section line has no
    // equals sign.
    EXPECT_EQ(saved.count('='), 34);
    EXPECT_EQ(Entry(file, 31), 543);
    EXPECT_EQ(Entry(file, 1088), 1024);
    EXPECT_EQ(Entry(file, 1089), 1025);

    // Mic has two channels, so only slots 0 and 1 change and slot 2 keeps 514. This gives the load
    // something to put back and the undo something to return to.
    Route(D({0}), S({1})); // Out 1-2 <- Mic 1-2
    ASSERT_EQ(Src(0), 1024);

    Dlg.Answers << file;
    W->actLoadRtg->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 2u);
    // The routing dialogs share their folder: the load opens where the save went.
    ExpectDialog(Dlg.Asked[1], QStringLiteral("Load Routing"), QStringLiteral("rtg"), RtgFilter, dir,
                 OpenFlags);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing loaded successfully."));
    EXPECT_EQ(Src(0), 512);
    EXPECT_EQ(Src(1), 513);
    EXPECT_EQ(Src(33), 1025);
    EXPECT_EQ(ReadFile(file), saved) << "loading rewrote the file";
    // The routing values alone would not show a matrix that was left stale, so its dot is compared
    // too after each step.
    const auto loadedDot = M().GetDot(0, 0);

    // Must restore the state just before the load: 1024 and 1025 from Mic, and 514 in the slot the
    // Mic route never touched.
    W->actUndo->trigger();
    EXPECT_EQ(Src(0), 1024);
    EXPECT_EQ(Src(1), 1025);
    EXPECT_EQ(Src(2), 514);
    EXPECT_NE(M().GetDot(0, 0), loadedDot) << "matrix not refreshed after undo";
    W->actRedo->trigger();
    EXPECT_EQ(Src(0), 512);
    EXPECT_EQ(Src(1), 513);
    EXPECT_EQ(M().GetDot(0, 0), loadedDot);
    // One undo took the whole load back: the next one takes back the route before it.
    W->actUndo->trigger();
    // Takes back the Mic route, so slot 0 is at 512 again. Slot 32 still at 1024 shows that the
    // earlier Phones route was not undone with it.
    W->actUndo->trigger();
    EXPECT_EQ(Src(0), 512);
    EXPECT_EQ(Src(32), 1024);
    W->actRedo->trigger();
    W->actRedo->trigger();

    // Cancelling either dialog changes nothing.
    W->actLoadRtg->trigger();
    // The queue of answers is empty by now, so both this dialog and the one before it are
    // cancelled.
    W->actSaveRtg->trigger();
    EXPECT_EQ(Src(0), 512);
    EXPECT_EQ(ReadFile(file), saved);
}

TEST_F(ShellTest, LoadingAFileWithoutRoutingDataChangesNothing) {
    Start();
    // A snapshot of all 34 slots, so a change to any destination is noticed and not just one in
    // the routed group.
    const auto routing = [this] {
        std::vector<int16_t> r;
        for (int slot = 0; slot < 34; ++slot)
            r.push_back(Src(slot));
        return r;
    };
    const std::vector<int16_t> first = routing();
    Route(D({0}), S({1}));
    const std::vector<int16_t> routed = routing();
    // If the two snapshots were equal, the comparisons below would hold whatever a load or the
    // undo did.
    ASSERT_NE(routed, first);
    // The cases are a file with other sections, text without a section, an empty file, and a
    // section whose name merely starts with the right one. The last shows that the name must match
    // in full.
    const struct {
        const char* Name;
        QByteArray Data;
    } files[] = {{"layout.cfg", ShellLayout()},
                 {"notes.txt", "Out 1 <- In 1\n"},
                 {"empty.rtg", ""},
                 {"near.rtg", "[Tarvo Routing Matrix Data 2]\r\n0=1024\r\n"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const QString file = QDir(Env.Home()).filePath(QString::fromLatin1(f.Name));
        WriteFile(file, f.Data);
        Dlg.Answers << file;
        W->actLoadRtg->trigger();
        EXPECT_EQ(W->CurrentStatusType(), stError);
        EXPECT_EQ(W->StatusText(),
                  QStringLiteral("Error: \"%1\" holds no routing data. (Click to remove message)").arg(file));
        EXPECT_EQ(routing(), routed);
        // A refused file must also keep its bytes, so the attempt to read it may not write
        // anything back.
        EXPECT_EQ(ReadFile(file), f.Data);
        // Dismisses the error, so the next file has to raise its own.
        ClickStatus();
    }
    // No undo step was added: undo takes back the route made before the loads.
    W->actUndo->trigger();
    EXPECT_EQ(routing(), first);

    // The section alone is routing data: destinations it does not name lose their source.
    const QString bare = QDir(Env.Home()).filePath(QStringLiteral("bare.rtg"));
    // The section name is in lower case here and is still accepted. Its one entry, 1088=513, lands
    // in slot 32, while destination 0 is not named and ends at -1.
    WriteFile(bare, "[tarvo routing matrix data]\r\n1088=513\r\n");
    Dlg.Answers << bare;
    W->actLoadRtg->trigger();
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing loaded successfully."));
    EXPECT_EQ(R().GetRoute(0), -1);
    EXPECT_EQ(Src(32), 513);
}

TEST_F(ShellTest, SavingOntoAnExistingFileReplacesIt) {
    Start();
    Route(D({0}), S({0}));
    const QString file = Env.UserFile(QStringLiteral("old.rtg"));
    // Holds a destination outside the layout (1500), an outdated value for one inside it (0=7) and
    // a foreign section. A save through the dialog must leave none of them.
    WriteFile(file, "[Tarvo Routing Matrix Data]\r\n1500=3\r\n0=7\r\n\r\n[Other]\r\nx=1\r\n");
    Dlg.Answers << file;
    W->actSaveRtg->trigger();
    const QByteArray text = ReadFile(file);
    EXPECT_FALSE(text.contains("1500=")) << text.constData();
    EXPECT_FALSE(text.contains("[Other]"));
    EXPECT_EQ(Entry(file, 0), 512);
    EXPECT_EQ(text.count('='), 34);

    // The remembering file keeps destinations this layout does not have.
    const QString all = W->LastRtgAllFln();
    WriteFile(all, "[Tarvo Routing Matrix Data]\r\n1500=3\r\n0=7\r\n");
    // With false the entries already in the file are merged with the new ones: 1500=3 stays, while
    // 0 changes from 7 to 512.
    W->SaveRouting(all, false);
    EXPECT_EQ(Entry(all, 1500), 3);
    EXPECT_EQ(Entry(all, 0), 512);
}

TEST_F(ShellTest, LayoutChangeKeepsSharedDestinationsAndRemembersTheOthers) {
    Start();
    const QString work = Env.UserFile(QStringLiteral("matrix_48k~.wcf"));
    const QString other = QDir(Env.Home()).filePath(QStringLiteral("line.cfg"));
    // This layout shares Out with the first one, but its second destination group starts at id
    // 1100 instead of 1088. Ids 1088 and 1089 therefore disappear while it is open.
    WriteFile(other, ShellLayout("Line", 1100));
    Route(D({0}), S({0})); // Out <- In
    Route(D({1}), S({1})); // Phones <- Mic

    Dlg.Answers << other;
    // Sent as keys rather than by triggering the action, so the shortcut is covered as well.
    QTest::keyClick(W.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Dlg.Asked.size(), 1u);
    ExpectDialog(Dlg.Asked[0], QStringLiteral("Open Layout File"), QStringLiteral("cfg"), CfgFilter,
                 Env.UserPath(), OpenFlags);
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->UserCfgFln(), other);
    EXPECT_EQ(D({1})->Data.Chn.ChnId, 1100);
    for (int i : {0, 17, 31})
        EXPECT_EQ(Src(i), 512 + i) << "shared destination " << i;
    // Both files are written for the layout being closed, before its destinations are gone. The
    // first holds that layout's routing alone, the second also keeps what earlier layouts left in
    // it.
    EXPECT_EQ(Entry(W->LastRtgFln(), 1088), 1024);
    EXPECT_EQ(Entry(W->LastRtgAllFln(), 1088), 1024);
    EXPECT_EQ(Entry(W->LastRtgAllFln(), 1089), 1025);
    Route(D({0}), S({1})); // Out 1-2 <- Mic while the other layout is open

    // Back to the first layout: Phones gets its source back from the remembering file.
    Dlg.Answers << work;
    W->actLoadCfg->trigger();
    ASSERT_EQ(Dlg.Asked.size(), 2u);
    // The dialog now opens in the folder of the layout loaded before, no longer in the user
    // folder.
    EXPECT_EQ(QDir(Dlg.Asked[1].InitialDir), QDir(Env.Home()));
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(D({1})->Data.Chn.ChnId, 1088);
    // The sources come from two places. Slots 32 and 33 return from the remembering file. Slot 0
    // keeps the Mic source it was given under the other layout, and slot 5 still has 512 + 5 = 517
    // from the first route.
    EXPECT_EQ(Src(32), 1024);
    EXPECT_EQ(Src(33), 1025);
    EXPECT_EQ(Src(0), 1024);
    EXPECT_EQ(Src(5), 517);
    EXPECT_EQ(Entry(W->LastRtgFln(), 1088), -99)
        << "the last routing holds exactly the closed layout's destinations";
    EXPECT_EQ(Entry(W->LastRtgAllFln(), 1100), Entry(W->LastRtgFln(), 1100));

    // Exit closes the window and leaves the routing in the working files.
    W->actExit->trigger();
    EXPECT_FALSE(W->isVisible());
    // Id 1088 was missing from this file a moment ago; it is back because the layout closed by the
    // exit is the one with Phones.
    EXPECT_EQ(Entry(W->LastRtgFln(), 1088), 1024);
    EXPECT_EQ(Entry(W->LastRtgFln(), 0), 1024);
}

TEST_F(ShellTest, SaveLayoutCopiesTheLayoutFile) {
    Start();
    const QString work = Env.UserFile(QStringLiteral("matrix_48k~.wcf"));
    const QString copy = QDir(Env.Home()).filePath(QStringLiteral("copy.cfg"));
    W->actSaveCfg->trigger(); // cancelled
    EXPECT_FALSE(QFileInfo::exists(copy));

    Dlg.Answers << copy;
    W->actSaveCfg->trigger();
    // The cancelled dialog was counted too, so the answered one is the second.
    ASSERT_EQ(Dlg.Asked.size(), 2u);
    ExpectDialog(Dlg.Asked[1], QStringLiteral("Save Layout File"), QStringLiteral("cfg"), CfgFilter,
                 QString(), SaveFlags);
    const QByteArray original = ReadFile(work);
    ASSERT_FALSE(original.isEmpty());
    EXPECT_EQ(ReadFile(copy), original);
    // Saving a copy does not make it the user's layout; the window goes on working with its own
    // file.
    EXPECT_TRUE(W->UserCfgFln().isEmpty());

    // Lines without CR and a last line without its end come out with CR LF; the bytes of each
    // line stay (here Windows-1252).
    const QString odd = QDir(Env.Home()).filePath(QStringLiteral("odd.cfg"));
    WriteFile(odd, ShellLayout("Caf\xE9", 1088).replace("\r\n", "\n").chopped(2));
    // Two answers for two dialogs, in order: the load takes the odd file, the save after it takes
    // the copy's name.
    Dlg.Answers << odd << copy;
    W->actLoadCfg->trigger();
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->UserCfgFln(), odd);
    W->actSaveCfg->trigger();
    const QByteArray copied = ReadFile(copy);
    // A lone E9 byte is not valid UTF-8, so decoding and encoding the text as UTF-8 on the way
    // would have changed it.
    EXPECT_TRUE(copied.contains("Name=Caf\xE9\r\n")) << copied.constData();
    // A blank line with proper ends reads CR LF CR LF and does not match; two line feeds in a row
    // would mean an end was left without its CR.
    EXPECT_FALSE(copied.contains("\n\n"));
    EXPECT_TRUE(copied.endsWith("\r\n"));
}

TEST_F(ShellTest, MissingLayoutErrorOpensTheLayoutDialog) {
    // Has to happen before Start(), which then finds no working layout in the archive.
    MakeZip(Env.ArchivePath(), {{QStringLiteral("readme.txt"), "no layouts"}});
    // A view file that remembers "no user layout" must not undo the choice made in the dialog.
    WriteFile(Env.UserFile(QStringLiteral("matrix_view.cfg")), "[Matrix\\Window]\r\nUserCfgFln=\r\n");
    Start();
    ASSERT_FALSE(W->LayoutOpen());
    const QString expected =
        QStringLiteral("Error: \"%1\" not found. Load layout file manually. (Click to remove message)")
            .arg(QDir(Env.UserPath()).filePath(QStringLiteral("matrix_48k~.wcf")));
    EXPECT_EQ(W->StatusText(), expected);
    EXPECT_EQ(W->CurrentStatusType(), stError);
    // These need an open layout. Undo and redo stay enabled without one, which is why undo is
    // triggered below.
    for (QAction* a : {W->actSwap, W->actSaveCfg, W->actLoadRtg, W->actSaveRtg})
        EXPECT_FALSE(a->isEnabled());
    for (QAction* a : {W->actLoadCfg, W->actUndo, W->actRedo, W->actHelp, W->actExit})
        EXPECT_TRUE(a->isEnabled());
    W->actUndo->trigger(); // nothing open: nothing happens

    // Queued behind the first error and without an action of its own. The text is passed bare; the
    // status line adds the "(Click to remove message)" part.
    W->StatusLine().ShowStatus(stError, QStringLiteral("Error: second."), nullptr);
    const QString mine = QDir(Env.Home()).filePath(QStringLiteral("mine.cfg"));
    WriteFile(mine, ShellLayout());
    Dlg.Answers << mine;
    // Removes the first error and runs its action, the layout dialog, which takes the queued
    // answer.
    ClickStatus();
    ASSERT_EQ(Dlg.Asked.size(), 1u);
    EXPECT_EQ(Dlg.Asked[0].Title, QStringLiteral("Open Layout File"));
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->UserCfgFln(), mine);
    EXPECT_TRUE(W->actSaveRtg->isEnabled());
    // Loading the layout does not clear the waiting error; it moves up and needs its own click.
    EXPECT_EQ(W->StatusText(), QStringLiteral("Error: second. (Click to remove message)"));

    ClickStatus(); // the second error has no action
    EXPECT_EQ(Dlg.Asked.size(), 1u);
    EXPECT_EQ(W->StatusText(), QStringLiteral("Ready."));
    EXPECT_EQ(W->CurrentStatusType(), stNormal);
}

TEST_F(ShellTest, HelpOpensTheDocumentAndNothingWhenItIsMissing) {
    TUrlCatcher catcher;
    // File URLs now go to the catcher instead of the desktop, so no viewer starts during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    Start();
    W->activateWindow();
    // Shortcuts fire only in the active window, so the key presses must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    const QString before = W->StatusText();

    QTest::keyClick(W.get(), Qt::Key_F1);
    EXPECT_TRUE(catcher.Urls.isEmpty());
    EXPECT_TRUE(Dlg.Messages.isEmpty());
    EXPECT_EQ(W->StatusText(), before);

    // Created after the window started and still found by the next F1, so the document is looked
    // up at each request and not once at the start.
    const QString doc = QDir(Env.StartDir()).filePath(QStringLiteral("QxRtgMatrix-EN.pdf"));
    WriteFile(doc, "%PDF-1.4\n");
    QTest::keyClick(W.get(), Qt::Key_F1);
    ASSERT_EQ(catcher.Urls.size(), 1);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(catcher.Urls[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(doc).canonicalFilePath());
    // The catcher is a local object and the registration is global: left in place, it would
    // outlive the object it points to.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(ShellTest, EscapeCancelsAPreviewAndKeysReachTheMatrix) {
    Start();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
    const int16_t before = Src(0);
    // Compared after the cancel, since an empty undo block would leave the routing as it is and
    // yet cost the user an extra undo step.
    const int blocks = R().UnReDo().Count();
    Press(&M(), Cell(D({0, 0}), S({0, 5})));
    // Dragging from Out 1 to Out 4 along the source In 6 only starts a preview; the routing is not
    // changed until the button is released.
    Move(&M(), Cell(D({0, 3}), S({0, 5})));
    ASSERT_EQ(M().RouteMode(), rmSetPreview);

    QTest::keyClick(W.get(), Qt::Key_Escape);
    EXPECT_EQ(M().RouteMode(), rmNone);
    // The button is still down when Escape is pressed, so the release that follows must not carry
    // out the cancelled route.
    Release(&M(), Cell(D({0, 3}), S({0, 5})));
    EXPECT_EQ(Src(0), before);
    EXPECT_EQ(R().UnReDo().Count(), blocks);

    // Undo and redo by their keys.
    Route(D({0}), S({1}));
    QTest::keyClick(W.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Src(0), before);
    QTest::keyClick(W.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Src(0), 1024);
}

TEST_F(ShellTest, HelpWithoutAViewerNamesTheDocumentInTheStatusLine) {
    Start();
    const QString doc = QDir(Env.StartDir()).filePath(QStringLiteral("QxRtgMatrix-EN.pdf"));
    WriteFile(doc, "%PDF-1.4\n");
    // No desktop opener to be found: nothing can show the document.
    const QByteArray path = qgetenv("PATH");
    // An empty folder as the whole search path means that no opener program can be found by name.
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    W->actHelp->trigger();
    // The variable belongs to the whole process, so it is put back before anything is checked.
    qputenv("PATH", path);
    EXPECT_EQ(W->CurrentStatusType(), stError);
    EXPECT_TRUE(W->StatusText().startsWith(QStringLiteral("No program could open the help document")))
        << W->StatusText().toStdString();
    EXPECT_TRUE(W->StatusText().contains(QFileInfo(doc).absoluteFilePath()));
    EXPECT_TRUE(Dlg.Messages.isEmpty());
}

// The view button's menu offers the layout commands after find and zoom; the window's own menu
// stays as it was.
TEST_F(ShellTest, LayoutCommandsAreInTheViewMenuAndResetRestoresTheShippedLayout) {
    Start();
    auto* pop = W->findChild<QMenu*>(QStringLiteral("popView"));
    ASSERT_NE(pop, nullptr);
    QStringList texts;
    for (QAction* a : pop->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Only the last four entries are compared, so the find and zoom entries above may change
    // without touching this test.
    EXPECT_EQ(texts.mid(texts.size() - 4),
              (QStringList{QStringLiteral("-"), QStringLiteral("Load Layout ..."),
                           QStringLiteral("Save Layout ..."), QStringLiteral("Reset Layout")}));
    EXPECT_EQ(W->actLoadCfg->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    auto* main = W->findChild<QMenu*>(QStringLiteral("popMain"));
    ASSERT_NE(main, nullptr);
    for (QAction* a : main->actions())
        EXPECT_FALSE(a == W->actLoadCfg || a == W->actSaveCfg || a == W->actResetLayout)
            << a->text().toStdString();

    // The working layout changed by a swap; a refused question leaves it so.
    const QString work = Env.UserFile(QStringLiteral("matrix_48k~.wcf"));
    W->actSwap->trigger();
    ASSERT_EQ(W->SectionHorizontal(), TfrmMain::SecDestinations);
    const QByteArray swapped = ReadFile(work);
    // Makes the dialogs answer the confirmation with no.
    Dlg.bConfirm = false;
    W->actResetLayout->trigger();
    EXPECT_EQ(Dlg.Questions.size(), 1);
    EXPECT_TRUE(Dlg.Questions.value(0).contains(QStringLiteral("48 kHz")));
    EXPECT_EQ(ReadFile(work), swapped);
    EXPECT_EQ(W->SectionHorizontal(), TfrmMain::SecDestinations);

    // A layout of the user's is open; the reset brings the shipped working layout back in its place.
    const QString mine = Env.UserFile(QStringLiteral("mine.cfg"));
    // Uses id 1090 and the name "Lines" for the second group, so its caption tells later which
    // layout the window shows.
    WriteFile(mine, ShellLayout("Lines", 1090));
    Dlg.Answers << mine;
    W->actLoadCfg->trigger();
    ASSERT_EQ(W->UserCfgFln(), mine);
    Dlg.bConfirm = true;
    W->actResetLayout->trigger();
    // Compared byte for byte with the shipped layout, so nothing of the swap may remain in the
    // working file.
    EXPECT_EQ(ReadFile(work), ShellLayout());
    EXPECT_EQ(W->UserCfgFln(), QString());
    EXPECT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->SectionHorizontal(), TfrmMain::SecSources);
    EXPECT_EQ(qobject_cast<TSubHeader*>(D({1})->Data.C)->Caption(), QStringLiteral("Phones"));
    // The reset gives up the user's layout as the open one but leaves the file itself alone.
    EXPECT_EQ(ReadFile(mine), ShellLayout("Lines", 1090));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Layout reset."));

    // The next start remembers no layout of the user's either.
    W.reset();
    // A new window built from the files the old one left behind, so a remembered user layout would
    // show here.
    Start();
    EXPECT_EQ(W->UserCfgFln(), QString());
    EXPECT_EQ(qobject_cast<TSubHeader*>(D({1})->Data.C)->Caption(), QStringLiteral("Phones"));
}

// An archive without the working layout: the question is answered, the window stays as it was.
TEST_F(ShellTest, ResetWithoutTheShippedLayoutChangesNothing) {
    Start();
    // The archive is replaced only after a normal start, so the window has a layout open and it is
    // the reset that misses the file.
    MakeZip(Env.ArchivePath(), {{QStringLiteral("other.cfg"), ShellLayout()}});
    W->actSwap->trigger();
    const QByteArray swapped = ReadFile(Env.UserFile(QStringLiteral("matrix_48k~.wcf")));
    W->actResetLayout->trigger();
    EXPECT_EQ(W->CurrentStatusType(), stError);
    EXPECT_TRUE(W->StatusText().contains(QStringLiteral("matrix_48k~.wcf"))) << W->StatusText().toStdString();
    EXPECT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->SectionHorizontal(), TfrmMain::SecDestinations);
    // The working file must not be removed or emptied before a replacement has been found, or a
    // failed reset would cost the user the swapped layout.
    EXPECT_EQ(ReadFile(Env.UserFile(QStringLiteral("matrix_48k~.wcf"))), swapped);
}

#include "CommandsTest.moc"
