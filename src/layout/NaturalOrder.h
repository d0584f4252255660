// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order a user reads port and client names in: letters without regard to case, runs of
// digits by their value ("in_2" before "in_10").

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

bool NaturalLess(const QString& A, const QString& B);

// Full port names ("client:port") per client: the hardware ("system") first, the others in
// natural order, the ports in natural order inside each client.
using TClientPorts = std::vector<std::pair<QString, QStringList>>;
TClientPorts ByClient(const QStringList& Names);
