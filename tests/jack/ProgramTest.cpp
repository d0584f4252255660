// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a private X server, driven by the pointer as a user drives it.

#include "GraphFixture.h"

TEST_F(GraphTest, TheRealProgramRoutesADiagonalDraggedWithThePointer) {
    const TRealProgram prog(QStringLiteral(TARVO_PROGRAM), Env.StartDir(),
                            {QStringLiteral("1: Tarvo"), Srv.DeviceParam()});
    // The same layout in this process tells where the cells are in the window; the X server
    // tells where the program's window stands (kept within its screen, which differs from this
    // process's).
    const QPoint at = prog.WindowPos();
    Start();
    std::vector<QPoint> cells;
    for (int i = 1; i <= 3; ++i)
        cells.push_back(CellInWindow(Out(i), In(i)) + at);
    Close();

    const auto xy = [](const QPoint& P) {
        return QStringList{QString::number(P.x()), QString::number(P.y())};
    };
    QStringList drag = QStringList{QStringLiteral("mousemove"), QStringLiteral("--sync")} + xy(cells[0]);
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousedown")
         << QStringLiteral("1");
    for (const QPoint& p : {cells[1], cells[2]})
        drag << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove") << xy(p);
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    ASSERT_TRUE(prog.Xdotool(drag));

    QHash<QString, QStringList> graph;
    EXPECT_TRUE(WaitFor(
        [&] {
            graph = ListConnections(Srv.Name());
            return graph.value(In(3)) == QStringList{Out(3)};
        },
        3000));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(graph.value(In(i)), QStringList{Out(i)}) << i;
    EXPECT_TRUE(graph.value(In(4)).isEmpty());
}
