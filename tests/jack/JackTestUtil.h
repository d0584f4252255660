// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private JACK server on the dummy driver (no sound card) and clients with known ports,
// made through the library, for the tests of the audio-graph device.

#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/types.h>

class QProcess;
typedef struct _jack_client jack_client_t;

class TJackServer {
public:
    // Starts a server with a name no other test uses; Start raises when it does not come up.
    explicit TJackServer(int Rate = 48000);
    ~TJackServer();
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    QString Name() const { return fName; }
    // bSystemPorts false: the dummy driver registers no ports of its own.
    void Start(int Rate, bool bSystemPorts = true);
    // Stops the server by its process ID and waits until it has gone.
    void Stop();
    bool Running() const { return fPid > 0; }

private:
    // One start: true once a client can open; Said gets jackd's last words when it cannot.
    bool Spawn(int Rate, bool bSystemPorts, QString& Said);

    QString fName;
    pid_t fPid = -1;
};

class TJackClient {
public:
    // Registers the audio ports named (short names) on a client of that name, and the MIDI ports
    // named. bReports: count the server's reports of connections (a client that asks for them
    // slows every change down).
    TJackClient(const QString& Server, const QString& Name, const QStringList& Outs, const QStringList& Ins,
                bool bReports = false, const QStringList& MidiOuts = {}, const QStringList& MidiIns = {});
    ~TJackClient();
    TJackClient(const TJackClient&) = delete;
    TJackClient& operator=(const TJackClient&) = delete;

    QString Name() const { return fName; }
    bool Connect(const QString& Src, const QString& Dst);
    bool Disconnect(const QString& Src, const QString& Dst);
    // The ports connected to a port, by full name, sorted.
    QStringList Connections(const QString& Port) const;
    jack_client_t* Handle() const { return fClient; }
    // Connections made or broken anywhere in the graph, as the server reported them so far
    // (bReports).
    std::atomic<int> Reports{0};
    // When the last of them came (steady clock, ns).
    std::atomic<int64_t> LastReportNs{0};

private:
    QString fName;
    jack_client_t* fClient = nullptr;
};

// The real program on a private X server, driven with xdotool as a user drives it.
class TRealProgram {
public:
    // Starts Xvfb and the program in StartDir with Args, and waits for its window; raises when
    // either does not come up.
    TRealProgram(const QString& Program, const QString& StartDir, const QStringList& Args);
    ~TRealProgram();
    TRealProgram(const TRealProgram&) = delete;
    TRealProgram& operator=(const TRealProgram&) = delete;

    // Where the program's window stands on its screen.
    QPoint WindowPos() const;
    bool Xdotool(const QStringList& Args) const;
    // A left click at a point of the screen.
    bool Click(const QPoint& At) const;

private:
    QString fDisplay;
    std::unique_ptr<QProcess> fXvfb, fProg;
};

// "port" -> the ports jack_lsp -c lists under it (through the JACK library of this process).
QHash<QString, QStringList> ListConnections(const QString& Server);

// "prefix1", "prefix2", ... "prefixN".
QStringList Numbered(const QString& Prefix, int N, int First = 1);

// A private headless PipeWire: a runtime folder and session bus of its own, pipewire and
// wireplumber started and stopped by their process IDs, null sinks and sources made with pw-cli.
// The process that talks to it through the JACK library must run under pw-jack; Use() points
// this process at it.
class TPipeWire {
public:
    TPipeWire(); // raises when it does not come up
    ~TPipeWire();
    TPipeWire(const TPipeWire&) = delete;
    TPipeWire& operator=(const TPipeWire&) = delete;

    // True when this process's JACK library is PipeWire's (it runs under pw-jack).
    static bool InUse();
    void Start();
    // Stops wireplumber and pipewire by their process IDs; the bus stays.
    void Stop();
    bool Running() const { return fPw > 0; }
    QString RuntimeDir() const { return fDir; }
    // A null node with Channels ("FL,FR,..."): Sink true makes an Audio/Sink (its playback_ ports
    // are inputs), false an Audio/Source.
    bool AddNullNode(const QString& Name, const QString& Channels, bool bSink);
    // "output -> input" pairs as pw-link -l lists them, sorted.
    QStringList Links() const;

private:
    QString Run(const QString& Program, const QStringList& Args) const;
    QString fDir;
    pid_t fBus = -1;
    pid_t fPw = -1;
    pid_t fWp = -1;
};

// The server the graph tests run against: a private jackd, or (when this process runs under
// pw-jack) a private PipeWire with a stereo null sink and source.
class TGraphServer {
public:
    TGraphServer();
    bool OnPipeWire() const { return fPw != nullptr; }
    // What clients pass as the server name (empty: the default one), and the program's parameter.
    QString Name() const { return fJack ? fJack->Name() : QString(); }
    QString DeviceParam() const {
        return QStringLiteral("/Jack") + (fJack ? QLatin1Char(':') + Name() : QString());
    }
    // The server as the program's messages name it.
    QString Label() const { return fJack ? Name() : QStringLiteral("default"); }
    // Rate: jackd only; PipeWire keeps its own. bPorts false: a graph with no ports at all (no
    // system ports, no null sink).
    void Start(int Rate = 48000, bool bPorts = true);
    void Stop();
    TPipeWire* PipeWire() const { return fPw.get(); }

private:
    void AddNodes();
    std::unique_ptr<TJackServer> fJack;
    std::unique_ptr<TPipeWire> fPw;
};
