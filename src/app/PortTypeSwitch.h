// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which type of ports the graph's layout shows, audio or MIDI: the two entries of the View
// button's menu and Ctrl+M, the view file's entry, and what each type keeps for itself while the
// other shows (its undo history; its collapse state in a view file of its own).

#include "device/GraphEvents.h"
#include "routing/Router.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class TConfig;

class TPortTypeSwitch : public QObject {
    Q_OBJECT
public:
    // View file entry (section "Window"): "Audio" or "MIDI"; absent: audio.
    static inline const QString ViewEntry = QStringLiteral("GraphPorts");
    using TSwitch = std::function<void(TPortType Type)>;

    // Window carries the shortcut; Switch does the window's part of a change of type.
    TPortTypeSwitch(QWidget* Window, TSwitch Switch);

    // The type the view file left; audio when it names none or cannot be read.
    static TPortType ReadView(const QString& ViewFile);
    void SaveView(TConfig& View) const;
    void AddTo(QMenu* Menu);
    TPortType Type() const { return fType; }
    // The actions follow a type that is shown now.
    void Shown(TPortType Type);
    // The user's choice (a menu entry, Ctrl+M).
    void Choose(TPortType Type);

    // The undo history a type leaves behind for when it shows again (null: none yet).
    std::shared_ptr<TRouter::TGraphUnReDo>& History(TPortType Type) { return fHistories[Type == ptMidi]; }
    // The file that holds a type's collapse states while the other type shows.
    static QString StatesFile(const QString& WorkPath, TPortType Type);

    QAction* actAudio = nullptr;
    QAction* actMidi = nullptr;

private:
    TSwitch fSwitch;
    TPortType fType = ptAudio;
    std::array<std::shared_ptr<TRouter::TGraphUnReDo>, 2> fHistories;
};
