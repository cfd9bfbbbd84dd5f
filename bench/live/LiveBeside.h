#pragma once

// For the benches that run the program's session with its live results on (--live-port): how
// many browsers are connected to the server, read from the kernel's socket tables, so that a
// measurement starts only once the crowd of bench_live_load is there.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Established TCP connections whose local port is port (the server's side of each), IPv4 and
// IPv6 tables together.
inline int establishedOnPort(quint16 port) {
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = local.rfind(':');
            if (colon != std::string::npos && state == "01" &&
                std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

// Runs the event loop until count connections are established on port, 30 s at most; returns
// how many there were.
inline int waitForLiveClients(quint16 port, int count) {
    QElapsedTimer waited;
    waited.start();
    int now = establishedOnPort(port);
    while (now < count && waited.elapsed() < 30000) {
        QEventLoop loop; // asleep in between, as the program's own loop
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        now = establishedOnPort(port);
    }
    return now;
}
