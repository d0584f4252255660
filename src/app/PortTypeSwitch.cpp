// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortTypeSwitch.h"

#include "EventHook.h"
#include "config/CfgHdl.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

// Keeps a pair of exclusive, checkable actions in step with the port type on show, and stores that
// type in the view file. A triggered action runs Choose, which leaves the change itself to the
// fSwitch callback. fType, the check marks and the shortcut change together in Shown and nowhere
// else, so the callback must call Shown once the new type is up; Choose does so itself only when
// nothing changes or the callback throws. ReadView is static, so the stored type can be read
// without an object; the constructor starts on audio.
Q_LOGGING_CATEGORY(lcPortType, "tarvo.porttype", QtWarningMsg)

namespace {

const QString MidiText = QStringLiteral("MIDI");

} // namespace

TPortTypeSwitch::TPortTypeSwitch(QWidget* Window, TSwitch Switch)
    : QObject(Window), fSwitch(std::move(Switch)) {
    actAudio = new QAction(QStringLiteral("Audio Ports"), this);
    actAudio->setObjectName(QStringLiteral("actAudioPorts"));
    actMidi = new QAction(QStringLiteral("MIDI Ports"), this);
    actMidi->setObjectName(QStringLiteral("actMidiPorts"));
    auto* group = new QActionGroup(this);
    for (QAction* a : {actAudio, actMidi}) {
        a->setCheckable(true);
        a->setShortcutContext(Qt::WindowShortcut);
        group->addAction(a);
        // A window shortcut needs a widget that holds its action; the window does, so Ctrl+M does
        // not depend on AddTo.
        Window->addAction(a);
    }
    connect(actAudio, &QAction::triggered, this,
            [this] { RunGuarded(actAudio, [this] { Choose(ptAudio); }); });
    connect(actMidi, &QAction::triggered, this, [this] { RunGuarded(actMidi, [this] { Choose(ptMidi); }); });
    Shown(ptAudio);
}

TPortType TPortTypeSwitch::ReadView(const QString& ViewFile) {
    if (!QFile::exists(ViewFile)) return ptAudio;
    try {
        const std::unique_ptr<TConfig> view = TConfig::CreateRO(ViewFile, QStringLiteral("Matrix"), nullptr);
        TCfgPathLevel level(*view, nullptr, QStringLiteral("Window"));
        // Case does not matter: "midi" gives MIDI, while an absent entry or other text falls
        // through to audio.
        if (view->ReadString(ViewEntry, QString()).compare(MidiText, Qt::CaseInsensitive) == 0) return ptMidi;
    } catch (const Exception& E) {
        // A view file that cannot be read costs a log line, not the start.
        qCWarning(lcPortType).noquote() << E.Message();
    }
    return ptAudio;
}

void TPortTypeSwitch::SaveView(TConfig& View) const {
    TCfgPathLevel level(View, this, QStringLiteral("Window"));
    View.WriteString(ViewEntry, fType == ptMidi ? MidiText : QStringLiteral("Audio"));
}

void TPortTypeSwitch::AddTo(QMenu* Menu) {
    Menu->addSeparator();
    Menu->addAction(actAudio);
    Menu->addAction(actMidi);
}

// Ctrl+M sits on the entry of the type not shown, so that it toggles and the menu shows it there.
void TPortTypeSwitch::Shown(TPortType Type) {
    fType = Type;
    actAudio->setChecked(Type != ptMidi);
    actMidi->setChecked(Type == ptMidi);
    actAudio->setShortcut(Type == ptMidi ? QKeySequence(Qt::CTRL | Qt::Key_M) : QKeySequence());
    actMidi->setShortcut(Type == ptMidi ? QKeySequence() : QKeySequence(Qt::CTRL | Qt::Key_M));
}

void TPortTypeSwitch::Choose(TPortType Type) {
    if (Type == fType) return Shown(Type);
    // The window tells what it shows, also when the switch failed half-way.
    try {
        fSwitch(Type);
    } catch (...) {
        // The click has already moved the check mark within the group; this sets it back to fType,
        // which is the new type if the callback got as far as Shown.
        Shown(fType);
        throw;
    }
}

QString TPortTypeSwitch::StatesFile(const QString& WorkPath, TPortType Type) {
    return QDir(WorkPath).filePath(Type == ptMidi ? QStringLiteral("matrix_view_midi~.cfg")
                                                  : QStringLiteral("matrix_view_audio~.cfg"));
}
