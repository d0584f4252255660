// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one piece of the program that talks to the JACK library (jackd's, or PipeWire's through
// pw-jack). It opens and closes the client, reads ports and connections, connects and
// disconnects, and turns the server's callbacks (which arrive on the library's threads) into
// typed events handed to the main thread in order.
//
// A server that goes away is reported as geLost: by the library's shutdown callbacks, and, where
// the library may not call them (PipeWire), by a watch on the server's socket.

#include "GraphDriver.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

using jack_client_t = struct _jack_client;
class QTimer;

class TJackDriver : public IGraphDriver {
public:
    // ServerName empty: the default server.
    TJackDriver(const QString& ClientName, const QString& ServerName);
    // The server as messages name it: ServerName, else the one the library takes for the default
    // (JACK_DEFAULT_SERVER, else "default").
    static QString ServerLabel(const QString& ServerName);
    ~TJackDriver() override;
    TJackDriver(const TJackDriver&) = delete;
    TJackDriver& operator=(const TJackDriver&) = delete;

    void SetOnEvents(TEventsHandler Handler) override { fOnEvents = std::move(Handler); }
    // Opens and activates the client.
    bool Open(QString& Why) override;
    void Close(bool bServerLost) override;
    bool IsOpen() const override { return fClient != nullptr; }

    uint32_t SampleRate() const override;
    std::vector<TGraphPortInfo> Ports() const override;
    TConnections Connections() const override;
    // Refusals are logged.
    int Connect(const QString& Src, const QString& Dst) override;
    int Disconnect(const QString& Src, const QString& Dst) override;
    bool IsConnected(const QString& Src, const QString& Dst) const override;
    QString ServerTitle() const override;
    // True when the library is PipeWire's.
    bool OnPipeWire() const;

private:
    // Fn for the name of every port of a type (a pattern of the library's; null: any) and flags.
    void ForEachPort(const char* TypePattern, unsigned long Flags,
                     const std::function<void(const char*)>& Fn) const;
    struct TCallbacks;
    void CloseClient(bool bServerLost);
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
    // What the callbacks are given: the way to the main thread, and the client for look-ups.
    // Lives until the client is closed, which stops them.
    std::unique_ptr<TCallbacks> fCallbacks;
    std::unique_ptr<QTimer> fWatch;
    QString fSocketLock; // PipeWire: the lock file its server holds while it runs
};
