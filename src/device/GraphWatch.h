// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Told, on the main thread, what happens in the graph that a keeper of connections needs: ports
// that appeared (all of them after connecting), connections another program made, and the
// program's own edits.
class IGraphWatch {
public:
    virtual ~IGraphWatch() = default;
    virtual void PortsArrived(const QStringList& Ports) = 0;
    virtual void OutsideConnected(const QString& Src, const QString& Dst) = 0;
    virtual void OwnEdit(const QString& Src, const QString& Dst, bool bOn) = 0;
};
