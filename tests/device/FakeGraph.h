// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A graph server and a clock a test drives by hand: the server's reports are handed to the
// device when the test says, and time passes only when the test moves it.

#include "device/GraphClock.h"
#include "device/GraphDriver.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class TFakeClock : public IGraphClock {
public:
    int64_t NowMs() const override { return fNow; }
    std::unique_ptr<IGraphTimer> MakeTimer(bool bRepeat, std::function<void()> OnTimeout) override {
        return std::make_unique<TTimer>(*this, bRepeat, std::move(OnTimeout));
    }
    // Lets Ms pass, firing every timer that falls due on the way, at its time and in order.
    void Advance(int64_t Ms) {
        const int64_t until = fNow + Ms;
        while (TTimer* next = NextDue(until)) {
            fNow = next->fDue;
            if (next->bRepeat)
                next->fDue += next->fInterval;
            else
                next->bActive = false;
            next->fOnTimeout();
        }
        fNow = until;
    }

private:
    class TTimer : public IGraphTimer {
    public:
        TTimer(TFakeClock& Clock, bool Repeat, std::function<void()> OnTimeout)
            : fClock(Clock), bRepeat(Repeat), fOnTimeout(std::move(OnTimeout)) {
            fClock.fTimers.insert(this);
        }
        ~TTimer() override { fClock.fTimers.erase(this); }
        TTimer(const TTimer&) = delete;
        TTimer& operator=(const TTimer&) = delete;
        void Start(int Ms) override {
            fInterval = std::max(Ms, 1);
            fDue = fClock.fNow + Ms;
            bActive = true;
        }
        void Stop() override { bActive = false; }
        bool IsActive() const override { return bActive; }
        int RemainingMs() const override { return bActive ? static_cast<int>(fDue - fClock.fNow) : 0; }

        TFakeClock& fClock;
        bool bRepeat;
        std::function<void()> fOnTimeout;
        bool bActive = false;
        int64_t fDue = 0;
        int fInterval = 1;
    };

    TTimer* NextDue(int64_t Until) const {
        TTimer* best = nullptr;
        for (TTimer* t : fTimers)
            if (t->bActive && t->fDue <= Until && (!best || t->fDue < best->fDue)) best = t;
        return best;
    }

    int64_t fNow = 1000;
    std::set<TTimer*> fTimers;
};

// The server's side is plain data the test sets; what the device asks of it is counted.
class TFakeDriver : public IGraphDriver {
public:
    struct TServer {
        bool bUp = true;
        uint32_t Rate = 48000;
        std::vector<TGraphPortInfo> Ports;
        TConnections Connections;
        std::set<QString> Refusing; // ports the server will not connect
    };
    // Shared with the test, which keeps it after handing the driver to the device.
    struct TState {
        TServer Server;
        IGraphDriver::TEventsHandler OnEvents;
        bool bOpen = false;
        int Opens = 0;
        int PortReads = 0;
        int ConnectionReads = 0;
        std::optional<bool> ClosedAfterLoss;
        // Set: the connections' reading waits for it (on the thread that reads them).
        std::shared_future<void> ConnectionsGate;
    };

    explicit TFakeDriver(std::shared_ptr<TState> State) : fState(std::move(State)) {}

    void SetOnEvents(TEventsHandler Handler) override { fState->OnEvents = std::move(Handler); }
    bool Open(QString& Why) override {
        ++fState->Opens;
        if (!fState->Server.bUp) {
            Why = QStringLiteral("not running");
            return false;
        }
        fState->bOpen = true;
        return true;
    }
    void Close(bool bServerLost) override {
        if (!fState->bOpen) return;
        fState->bOpen = false;
        fState->ClosedAfterLoss = bServerLost;
    }
    bool IsOpen() const override { return fState->bOpen; }
    uint32_t SampleRate() const override { return fState->bOpen ? fState->Server.Rate : 0; }
    std::vector<TGraphPortInfo> Ports() const override {
        ++fState->PortReads;
        return fState->Server.Ports;
    }
    TConnections Connections() const override {
        if (fState->ConnectionsGate.valid()) fState->ConnectionsGate.wait_for(std::chrono::seconds(5));
        ++fState->ConnectionReads;
        return fState->Server.Connections;
    }
    int Connect(const QString& Src, const QString& Dst) override { return Edit(Src, Dst, true); }
    int Disconnect(const QString& Src, const QString& Dst) override { return Edit(Src, Dst, false); }
    bool IsConnected(const QString& Src, const QString& Dst) const override {
        const auto& c = fState->Server.Connections;
        return std::find(c.begin(), c.end(), std::pair{Src, Dst}) != c.end();
    }
    QString ServerTitle() const override { return QStringLiteral("Test server \"bench\""); }

private:
    int Edit(const QString& Src, const QString& Dst, bool bOn) {
        if (!fState->bOpen) return ENOTCONN;
        if (bOn && (fState->Server.Refusing.count(Src) != 0 || fState->Server.Refusing.count(Dst) != 0))
            return EPERM;
        auto& c = fState->Server.Connections;
        const auto at = std::find(c.begin(), c.end(), std::pair{Src, Dst});
        if ((at != c.end()) == bOn) return bOn ? EEXIST : EINVAL;
        if (bOn)
            c.emplace_back(Src, Dst);
        else
            c.erase(at);
        return 0;
    }

    std::shared_ptr<TState> fState;
};
