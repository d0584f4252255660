// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A layout file as plain data: the header settings, and for each edge its groups with their
// channels as the header tree numbers them.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace LayoutLimits {
// Channel IDs a layout may name, on either side.
constexpr int16_t MaxChnId = 1599;
// Channels one header may hold: the device routes 2048 slots from 1600 source IDs, so twice that
// leaves room for a layout that lists channels more than once, while the matrix's cell table (one
// cell per pair of channels) stays small.
constexpr int MaxChannels = 4096;
} // namespace LayoutLimits

struct TLayoutGroup {
    QString Section; // "Matrix\Sources\0\1": the messages name it
    QString Chns;    // the range as written, trimmed
    QString Caption; // "Name" trimmed, or Chns
    QString Hint;    // what the caption stands for in full (a port's full name), may be empty
    int16_t UsrNr = 0;
    uint16_t NumChn = 0;
    int16_t ChnId = -1;
    int16_t IntNr = 0;
    QString Info;
    int32_t MinGrpWidth = -1; // negative: the header settings apply
    int32_t MinGrpHeight = -1;
    // A group of one channel whose label shows the caption, in place of a title row of its own
    // (a generated layout's port: its name reads along the label band on either edge).
    bool CaptionOnLabel = false;
    // Expanded along the top edge, the group is never narrower than its title needs: a client of
    // one or two ports would otherwise show a letter of its name.
    bool FullCaption = false;
    std::vector<TLayoutGroup> Subs; // none: the group holds one channel per channel of its range
    // Reading stopped at this group with this message; what was read before is filled in.
    QString Failure;

    bool HasChannels() const { return Subs.empty(); }
};

struct TLayoutSide {
    QString Dimension; // "horizontal", "vertical" or as written; empty when absent
    std::vector<TLayoutGroup> Groups;
    // The message of the group reading stopped at (the last one read), empty when all was read.
    QString Failure;
};

struct TLayout {
    std::vector<std::pair<QString, QString>> Headers; // the "Headers" entries in file order
    TLayoutSide Sources;
    TLayoutSide Destinations;
};
