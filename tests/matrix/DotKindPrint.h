// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dot kinds by name in failure messages (dkDELempty also stands for "no such cell" there).

#include <ostream>

#include "matrix/DotModel.h"

inline void PrintTo(TDotKind k, std::ostream* os) {
    static const char* const names[] = {
        "dkNA",         "dkDOT",      "dkCIRCLE",    "dkLINE",    "dkPREVIEW",   "dkPREVdot",
        "dkPREVcircle", "dkPREVline", "dkCHANGE",    "dkCHGdot",  "dkCHGcircle", "dkCHGline",
        "dkDELETE",     "dkDELdot",   "dkDELcircle", "dkDELline", "dkDELempty"};
    *os << (k <= dkDELempty ? names[k] : "?");
}
