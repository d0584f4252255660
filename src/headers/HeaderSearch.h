// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding channels by name: a group matches by its caption or its full name (a port's
// "client:port", or any part of it), a channel by its description where
// the match takes in the channel's own part (the parent's description alone does not count, so
// "bank" finds the banks, not every channel inside them). Case does not matter.

#include "HeaderGlob.h"

#include <QString>
#include <vector>

// The matching nodes below Root, in display order as if every group were expanded.
std::vector<const THdrNode*> FindHeaderNodes(const THdrNode* Root, const QString& Text);
