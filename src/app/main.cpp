// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "GraphCommandLine.h"
#include "InstanceChannel.h"
#include "Program.h"
#include "QxRtgFmxExcpt.h"
#include "SingleInstance.h"
#include "frm_Main.h"

#include <QIcon>
#include <cstdio>

namespace {

constexpr int StartAnswerMs = 3000;

// A later start: the running window comes to the front, so the user sees where the program is;
// when it shows another device than this start asks for, both say so.
void TellRunning(const TSingleInstance& Guard) {
    namespace IR = InstanceRequest;
    const TDeviceChoice choice = TProgram::DeviceChoice();
    const QString device = TProgram::Param(1).replace(QStringLiteral("%20"), QStringLiteral(" "));
    QJsonObject request{{IR::Kind, IR::Start}, {IR::Device, device}, {IR::Param, TProgram::Param(2)}};
    if (choice.bGraph) request.insert(IR::Server, choice.ServerLabel());
    const std::optional<QJsonObject> answer = TInstanceChannel(Guard.FileName()).Ask(request, StartAnswerMs);
    if (!answer) return Guard.Wake();
    if (answer->value(IR::Same).toBool()) return;
    const QString text =
        QStringLiteral(
            "tarvo-routing-matrix: one instance runs already, for \"%1\" %2; \"%3\" %4 is not opened.\n")
            .arg(answer->value(IR::Device).toString(), answer->value(IR::Param).toString(), device,
                 TfrmMain::DeviceParamText(choice));
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char** argv) {
    // Routing from the command line needs neither a window nor a display, and no lock.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (TGraphCommandLine::Wanted(args)) return TGraphCommandLine::Main(argc, argv);
    TApplication app(argc, argv);
    // Taken before the title is set: the lock records the program's own name, by which a later
    // start tells a running instance from a stale lock.
    TSingleInstance guard;
    if (!guard.Acquire()) {
        TellRunning(guard);
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tarvo Routing Matrix"));
    // Ties the window to its menu entry; the icon comes from the program's resources.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvo-routing-matrix"));
    QIcon icon(QStringLiteral(":/icons/48/tarvo-routing-matrix.png"));
    icon.addFile(QStringLiteral(":/icons/256/tarvo-routing-matrix.png"));
    QApplication::setWindowIcon(icon);
    app.SetOnException([](QObject* Sender, const Exception& E) { QxRtgFmxExcpt->OnException(Sender, E); });
    int rc = 0;
    try {
        TfrmMain frm;
        frm.FormCreate();
        guard.Listen([&frm] { frm.BringToFront(); });
        TInstanceChannel channel(guard.FileName());
        channel.Listen([&frm](const QJsonObject& Request) { return frm.AnswerRequest(Request); });
        frm.show();
        rc = TApplication::exec();
    } catch (...) {
        QxRtgFmxExcpt->OnException(nullptr, CurrentExceptionAsException());
        rc = 1;
    }
    return rc;
}
