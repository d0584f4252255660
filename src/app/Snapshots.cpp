// SPDX-License-Identifier: GPL-3.0-or-later
#include "Snapshots.h"

#include "Dialogs.h"
#include "EventHook.h"
#include "SnapshotFiles.h"
#include "config/IniDoc.h"
#include "config/SafeFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// "&" shows as itself in a menu.
QString MenuText(const QString& Name) {
    QString t = Name;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QString TSnapshots::Quoted(const QString& Name) {
    return QLatin1Char('"') + Name + QLatin1Char('"');
}

// In the body the parameter names hide the members, and the parameters Host and Show have already
// been moved from; the lambdas reach the members through this. The window also holds actSave, so
// the action is there without the submenu.
TSnapshots::TSnapshots(QWidget* Window, const QString& UserPath, THost Host, TShow Show)
    : QObject(Window), Window(Window), UserPath(UserPath), Host(std::move(Host)), Show(std::move(Show)) {
    actSave = new QAction(QStringLiteral("Save Snapshot ..."), this);
    actSave->setObjectName(QStringLiteral("actSaveSnapshot"));
    Window->addAction(actSave);
    connect(actSave, &QAction::triggered, this, [this] { RunGuarded(actSave, [this] { Save(); }); });
    mnSnapshots = new QMenu(QStringLiteral("Snapshots"), Window);
    mnSnapshots->setObjectName(QStringLiteral("mnSnapshots"));
    // Another start or the user may have changed the folder since.
    connect(mnSnapshots, &QMenu::aboutToShow, this,
            [this] { RunGuarded(mnSnapshots, [this] { Rebuild(); }); });
    Rebuild();
}

void TSnapshots::AddTo(QMenu* Menu) {
    Menu->addSeparator();
    Menu->addMenu(mnSnapshots);
}

// Builds the submenu anew from the folder: the fixed commands first, then an entry for each stored
// name. Besides the menu's opening, each save, rename and delete that succeeds ends here, so the
// entries also match the folder while the menu is closed.
void TSnapshots::Rebuild() {
    // The old entries may be the ones being triggered now: they go once their signals are done,
    // and lose their names at once so that nothing finds them meanwhile.
    for (QAction* a : mnSnapshots->actions())
        if (a != actSave && a->parent() == this) {
            a->setObjectName(QString());
            a->deleteLater();
        }
    mnSnapshots->clear(); // the separators, which the menu owns, go at once
    const QStringList names = SnapshotFiles::Names(UserPath);
    // Makes an entry owned by this object rather than by the menu, so that clear() takes it out
    // without deleting it; the loop above finds such entries by their parent.
    const auto add = [this](const QString& Caption, const QString& Object, std::function<void()> Fn) {
        auto* a = new QAction(Caption, this);
        a->setObjectName(Object);
        mnSnapshots->addAction(a);
        connect(a, &QAction::triggered, this, [a, Fn = std::move(Fn)] { RunGuarded(a, Fn); });
        return a;
    };
    // Which snapshot to rename or delete is asked first.
    const auto chosen = [this](const QString& Title, void (TSnapshots::*Fn)(const QString&)) {
        // The lambda runs long after this call, so it copies the title and the method pointer, and
        // it reads the names again when it is triggered instead of using the list above.
        return [this, Title, Fn] {
            QString name;
            if (Dialogs().Choose(Window, Title, QStringLiteral("Snapshot:"), SnapshotFiles::Names(UserPath),
                                 name))
                (this->*Fn)(name);
        };
    };
    // clear() took the action out but did not delete it, as the menu is not its parent; the same
    // action goes back in.
    mnSnapshots->addAction(actSave);
    add(QStringLiteral("Rename Snapshot ..."), QStringLiteral("actRenameSnapshot"),
        chosen(QStringLiteral("Rename Snapshot"), &TSnapshots::Rename))
        ->setEnabled(!names.isEmpty());
    add(QStringLiteral("Delete Snapshot ..."), QStringLiteral("actDeleteSnapshot"),
        chosen(QStringLiteral("Delete Snapshot"), &TSnapshots::Delete))
        ->setEnabled(!names.isEmpty());
    mnSnapshots->addSeparator();
    if (names.isEmpty()) add(QStringLiteral("No snapshots saved"), QString(), [] {})->setEnabled(false);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The number is filled in before the name, so a "%1" within a name stays as it is. First
        // in the list, "Rock & Pop" becomes "&1 Rock && Pop". The lambda keeps its own copy of the
        // name, as the list ends with this call.
        const QString& name = names[i];
        // The first nine are reached by their number once the submenu is open.
        add(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(MenuText(name)) : MenuText(name),
            QStringLiteral("actRecallSnapshot:") + name, [this, name] { Recall(name); });
    }
}

