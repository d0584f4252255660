// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the graph device needs of an audio-graph server, whatever library reaches it: open and
// close, the ports and connections read now, connect and disconnect, and the server's reports as
// events on the main thread. A driver is the only code that calls its library.

#include "GraphEvents.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class IGraphDriver {
public:
    using TEventsHandler = std::function<void(std::vector<TGraphEvent> Events)>;
    using TConnections = std::vector<std::pair<QString, QString>>; // (output, input)

    virtual ~IGraphDriver() = default;

    // Handler of the events, called on the main thread in the order the server reported them.
    virtual void SetOnEvents(TEventsHandler Handler) = 0;
    // Opens the connection to the server; false with the reason ("not running") when it is not
    // there.
    virtual bool Open(QString& Why) = 0;
    // After a server loss the library may no longer answer: nothing is waited for that needs it.
    virtual void Close(bool bServerLost) = 0;
    virtual bool IsOpen() const = 0;

    virtual uint32_t SampleRate() const = 0;
    virtual std::vector<TGraphPortInfo> Ports() const = 0;
    // Safe to call on another thread while the main thread takes events.
    virtual TConnections Connections() const = 0;
    // 0, or an errno-style code (EEXIST: connected already; ENOTCONN: not open).
    virtual int Connect(const QString& Src, const QString& Dst) = 0;
    virtual int Disconnect(const QString& Src, const QString& Dst) = 0;
    virtual bool IsConnected(const QString& Src, const QString& Dst) const = 0;

    // The server as messages name it, kind and name: JACK server "studio".
    virtual QString ServerTitle() const = 0;
};

// Hands events from the library's threads to the main thread, in order, waking it once for any
// number of them. Shared with the callbacks, it outlives its driver while a delivery is queued;
// after Stop nothing more is delivered.
class TGraphEventQueue : public std::enable_shared_from_this<TGraphEventQueue> {
public:
    // Called on the main thread with every event queued since the last call.
    explicit TGraphEventQueue(IGraphDriver::TEventsHandler Deliver) : fDeliver(std::move(Deliver)) {}
    // Any thread.
    void Post(TGraphEvent Event);
    // Main thread: nothing queued or posted from now on reaches the handler.
    void Stop();
    bool Stopped() const;

private:
    void Deliver();

    mutable std::mutex fLock;
    std::vector<TGraphEvent> fEvents;
    bool bPosted = false;
    bool bStopped = false;
    IGraphDriver::TEventsHandler fDeliver; // main thread only
};
