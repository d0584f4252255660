// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A header painted other than through its scroll box (a printed page) names the part of it that
// is shown, in its own coordinates, in this property (a QRect), so that captions keep to it.

inline constexpr const char* ShownPartProperty = "shownPart";
