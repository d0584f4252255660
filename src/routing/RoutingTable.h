// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The routing as a table for people: one CSV line (RFC 4180, UTF-8) per destination channel of
// the layout, in the layout's order, naming where its source sits in the source tree.

#include <QByteArray>

#include "headers/HeaderGlob.h"

class TRouter;

// DestRoot and SrcRoot are the roots of the two header trees. The real slot table is read, never
// a running preview.
QByteArray RoutingTableCsv(const THdrNode* DestRoot, const THdrNode* SrcRoot, const TRouter& R);
