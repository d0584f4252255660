// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes layout data as a layout file the reader reads back to the same groups.

#include "LayoutData.h"

#include <QByteArray>

class TIniDocument;

// Every group gets "Name", "Chns" and "ChnId"; "Hint", "MinGrpWidth" and "MinGrpHeight" where
// set. A side's "Dimension" is written when it has one.
void WriteLayout(TIniDocument& Doc, const TLayout& Layout);
QByteArray LayoutText(const TLayout& Layout);
