// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI ports on a real server: the window shows audio or MIDI ports, each type with its own
// layout, IDs, collapse state and undo history, and routes MIDI as it routes audio.

#include "GraphFixture.h"

#include "app/KeepConnections.h"
#include "app/PortTypeSwitch.h"
#include "app/ViewAids.h"
#include "config/CfgHdl.h"
#include "routing/GraphRouting.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>

class MidiTest : public GraphTest {
protected:
    static inline const QString SeqOut = QStringLiteral("seq:midi_out");
    static QString SynthIn(int N) { return QStringLiteral("synth:midi_in_%1").arg(N); }

    void SetUp() override {
        GraphTest::SetUp();
        StartSeq();
        Synth =
            std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("synth"), QStringList(), QStringList(),
                                          false, QStringList(), Numbered(QStringLiteral("midi_in_"), 2));
    }
    void TearDown() override {
        GraphTest::TearDown();
        Seq.reset();
        Synth.reset();
    }
    void StartSeq() {
        Seq = std::make_unique<TJackClient>(Srv.Name(), QStringLiteral("seq"), QStringList(), QStringList(),
                                            false, QStringList{QStringLiteral("midi_out")});
    }
    TPortTypeSwitch& Switch() const { return *W->PortTypeSwitch(); }
    std::vector<const TJackClient*> Clients() const override {
        return {Src.get(), Dst.get(), Seq.get(), Synth.get()};
    }
    std::unique_ptr<TJackClient> Seq;
    std::unique_ptr<TJackClient> Synth;
};

TEST_F(MidiTest, TheSwitchShowsOneTypeEachWithItsOwnUndoAndCollapseState) {
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    ASSERT_NE(W->PortTypeSwitch(), nullptr);
    const QList<QAction*> menu = W->ViewAids().ViewMenu()->actions();
    EXPECT_TRUE(menu.contains(Switch().actAudio));
    EXPECT_TRUE(menu.contains(Switch().actMidi));
    EXPECT_TRUE(Switch().actAudio->isChecked());
    EXPECT_EQ(Switch().actMidi->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(Ifc().DestId(SynthIn(1)), NoChn);
    const QString clockMode = W->StatusLine().Fact();
    EXPECT_TRUE(clockMode.startsWith(QStringLiteral("Clock mode"))) << clockMode.toStdString();
    EXPECT_EQ(W->StatusLine().PortTypeNote(), QString());
    Route(rmSet, {{Out(1), In(1)}});
    ASSERT_TRUE(Fed(In(1), QStringList{Out(1)}));
    Group(DestHdr(), QStringLiteral("dst"))->SetExpanded(false);

    QTest::keyClick(W.get(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(Ifc().PortType(), ptMidi);
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_TRUE(Switch().actMidi->isChecked());
    EXPECT_EQ(Switch().actAudio->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    // The status line says which grid shows, beside the clock mode, which stays as it was.
    EXPECT_EQ(W->StatusLine().PortTypeNote(), QStringLiteral("MIDI ports"));
    EXPECT_EQ(W->StatusLine().Fact(), clockMode);
    EXPECT_EQ(W->StatusLine().Bar()->findChild<QLabel*>(QStringLiteral("lbFact"))->text(),
              QStringLiteral("MIDI ports \u00b7 ") + clockMode);
    // Only MIDI ports: no cell pairs an audio port with a MIDI one.
    EXPECT_EQ(Ifc().DestId(In(1)), NoChn);
    EXPECT_EQ(Ifc().SourceId(Out(1)), NoChn);
    ASSERT_NE(DestNode(SynthIn(2)), nullptr);
    ASSERT_NE(SrcNode(SeqOut), nullptr);
    for (const auto& c : Ifc().Model().Shown().Sources)
        for (const auto& p : c.Ports)
            EXPECT_EQ(Ifc().Model().Ports().value(p.Name).Type, ptMidi) << p.Name.toStdString();
    EXPECT_TRUE(QFileInfo(Env.UserFile(QStringLiteral("matrix_graph_midi~.wcf"))).isFile());
    EXPECT_EQ(Group(DestHdr(), QStringLiteral("dst")), nullptr);
    ASSERT_NE(Group(DestHdr(), QStringLiteral("synth")), nullptr);
    EXPECT_TRUE(Group(DestHdr(), QStringLiteral("synth"))->Expanded());

    // A MIDI route set, removed, undone; the audio history is not this one's.
    Route(rmSet, {{SeqOut, SynthIn(1)}});
    ASSERT_TRUE(Fed(SynthIn(1), QStringList{SeqOut}));
    Route(rmRemove, {{SeqOut, SynthIn(1)}});
    ASSERT_TRUE(Fed(SynthIn(1), QStringList()));
    W->actUndo->trigger();
    ASSERT_TRUE(Fed(SynthIn(1), QStringList{SeqOut}));
    Route(rmSet, {{SeqOut, SynthIn(2)}});
    ASSERT_TRUE(Fed(SynthIn(2), QStringList{SeqOut}));
    Group(DestHdr(), QStringLiteral("synth"))->SetExpanded(false);

    // Back to audio: its collapse state and its undo history are there again.
    Switch().actAudio->trigger();
    ASSERT_EQ(Ifc().PortType(), ptAudio);
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(W->StatusLine().PortTypeNote(), QString());
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("dst"))->Expanded());
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(In(1), QStringList()));
    EXPECT_TRUE(Fed(SynthIn(2), QStringList{SeqOut}));

    // And MIDI's, across a program restart: the view file keeps the type shown.
    QTest::keyClick(W.get(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(Ifc().PortType(), ptMidi);
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("synth"))->Expanded());
    W->actUndo->trigger();
    EXPECT_TRUE(Fed(SynthIn(2), QStringList()));
    Group(DestHdr(), QStringLiteral("synth"))->SetExpanded(true);
    Close();
    {
        const std::unique_ptr<TConfig> view = TConfig::CreateRO(
            Env.UserFile(QStringLiteral("matrix_view.cfg")), QStringLiteral("Matrix"), nullptr);
        TCfgPathLevel level(*view, nullptr, QStringLiteral("Window"));
        EXPECT_EQ(view->ReadString(TPortTypeSwitch::ViewEntry, QString()), QStringLiteral("MIDI"));
    }
    Start();
    ASSERT_TRUE(W->LayoutOpen());
    EXPECT_EQ(Ifc().PortType(), ptMidi);
    EXPECT_TRUE(Switch().actMidi->isChecked());
    EXPECT_EQ(W->StatusLine().PortTypeNote(), QStringLiteral("MIDI ports"));
    ASSERT_NE(DestNode(SynthIn(1)), nullptr);
    EXPECT_EQ(Ifc().SourcesOf(Ifc().DestId(SynthIn(1))), std::vector<int16_t>{Ifc().SourceId(SeqOut)});
    Switch().actAudio->trigger();
    EXPECT_FALSE(Group(DestHdr(), QStringLiteral("dst"))->Expanded());
}

// A MIDI client arriving while MIDI shows changes the layout; an audio one does not.
TEST_F(MidiTest, MidiPortsComeAndGoInTheMidiLayout) {
    Start();
    Switch().actMidi->trigger();
    ASSERT_TRUE(W->LayoutOpen());
    Seq.reset();
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && !Group(SrcHdr(), QStringLiteral("seq")); }));
    StartSeq();
    ASSERT_TRUE(WaitFor([&] { return W->LayoutOpen() && SrcNode(SeqOut); }));
    TJackClient audio(Srv.Name(), QStringLiteral("aud"), QStringList{QStringLiteral("out")}, QStringList());
    ASSERT_TRUE(WaitFor([&] { return Ifc().Model().HasPort(QStringLiteral("aud:out")); }));
    QTest::qWait(30);
    EXPECT_EQ(Ifc().SourceId(QStringLiteral("aud:out")), NoChn);
    EXPECT_NE(SrcNode(SeqOut), nullptr);
}

