// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a private X server, driven by the pointer as a user drives it.

#include "GraphFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <jack/jack.h>

namespace {

// "port" -> the ports jack_lsp -c lists under it.
QHash<QString, QStringList> ListConnections(const QString& Server) {
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-s"), Server, QStringLiteral("-c")});
    lsp.waitForFinished(5000);
    QHash<QString, QStringList> out;
    QString port;
    for (const QString& line : QString::fromUtf8(lsp.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        if (!line.front().isSpace())
            port = line.trimmed();
        else
            out[port] << line.trimmed();
    }
    return out;
}

bool RunXdotool(const QString& Display, const QStringList& Args) {
    QProcess x;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), Display);
    x.setProcessEnvironment(e);
    x.start(QStringLiteral("xdotool"), Args);
    return x.waitForFinished(10000) && x.exitCode() == 0;
}

} // namespace

TEST_F(GraphTest, TheRealProgramRoutesADiagonalDraggedWithThePointer) {
    // An X server on a display number it picks itself.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return xvfb.canReadLine() || xvfb.waitForReadyRead(50); }, 10000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();

    QProcess prog;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("DISPLAY"), display);
    pe.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    prog.setProcessEnvironment(pe);
    prog.setWorkingDirectory(Env.StartDir());
    prog.start(QStringLiteral(TARVO_PROGRAM), {QStringLiteral("1: Tarvo"), Srv.DeviceParam()});
    ASSERT_TRUE(prog.waitForStarted(5000));
    ASSERT_TRUE(RunXdotool(display, {QStringLiteral("search"), QStringLiteral("--sync"),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("Routing Matrix")}));

    // The same layout in this process tells where the cells are in the window; the X server
    // tells where the program's window stands (kept within its screen, which differs from this
    // process's).
    QProcess geo;
    QProcessEnvironment ge = QProcessEnvironment::systemEnvironment();
    ge.insert(QStringLiteral("DISPLAY"), display);
    geo.setProcessEnvironment(ge);
    geo.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("Routing Matrix"),
                                          QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
    ASSERT_TRUE(geo.waitForFinished(10000));
    QPoint at;
    for (const QByteArray& line : geo.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X=")) at.setX(line.mid(2).toInt());
        if (line.startsWith("Y=")) at.setY(line.mid(2).toInt());
    }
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
    ASSERT_TRUE(RunXdotool(display, drag));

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

    prog.terminate();
    EXPECT_TRUE(prog.waitForFinished(10000));
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
