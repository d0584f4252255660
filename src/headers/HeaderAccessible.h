// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader learns of the headers. A group's title button is a button named with the
// group's whole caption (not the cut text it may show), described by its channel range, expandable
// and expanded or collapsed, and opens or closes its group as an action. A channel label is a
// column or row header named after its channel. The interfaces are made only when a reader asks
// for them, and no event is built while none listens.

#include "HeaderGlob.h"

#include <QString>

class QAccessibleInterface;
class TSubHeader;

class THeaderAccess {
public:
    // The names of the title buttons' actions besides the plain press, which toggles.
    static QString ExpandAction();
    static QString CollapseAction();

    // Registers the interfaces of the header controls with the accessibility framework; the
    // first call does it, every later one costs a test.
    static void Install();

    // What a reader hears for node N: its Info, followed by its channel range unless the Info
    // already ends with it ("Analog 5", "Analog 1-8"); a blank Info leaves the range alone.
    static QString NodeTitle(const THdrNode* N);
    // "Channel 5" or "Channels 1-8".
    static QString ChannelRange(const TChnInfo& Chn);

    // The interface standing for N in a reader's view: its channel label, or its group's title
    // button. Null for a node without a control of the headers.
    static QAccessibleInterface* NodeInterface(const THdrNode* N);

    // Tells a reader that group G opened or closed.
    static void ExpandedChanged(TSubHeader& G);
};
