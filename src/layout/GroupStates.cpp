// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupStates.h"

#include "NaturalOrder.h"
#include "config/IniDoc.h"

#include <QFileInfo>
#include <functional>

namespace {

// Carries the expanded or collapsed state of groups from one layout to the next by caption, since
// a group's numbered section can shift when the layout is generated anew. One walk over the layout
// pairs each section with its key, both when states are collected from a view and when they are
// written back. Collect with the old layout and its view before the layout is replaced, then apply
// to the new one.
const QString Sides[] = {QStringLiteral("Sources"), QStringLiteral("Destinations")};

// Calls Fn(section path below "Matrix", caption key) for every group of the layout.
void WalkGroups(const TIniDocument& Layout, const std::function<void(const QString&, const QString&)>& Fn) {
    const std::function<void(const QString&, const QString&)> walk = [&](const QString& Path,
                                                                         const QString& Key) {
        // Fresh for each set of siblings, so equal captions under different parents don't number
        // each other.
        QHash<QString, int> seen;
        // Groups are numbered from 0 without gaps: the first missing number ends the siblings.
        for (int i = 0;; ++i) {
            const QString sub = Path + QLatin1Char('\\') + QString::number(i);
            if (!Layout.SectionExists(QStringLiteral("Matrix\\") + sub)) break;
            QString name;
            if (!Layout.ReadValue(QStringLiteral("Matrix\\") + sub, QStringLiteral("Name"), name))
                Layout.ReadValue(QStringLiteral("Matrix\\") + sub, QStringLiteral("Chns"), name);
            const QString key = GroupStateKey(Key, name, seen);
            Fn(sub, key);
            walk(sub, key);
        }
    };
    for (const QString& side : Sides)
        walk(side, side);
}

} // namespace

QString GroupStateKey(const QString& Parent, const QString& Name, QHash<QString, int>& Seen) {
    // A client restarted under a new process number keeps its state.
    const QString name = Parent.indexOf(QLatin1Char('\n')) < 0 ? WithoutProcessNumber(Name) : Name;
    // Counted after the process number is gone, so two top-level groups that differ only in it
    // become "Sources\nName" and "Sources\nName#1", in layout order.
    const int n = Seen[name]++;
    return Parent + QLatin1Char('\n') + name + (n ? QStringLiteral("#%1").arg(n) : QString());
}

TGroupStates GroupStatesByCaption(const QString& LayoutFile, const QString& ViewFile) {
    if (!QFileInfo(LayoutFile).isFile() || !QFileInfo(ViewFile).isFile()) return {};
    return GroupStatesByCaption(TIniDocument(LayoutFile), TIniDocument(ViewFile));
}

TGroupStates GroupStatesByCaption(const TIniDocument& Layout, const TIniDocument& View) {
    TGroupStates states;
    WalkGroups(Layout, [&](const QString& Section, const QString& Key) {
        QString v;
        // A group without an entry stays out of the result, and applying then shows it expanded.
        // Only "0" means collapsed.
        if (View.ReadValue(QStringLiteral("Matrix\\") + Section, QStringLiteral("Expanded"), v))
            states.insert(Key, v.trimmed() != QLatin1String("0"));
    });
    return states;
}

void ApplyGroupStates(const TGroupStates& States, const QString& LayoutFile, const QString& ViewFile) {
    // Without a layout there are no groups to write, and going on would only erase the states the
    // view holds.
    if (!QFileInfo(LayoutFile).isFile()) return;
    TIniDocument view(ViewFile);
    ApplyGroupStates(States, TIniDocument(LayoutFile), view);
}

void ApplyGroupStates(const TGroupStates& States, const TIniDocument& Layout, TIniDocument& View) {
    const QByteArray was = View.SaveToBytes();
    for (const QString& side : Sides) {
        const QString prefix = QStringLiteral("Matrix\\") + side + QLatin1Char('\\');
        // Erasing first drops the sections of groups that are gone. The side's own section stays,
        // as the prefix ends in a backslash.
        for (const QString& s : View.Sections())
            if (s.startsWith(prefix, Qt::CaseInsensitive)) View.EraseSection(s);
    }
    WalkGroups(Layout, [&](const QString& Section, const QString& Key) {
        View.WriteValue(QStringLiteral("Matrix\\") + Section, QStringLiteral("Expanded"),
                        States.value(Key, true) ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Every layout opening passes here, mostly with the states as they were: no write then.
    if (View.SaveToBytes() != was || !QFileInfo(View.FileName()).isFile())
        View.SaveToFile();
    else
        View.SetModified(false); // as its file holds it
}
