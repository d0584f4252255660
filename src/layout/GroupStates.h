// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collapse state of header groups keyed by their captions instead of their places, so that it
// survives a layout that is generated anew with groups added or gone.

#include <QHash>
#include <QString>

class TIniDocument;

// "Sources" or "Destinations", then the captions from the top-level group down, with a running
// number for captions repeated among siblings.
using TGroupStates = QHash<QString, bool>;

// The key of a group captioned Name among the children of the group (or side) keyed Parent;
// Seen counts the captions met among those children so far.
QString GroupStateKey(const QString& Parent, const QString& Name, QHash<QString, int>& Seen);

// The state the view file holds for every group of the layout.
TGroupStates GroupStatesByCaption(const QString& LayoutFile, const QString& ViewFile);
TGroupStates GroupStatesByCaption(const TIniDocument& Layout, const TIniDocument& View);
// Rewrites the view file's group states for another layout: groups found in States keep theirs,
// new ones show expanded.
void ApplyGroupStates(const TGroupStates& States, const QString& LayoutFile, const QString& ViewFile);
// The same with both read already; View is saved to its file when its states changed.
void ApplyGroupStates(const TGroupStates& States, const TIniDocument& Layout, TIniDocument& View);
