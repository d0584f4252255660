// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Ordinal mod 3 is the base action; everything above rmPREVIEW is a preview.
enum TRouteMode : uint8_t { rmNone, rmSet, rmRemove, rmPREVIEW, rmSetPreview, rmRemovePreview, rmCancel };
