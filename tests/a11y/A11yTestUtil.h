// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the accessibility framework tells a reader, captured: every event Qt would send on, with
// what its interface read at that moment.

#include "tests/common/TestApp.h"

#include <QAccessible>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

class TEventLog {
public:
    struct TEntry {
        QAccessible::Event Type;
        QString Name;
        QAccessible::State Changed; // the changed states of a state change
        QAccessible::Role Role;
    };

    TEventLog() {
        fPrev = QAccessible::installUpdateHandler(&Handler);
        Current() = this;
    }
    ~TEventLog() {
        QAccessible::installUpdateHandler(fPrev);
        Current() = nullptr;
    }
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    std::vector<TEntry> Events;

    std::vector<TEntry> Of(QAccessible::Event Type) const {
        std::vector<TEntry> out;
        for (const TEntry& e : Events)
            if (e.Type == Type) out.push_back(e);
        return out;
    }
    // The names of the events of one type, in order.
    std::vector<QString> Names(QAccessible::Event Type) const {
        std::vector<QString> out;
        for (const TEntry& e : Of(Type))
            out.push_back(e.Name);
        return out;
    }
    void Clear() { Events.clear(); }

private:
    static TEventLog*& Current() {
        static TEventLog* log = nullptr;
        return log;
    }
    static void Handler(QAccessibleEvent* E) {
        TEventLog* log = Current();
        if (!log) return;
        QAccessibleInterface* i = E->accessibleInterface();
        TEntry e{
            E->type(), i ? i->text(QAccessible::Name) : QString(), {}, i ? i->role() : QAccessible::NoRole};
        if (E->type() == QAccessible::StateChanged)
            e.Changed = static_cast<QAccessibleStateChangeEvent*>(E)->changedStates();
        log->Events.push_back(e);
    }

    QAccessible::UpdateHandler fPrev = nullptr;
};
