// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "RouterTestUtil.h"
#include "routing/Router.h"
#include "routing/RoutingTable.h"

namespace {

// Destinations: "Desk "A", Main" 1-4 (IDs 0-3) with sub-groups "Front" 1-2 and "Rear" 3-4, then
// "Aux" 9-10 (IDs 4-5). Sources: "In" 1-4 (IDs 100-103) and "=Mic" 7-8 (IDs 200-201).
TEST(RoutingTableTest, CsvOfASmallLayout) {
    TTestTree dest, src;
    // The quotes and comma in this name force CSV quoting. Front and Rear name this group as
    // parent, so their rows read "Main / Front" and "Main / Rear".
    THdrNode* main = dest.Group(1, 0, 4, 0, nullptr, false);
    main->Data.Chn.Name = QStringLiteral("Desk \"A\", Main");
    THdrNode* front = dest.Group(1, 0, 2, 0, main);
    front->Data.Chn.Name = QStringLiteral("Front");
    THdrNode* rear = dest.Group(3, 2, 2, 2, main);
    // The two UTF-8 bytes must come out unchanged in the expected table.
    rear->Data.Chn.Name = QString::fromUtf8("Rear \xC3\xA9");
    THdrNode* aux = dest.Group(9, 4, 2, 4);
    aux->Data.Chn.Name = QStringLiteral("Aux");
    THdrNode* in = src.Group(1, 100, 4, 0);
    in->Data.Chn.Name = QStringLiteral("In");
    THdrNode* mic = src.Group(7, 200, 2, 4);
    // A leading "=" would make a spreadsheet read the cell as a formula, so the table expects an
    // apostrophe before it.
    mic->Data.Chn.Name = QStringLiteral("=Mic");
    // Not part of any source group, so its row can only give the ID, 1500, and leaves the channel
    // empty.
    THdrNode* outside = src.Loose(1, 1500, 1);

    auto ifc = StartTestIfc();
    TRouter r;
    uint16_t cfg = 0, hw = 0;
    r.Init(ifc.get(), dest.FirstTop(), cfg, hw);
    r.NewRouteAction();
    r.SetRouteMode(rmSet);
    // Subs() counts from 0, so index 2 is channel 3 and the row ends up as "In,3".
    r.SetRoute(front->Subs()[0], in->Subs()[2]);
    r.SetRoute(front->Subs()[1], in->Subs()[1]);
    r.SetRoute(rear->Subs()[0], mic->Subs()[1]);
    r.SetRoute(rear->Subs()[1], outside);
    for (THdrNode* d : aux->Subs())
        r.SetRoute(d, in->Subs()[0]);
    // Taking Front 2's route away again gives a destination without a source, whose row stays with
    // both source fields empty.
    r.SetRouteMode(rmRemove);
    r.SetRoute(front->Subs()[1], in->Subs()[1]);
    r.SetRouteMode(rmNone);
    // A preview running at the time is not what the table shows.
    r.SetRouteMode(rmSetPreview);
    // Aimed at the destination just cleared: a leaked preview would turn its ",," into "In,4".
    r.SetRoute(front->Subs()[1], in->Subs()[3]);

    // Embedded quotes are doubled, and each line, the last included, ends in CRLF.
    const QByteArray expected = "Destination Group,Destination Channel,Source Group,Source Channel,Slot\r\n"
                                "\"Desk \"\"A\"\", Main / Front\",1,In,3,0\r\n"
                                "\"Desk \"\"A\"\", Main / Front\",2,,,1\r\n"
                                "\"Desk \"\"A\"\", Main / Rear \xC3\xA9\",3,'=Mic,8,2\r\n"
                                "\"Desk \"\"A\"\", Main / Rear \xC3\xA9\",4,(not in layout: ID 1500),,3\r\n"
                                "Aux,9,In,1,4\r\n"
                                "Aux,10,In,1,5\r\n";
    EXPECT_EQ(RoutingTableCsv(dest.Root(), src.Root(), r).toStdString(), expected.toStdString());
}

} // namespace
