// SPDX-License-Identifier: GPL-3.0-or-later
// Requests of later starts: a start for another device is told where the program runs, and a
// routing applied from the command line is made by this window, so that it is one undo step and
// Keep Connections holds it as the user's own.
#include "GraphParts.h"
#include "InstanceChannel.h"
#include "device/RtgIfc_graph.h"
#include "frm_Main.h"
#include "routing/GraphApply.h"
#include "routing/GraphRoutingService.h"

#include <QJsonArray>

namespace IR = InstanceRequest;

QString TfrmMain::DeviceParamText(const TDeviceChoice& Choice) {
    if (!Choice.bGraph) return Choice.RateParam;
    return Choice.Server.isEmpty() ? QStringLiteral("/Jack") : QStringLiteral("/Jack:") + Choice.Server;
}

QJsonObject TfrmMain::AnswerRequest(const QJsonObject& Request) {
    const QString kind = Request.value(IR::Kind).toString();
    try {
        if (kind == IR::Start) return AnswerStart(Request);
        if (kind == IR::Apply) return AnswerApply(Request);
    } catch (const Exception& E) {
        OnAppException(this, E);
        // The command line says it too, and ends with an error.
        return {{IR::Taken, true}, {IR::Code, 2}, {IR::Message, E.Message()}};
    }
    return {};
}

QJsonObject TfrmMain::AnswerStart(const QJsonObject& Request) {
    const QString device = Request.value(IR::Device).toString();
    const QString param = Request.value(IR::Param).toString();
    const TDeviceChoice asked = TDeviceChoice::FromParam(param);
    const bool bSame = device == sDevice && asked.bGraph == fChoice.bGraph &&
                       (fChoice.bGraph ? Request.value(IR::Server).toString() == fChoice.ServerLabel()
                                       : asked.RateParam == fChoice.RateParam);
    const QString mine = DeviceParamText(fChoice);
    BringToFront();
    if (!bSame)
        ShowStatus(stInfo,
                   QStringLiteral("Another start asked for \"%1\" %2: one instance runs, for \"%3\" %4.")
                       .arg(device, DeviceParamText(asked), sDevice, mine),
                   nullptr);
    return {{IR::Same, bSame}, {IR::Device, sDevice}, {IR::Param, mine}};
}

QJsonObject TfrmMain::AnswerApply(const QJsonObject& Request) {
    // Not this window's graph, or nothing to make it through: the command line makes it itself.
    if (!fGraphParts || !fGraphParts->Graph().bActive() || !View.R || !View.R->ManySources() ||
        Request.value(IR::Server).toString() != fChoice.ServerLabel())
        return {{IR::Taken, false}};
    QString refusal;
    const TGraphRouting routing =
        TGraphRouting::Parse(Request.value(IR::Routing).toString().toUtf8(), &refusal);
    if (!refusal.isEmpty()) return {{IR::Taken, true}, {IR::Code, 2}, {IR::Message, refusal}};
    // Absent ports are named as the command line names them, each type among its own ports; a
    // port of the type shown is there once the grid shows it (a new client shows a moment later).
    const TGraphApplyPlan plan = TGraphRoutingService(fGraphParts->Graph()).Plan(routing, std::nullopt, true);
    const QStringList& absent = plan.Absent;
    const int32_t skipped = fGraphParts->LoadRouting(*View.R, routing);
    ShowLoaded(skipped);
    const int32_t refused = skipped - plan.Skipped;
    QJsonObject answer{{IR::Taken, true},
                       {IR::Code, refused > 0        ? 2
                                  : absent.isEmpty() ? 0
                                                     : 1},
                       {IR::Absent, QJsonArray::fromStringList(absent)}};
    if (refused > 0)
        answer.insert(IR::Message,
                      refused == 1 ? QStringLiteral("1 connection refused by the server.")
                                   : QStringLiteral("%1 connections refused by the server.").arg(refused));
    return answer;
}
