// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphClock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace {

// Implements the graph clock on Qt: the clock counts milliseconds from its own construction and
// makes timers that wrap a QTimer, so callbacks need a running event loop. Each timer owns its
// QTimer, and freeing it also ends the connection to the callback.
class TLoopTimer : public IGraphTimer {
public:
    TLoopTimer(bool bRepeat, std::function<void()> OnTimeout) {
        fTimer.setSingleShot(!bRepeat);
        QObject::connect(&fTimer, &QTimer::timeout, std::move(OnTimeout));
    }
    void Start(int Ms) override { fTimer.start(Ms); }
    void Stop() override { fTimer.stop(); }
    bool IsActive() const override { return fTimer.isActive(); }
    // Qt reports -1 for an inactive timer; callers get 0 instead.
    int RemainingMs() const override { return fTimer.isActive() ? std::max(0, fTimer.remainingTime()) : 0; }

private:
    QTimer fTimer;
};

class TLoopClock : public IGraphClock {
public:
    TLoopClock() { fSince.start(); }
    int64_t NowMs() const override { return fSince.elapsed(); }
    std::unique_ptr<IGraphTimer> MakeTimer(bool bRepeat, std::function<void()> OnTimeout) override {
        return std::make_unique<TLoopTimer>(bRepeat, std::move(OnTimeout));
    }

private:
    QElapsedTimer fSince;
};

} // namespace

std::shared_ptr<IGraphClock> EventLoopClock() {
    return std::make_shared<TLoopClock>();
}
