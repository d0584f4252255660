// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads the groups of a layout file into plain data, with every rule of the channel description
// (user numbers, channel IDs derived from the parent, running slots, info texts) and the layout's
// messages. Reading stops at the first group in error; the groups read until then, the failed one
// last, stay in the result.

#include "LayoutData.h"

class TConfig;
class TIniDocument;

// The numbered groups below the store's current path (a side's base section); the store's path
// is the same afterwards.
TLayoutSide ReadLayoutSide(TConfig& Cfg);

// The whole file: header settings, both sides with their "Dimension". Errors of the store (an
// unreadable file) propagate; errors of a group end up in the side's Failure.
TLayout ReadLayoutFile(const QString& FileName);

// The header settings and the sides' "Dimension" of a layout document, without its groups.
TLayout LayoutSettings(const TIniDocument& Doc);

// Fills in what reading Side's groups back from a file would derive (sections below Section,
// running slots, ChnIds from the parent, ranges, info texts, trimmed captions, the channel limit
// as Failure), for groups made in memory. False when a value would not read back as it is (a
// blank at its ends, a line break).
bool CompleteLayoutSide(TLayoutSide& Side, const QString& Section);