void TSnapshots::Save() {
    // Taken before the dialogs open, so the snapshot holds the routing at the time of the command.
    // Without a routing the command ends before it asks for anything.
    const std::optional<TGraphRouting> routing = Host.Routing();
    if (!routing) return;
    QString name;
    if (!Dialogs().AskText(Window, QStringLiteral("Save Snapshot"), QStringLiteral("Name of the snapshot:"),
                           name))
        return;
    // Past this test FileOf cannot return an empty path, as it applies the same one.
    if (const QString why = SnapshotFiles::Refusal(name); !why.isEmpty()) {
        Show(stError, QStringLiteral("Snapshot not saved. %1").arg(why));
        return;
    }
    const QString file = SnapshotFiles::FileOf(UserPath, name);
    if (QFileInfo::exists(file) &&
        !Dialogs().Confirm(
            Window, QStringLiteral("Save Snapshot"),
            QStringLiteral("Replace the snapshot %1 with the routing as it is now?").arg(Quoted(name))))
        return;
    // mkpath also succeeds when the folder is already there, so a failure here means there is no
    // place to write to.
    if (!QDir().mkpath(SnapshotFiles::Folder(UserPath)))
        throw EFCreateError(CannotCreateText(file, QStringLiteral("Its folder cannot be created.")));
    // A link placed where the snapshot goes is replaced, never written through.
    WriteFileAtomic(file, routing->Text(), sfReplaceLink);
    Rebuild();
    Show(stInfo, QStringLiteral("Snapshot %1 saved.").arg(Quoted(name)));
}

void TSnapshots::Recall(const QString& Name) {
    const QString file = SnapshotFiles::FileOf(UserPath, Name);
    // A refused name has no path and ends the recall without a message.
    if (file.isEmpty()) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(file), f.errorString()));
    QString refusal;
    // The whole file is parsed before the host is called, so a file that is refused leaves the
    // routing as it was.
    const TGraphRouting routing = TGraphRouting::Parse(f.readAll(), &refusal);
    if (!refusal.isEmpty()) {
        Show(stError, QStringLiteral("Error: \"%1\", %2.").arg(QDir::toNativeSeparators(file), refusal));
        return;
    }
    // No value means that the host did not recall, and nothing is reported here; otherwise it is
    // the number of routes left out, and 0 gives the plain message.
    const std::optional<int32_t> skipped = Host.Recall(routing);
    if (!skipped) return;
    const QString recalled = QStringLiteral("Snapshot %1 recalled").arg(Quoted(Name));
    if (*skipped == 1)
        Show(stInfo, recalled + QStringLiteral("; 1 route skipped because its ports are absent."));
    else if (*skipped > 1)
        Show(stInfo,
             recalled + QStringLiteral("; %1 routes skipped because their ports are absent.").arg(*skipped));
    else
        Show(stInfo, recalled + QLatin1Char('.'));
}

void TSnapshots::Rename(const QString& Name) {
    const QString from = SnapshotFiles::FileOf(UserPath, Name);
    if (from.isEmpty() || !QFileInfo::exists(from)) return;
    // Starts as the old name; an answer equal to it counts as no change and ends the rename
    // silently.
    QString name = Name;
    if (!Dialogs().AskText(Window, QStringLiteral("Rename Snapshot"),
                           QStringLiteral("New name of the snapshot %1:").arg(Quoted(Name)), name) ||
        name == Name)
        return;
    if (const QString why = SnapshotFiles::Refusal(name); !why.isEmpty()) {
        Show(stError, QStringLiteral("Snapshot not renamed. %1").arg(why));
        return;
    }
    const QString to = SnapshotFiles::FileOf(UserPath, name);
    // Renaming never replaces another snapshot, unlike Save, which asks and then overwrites.
    if (QFileInfo::exists(to)) {
        Show(stError,
             QStringLiteral("Snapshot not renamed. A snapshot named %1 exists already.").arg(Quoted(name)));
        return;
    }
    QFile f(from);
    // QFile::rename does not overwrite, so a file that took the name after the test above makes it
    // fail, and the exception carries the reason.
    if (!f.rename(to)) throw EFCreateError(CannotCreateText(to, f.errorString()));
    Rebuild();
    Show(stInfo, QStringLiteral("Snapshot %1 renamed to %2.").arg(Quoted(Name), Quoted(name)));
}

void TSnapshots::Delete(const QString& Name) {
    const QString file = SnapshotFiles::FileOf(UserPath, Name);
    // A snapshot whose file has gone since the menu was built is dropped before the user is asked
    // to confirm.
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    if (!Dialogs().Confirm(
            Window, QStringLiteral("Delete Snapshot"),
            QStringLiteral("Delete the snapshot %1? This cannot be undone.").arg(Quoted(Name))))
        return;
    QFile f(file);
    // A failure throws before the rebuild and the message, so a deletion is reported only once the
    // file is gone.
    if (!f.remove())
        throw Exception(QStringLiteral("Cannot delete file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(file), f.errorString()));
    Rebuild();
    Show(stInfo, QStringLiteral("Snapshot %1 deleted.").arg(Quoted(Name)));
}
