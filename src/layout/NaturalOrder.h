// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The order a user reads port and client names in: letters without regard to case, runs of
// digits by their value ("in_2" before "in_10").

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Speaker positions ("playback_FL", "capture_LFE") follow the order a stream carries them in:
// FL FR FC LFE, then the side and rear pairs.
bool NaturalLess(const QString& A, const QString& B);
// The rank of a name's speaker position (after its last "_" or ":"), -1 for none; Prefix is what
// comes before the position.
int SpeakerRank(const QString& Name, QStringView& Prefix);

// A client's name without the process number some programs append ("jack-record-10838" and
// "jack-record-912" both give "jack-record-#"); a full port name keeps its port part.
QString WithoutProcessNumber(const QString& Name);

// Full port names ("client:port") per client: the hardware ("system") first, the others in
// natural order, the ports in natural order inside each client.
using TClientPorts = std::vector<std::pair<QString, QStringList>>;
TClientPorts ByClient(const QStringList& Names);
