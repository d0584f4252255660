// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time the graph device goes by: its timers and its sense of "just before". The program runs
// on the main thread's event loop; tests drive a clock of their own, step by step.

#include <cstdint>
#include <functional>
#include <memory>

class IGraphTimer {
public:
    virtual ~IGraphTimer() = default;
    // (Re)starts the timer to fire after Ms.
    virtual void Start(int Ms) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // Time left until it fires; 0 when it is not active.
    virtual int RemainingMs() const = 0;
};

class IGraphClock {
public:
    virtual ~IGraphClock() = default;
    // Milliseconds since some fixed point.
    virtual int64_t NowMs() const = 0;
    // A timer calling OnTimeout on the main thread, once per start (bRepeat: every interval until
    // stopped). It calls nothing once freed.
    virtual std::unique_ptr<IGraphTimer> MakeTimer(bool bRepeat, std::function<void()> OnTimeout) = 0;
};

// The main thread's event loop and a monotonic clock.
std::shared_ptr<IGraphClock> EventLoopClock();