// The window's routing files hold both types, whichever shows; loading one makes both: the
// shown type as one undo step, the other directly.
TEST_F(MidiTest, SaveAndLoadRoutingCoverBothTypes) {
    Start();
    Switch().actMidi->trigger();
    Route(rmSet, {{SeqOut, SynthIn(2)}});
    ASSERT_TRUE(Fed(SynthIn(2), QStringList{SeqOut}));
    ASSERT_TRUE(Src->Connect(Out(3), In(3)));
    ASSERT_TRUE(WaitFor([&] { return Ifc().Model().Connected(Out(3), In(3)); }));
    const QString saved = QDir(Env.Home()).filePath(QStringLiteral("both.rtg"));
    W->SaveRouting(saved, true);
    const QByteArray text = ReadFile(saved);
    EXPECT_TRUE(text.contains("\ndst:in_3\n\tsrc:out_3\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[midi]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nsynth:midi_in_2\n\tseq:midi_out\n")) << text.toStdString();
    EXPECT_LT(text.indexOf("dst:in_3"), text.indexOf("[midi]"));

    Route(rmRemove, {{SeqOut, SynthIn(2)}});
    ASSERT_TRUE(Src->Disconnect(Out(3), In(3)));
    ASSERT_TRUE(Src->Connect(Out(4), In(3)));
    ASSERT_TRUE(Fed(SynthIn(2), QStringList()));
    ASSERT_TRUE(Fed(In(3), QStringList{Out(4)}));
    Dlg.Answers << saved;
    W->actLoadRtg->trigger();
    EXPECT_TRUE(Fed(SynthIn(2), QStringList{SeqOut}));
    EXPECT_TRUE(Fed(In(3), QStringList{Out(3)}));
    EXPECT_EQ(W->StatusText(), QStringLiteral("Routing loaded successfully."));
    W->actUndo->trigger(); // the MIDI part
    EXPECT_TRUE(Fed(SynthIn(2), QStringList()));
    EXPECT_TRUE(Fed(In(3), QStringList{Out(3)}));
}

// A kept MIDI connection comes back when its client restarts, whichever type shows.
TEST_F(MidiTest, KeepConnectionsRestoresAMidiConnection) {
    Start();
    ASSERT_TRUE(Seq->Connect(SeqOut, SynthIn(1)));
    ASSERT_TRUE(WaitFor([&] { return Ifc().Model().Connected(SeqOut, SynthIn(1)); }));
    W->KeepConnections()->actKeep->trigger();
    ASSERT_TRUE(W->KeepConnections()->On());
    Seq.reset();
    ASSERT_TRUE(WaitFor([&] { return !Ifc().Model().HasPort(SeqOut); }));
    StartSeq();
    EXPECT_TRUE(Fed(SynthIn(1), QStringList{SeqOut}));
    // The held file names it as a MIDI connection.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(W->KeepConnections()->HeldFile()).contains("[midi]"); }));
    const TGraphRouting held = TGraphRouting::Parse(ReadFile(W->KeepConnections()->HeldFile()));
    EXPECT_TRUE(
        std::ranges::count(held.OfType(true).Inputs, TGraphRouting::TInput{SynthIn(1), {SeqOut}, true}) == 1);
}
