#pragma once

#include <QtGlobal>

// The bounds that keep the visitors of the results server from growing the program.
struct ConnectionLimits {
    // More at a time are closed at once.
    int maxConnections = 256;
    // And from one peer address, web sockets and page loads together: one visitor (one script)
    // cannot hold the rest, and a browser needs a handful at most.
    int maxPerAddress = 16;
    // A request that does not fit the read buffer stops being read (and meets the deadline).
    qint64 maxRequestBytes = 16 * 1024;
    // A connection not answered within this time of opening or of its last answer is closed.
    int deadlineMs = 5000;
    // A client with more unsent than this (beyond what the system's buffers took) is dropped.
    qint64 maxUnsentBytes = 256 * 1024;
    // Web-socket clients are pinged this often; one that has not answered for three times as
    // long is gone (a phone that left the network says no goodbye) and is dropped.
    int pingIntervalMs = 15000;
    // A page's clock requests: this many at once, then this many per second on average; one
    // more drops the client.
    int syncBurst = 8;
    int syncPerSecond = 2;
};
