// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include <QCoreApplication>
#include <optional>

namespace {

// Looks up command line parameters by position, in a list set through SetArguments or else in the
// application's own arguments. The list is a function-local static, built on first use and shared
// by all callers.
std::optional<QStringList>& overrideArgs() {
    static std::optional<QStringList> args;
    return args;
}

} // namespace

QString TProgram::Param(int Idx) {
    QStringList args;
    if (overrideArgs())
        args = *overrideArgs();
    else if (QCoreApplication::instance())
        args = QCoreApplication::arguments();
    // A parameter that is given, even an empty one, wins over the default for its position.
    if (Idx >= 0 && Idx < args.size()) return args.at(Idx);
    switch (Idx) {
    case 1:
        return QStringLiteral("1: Tarvo");
    case 2:
        return QStringLiteral("/Emu:48000");
    default:
        return QString();
    }
}

void TProgram::SetArguments(const QStringList& args) {
    if (args.isEmpty())
        overrideArgs().reset();
    else
        overrideArgs() = args;
}

TDeviceChoice TProgram::DeviceChoice() {
    return TDeviceChoice::FromParam(Param(2));
}
