#pragma once

// The page's stand-in for the service benchmark: a WebSocket client of
// /pad that stamps when each numbered report reaches its handler.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "serve_bench_pads.h"

// Connects socket to /pad as the service's own page; false when the
// upgrade failed.
bool ConnectAsPage(boost::beast::websocket::stream<boost::asio::ip::tcp::socket>& socket, int port);

class RecordingClient {
public:
    // Connects as the owner; Owner() is false when the service said no.
    RecordingClient(int port, Arrivals& arrivals);
    ~RecordingClient();

    bool Owner() const { return owner; }
    // Starts a capture and reads on a thread of its own until it ends.
    void StartCapture();
    // Waits until the capture has ended and its answer arrived.
    void WaitForEnd();
    // The pen reports the service said it dropped for this client.
    uint64_t Dropped() const { return dropped.load(); }

private:
    boost::asio::io_context io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> socket;
    Arrivals& arrivals;
    bool owner = false;
    std::atomic<uint64_t> dropped{0};
    std::thread reader;

    void ReadUntilEnd();
    void TakePoints(const std::string& message, int64_t now);
};

// Connects, asks for a capture and leaves; true when it was told "busy".
// took gets the time from connecting to that answer.
bool VisitWhileBusy(int port, double& took_ms);
