// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader needs to hear this process: a private X server, a private session bus,
// and the accessibility bus that the bus launcher of at-spi2-core starts on it. Qt is pointed at
// them (xcb, always on), so that QAccessible::isActive() holds as it does with a reader running.
// Every process is stopped by its id: the two this session started, and those the buses
// started for it (launcher, accessibility bus, registry), whose ids the buses tell.

#include <QString>
#include <sys/types.h>

class TAtSpiSession {
public:
    TAtSpiSession();
    ~TAtSpiSession();
    TAtSpiSession(const TAtSpiSession&) = delete;
    TAtSpiSession& operator=(const TAtSpiSession&) = delete;

    QString Display() const { return fDisplay; }
    QString SessionBus() const { return fSessionBus; }
    QString AccessibilityBus() const { return fA11yBus; }

private:
    void Stop();
    // The process id of the connection owning Name on the bus at Address, or -1.
    static pid_t OwnerPid(const QString& Address, const QString& Name);

    QString fDir;
    QString fDisplay;
    QString fSessionBus;
    QString fA11yBus;
    pid_t fXvfb = -1;
    pid_t fBus = -1;
    pid_t fLauncher = -1;
    pid_t fA11yDaemon = -1;
};
