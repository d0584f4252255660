// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphDriver.h"

#include <QCoreApplication>
#include <QMetaObject>

// Collects events under a lock and queues one delivery on the application's event loop, which
// swaps out the whole batch and hands it to the handler. The queued call holds only a weak
// reference, so it does nothing once the queue is freed.
void TGraphEventQueue::Post(TGraphEvent Event) {
    {
        const std::lock_guard<std::mutex> lock(fLock);
        if (bStopped) return;
        fEvents.push_back(std::move(Event));
        if (std::exchange(bPosted, true)) return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const std::weak_ptr<TGraphEventQueue> weak = weak_from_this();
    QMetaObject::invokeMethod(
        app,
        [weak] {
            if (const auto q = weak.lock()) q->Deliver();
        },
        Qt::QueuedConnection);
}

void TGraphEventQueue::Stop() {
    const std::lock_guard<std::mutex> lock(fLock);
    bStopped = true;
    fEvents.clear();
}

bool TGraphEventQueue::Stopped() const {
    const std::lock_guard<std::mutex> lock(fLock);
    return bStopped;
}

void TGraphEventQueue::Deliver() {
    std::vector<TGraphEvent> events;
    {
        const std::lock_guard<std::mutex> lock(fLock);
        // Cleared under the lock that guards the swap: an event posted after it queues a new
        // delivery. The handler runs unlocked and may call Post or Stop.
        bPosted = false;
        if (bStopped) return;
        events.swap(fEvents);
    }
    // The handler may stop the queue (the server was lost): the rest of this round still counts.
    if (!events.empty() && fDeliver) fDeliver(std::move(events));
}
