// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widgets of the open layout, as the window builds them and its view aids and scrolling see
// them: all null while no layout is open.

#include "routing/Router.h"

#include <memory>

class QScrollArea;
class TBaseHeader;
class TMatrix;

struct TLayoutView {
    TBaseHeader* HdrH = nullptr; // owned by ScrBoxH
    TBaseHeader* HdrV = nullptr; // owned by ScrBoxV
    QScrollArea* ScrBoxH = nullptr;
    QScrollArea* ScrBoxV = nullptr;
    TMatrix* M = nullptr;
    std::unique_ptr<TRouter> R;
    // Minus the scroll boxes' viewport positions: where the matrix draws from.
    float DrawOfsH = 0;
    float DrawOfsV = 0;
};
