// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A graph's layout follows its ports in place: a header takes the groups of the clients that came
// or went in place of the old ones, and every other group stays as it is and only moves along.

#include "headers/HeaderGlob.h"
#include "layout/LayoutData.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

class TBaseHeader;
class TSubHeader;

// The groups taken out, kept until nothing holds marks on them any more, and every node below
// them.
struct TGoneGroups {
    std::vector<std::unique_ptr<TSubHeader>> Groups;
    QSet<const THdrNode*> Nodes;
};

// Hdr, showing the side named Side ("Sources" or "Destinations"), takes Groups: the changed run of
// groups is replaced, and the new groups take the collapse states of the old ones by caption (new
// groups show expanded). What is taken out goes to Gone.
void ReplaceChangedGroups(TBaseHeader& Hdr, const QString& Side, const std::vector<TLayoutGroup>& Groups,
                          TGoneGroups& Gone);
