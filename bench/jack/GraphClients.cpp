// SPDX-License-Identifier: GPL-3.0-or-later
// A graph in a process of its own, for the benchmarks that measure the program as a user runs
// it: graph_clients SERVER NAME CLIENTS OUTS INS opens CLIENTS clients NAME0, NAME1, ... with OUTS
// outputs out_1.. and INS inputs in_1.., says "ready" on standard output and holds them until
// standard input closes or it is told to end. SERVER "-" is the default server.
#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s SERVER NAME CLIENTS OUTS INS\n", argv[0]);
        return 2;
    }
    const std::string server = argv[1], name = argv[2];
    const int clients = std::atoi(argv[3]), outs = std::atoi(argv[4]), ins = std::atoi(argv[5]);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::vector<jack_client_t*> open;
    for (int c = 0; c < clients; ++c) {
        jack_status_t st{};
        const int named = server == "-" ? 0 : JackServerName;
        jack_client_t* j = jack_client_open(
            (name + std::to_string(c)).c_str(),
            static_cast<jack_options_t>(JackNoStartServer | named | JackUseExactName), &st, server.c_str());
        if (!j) {
            std::fprintf(stderr, "client %d cannot open\n", c);
            return 1;
        }
        for (int i = 1; i <= outs; ++i)
            jack_port_register(j, ("out_" + std::to_string(i)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsOutput, 0);
        for (int i = 1; i <= ins; ++i)
            jack_port_register(j, ("in_" + std::to_string(i)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                               JackPortIsInput, 0);
        jack_activate(j);
        open.push_back(j);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char b = 0;
    while (!gStop && ::read(STDIN_FILENO, &b, 1) > 0) {
    }
    for (jack_client_t* j : open)
        jack_client_close(j);
    return 0;
}
