// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The screen edge a header or a line runs along.
enum TDimension : uint8_t { dimH, dimV };
