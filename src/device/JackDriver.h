// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one piece of the program that talks to the JACK library (jackd's, or PipeWire's through
// pw-jack). It opens and closes the client, reads ports and connections, connects and
// disconnects, and turns the server's callbacks (which arrive on the library's threads) into
// typed events handed to the main thread in order.
//
// A server that goes away is reported as geLost: by the library's shutdown callbacks, and, where
// the library may not call them (PipeWire), by a watch on the server's socket.

#include "GraphEvents.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using jack_client_t = struct _jack_client;
class QTimer;

class TJackDriver {
public:
    using TEventsHandler = std::function<void(std::vector<TGraphEvent> Events)>;

    // ServerName empty: the default server.
    TJackDriver(const QString& ClientName, const QString& ServerName);
    // The server as messages name it: ServerName, else the one the library takes for the default
    // (JACK_DEFAULT_SERVER, else "default").
    static QString ServerLabel(const QString& ServerName);
    ~TJackDriver();
    TJackDriver(const TJackDriver&) = delete;
    TJackDriver& operator=(const TJackDriver&) = delete;

    // Handler of the events, called on the main thread.
    void SetOnEvents(TEventsHandler Handler) { fOnEvents = std::move(Handler); }

    // Opens and activates the client; false with the reason when the server is not there.
    bool Open(QString& Why);
    // Closes the client. After a server loss the library may hang in its close, so the client is
    // then let go on a thread of its own and never waited for.
    void Close(bool bServerLost);
    bool IsOpen() const { return fClient != nullptr; }

    uint32_t SampleRate() const;
    // Every port of the graph and every connection (output, input), read now.
    std::vector<TGraphPortInfo> Ports() const;
    std::vector<std::pair<QString, QString>> Connections() const;
    // 0, or the library's error code (EEXIST: connected already). Refusals are logged.
    int Connect(const QString& Src, const QString& Dst);
    int Disconnect(const QString& Src, const QString& Dst);
    // Whether Src feeds Dst as the server sees it now.
    bool IsConnected(const QString& Src, const QString& Dst) const;
    // True when the library is PipeWire's.
    bool OnPipeWire() const;

private:
    // Fn for the name of every port of a type (a pattern of the library's; null: any) and flags.
    void ForEachPort(const char* TypePattern, unsigned long Flags,
                     const std::function<void(const char*)>& Fn) const;
    struct TShared;
    void Deliver();
    void Watch();
    static void OnShutdown(void* Arg);
    static void OnInfoShutdown(int Code, const char* Reason, void* Arg);
    static void OnRegistration(uint32_t Port, int Registered, void* Arg);
    static void OnRename(uint32_t Port, const char* OldName, const char* NewName, void* Arg);
    static void OnConnect(uint32_t A, uint32_t B, int Connected, void* Arg);
    static int OnRate(uint32_t Rate, void* Arg);

    QString fClientName;
    QString fServerName;
    jack_client_t* fClient = nullptr;
    TEventsHandler fOnEvents;
    // What the callbacks share with the main thread; outlives the driver while a call is queued.
    std::shared_ptr<TShared> fShared;
    std::unique_ptr<QTimer> fWatch;
    QString fSocketLock; // PipeWire: the lock file its server holds while it runs
};
