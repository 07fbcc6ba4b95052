#pragma once

// Serves a PadModel on a pseudo-terminal: the simulator holds the master
// side, the driver opens the slave path as its serial port.

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pad_model.h"

namespace padsim {

// Told the moment the last byte of each pen report has been written to the
// host; called on the serving thread.
using PenReportWritten = std::function<void(const uint8_t* report, Clock::time_point written)>;

struct PtyServeOptions {
    // Each byte goes out when it would have crossed a real line at the rate
    // and format the host set (start, data, parity and stop bits), and the
    // pad sees the host's bytes only once they would have arrived. False:
    // bytes pass the pseudo-terminal at once.
    bool paced = true;
    int reply_piece_size = 0;  // > 0: replies go out in pieces of this many bytes
    int piece_gap_ms = 0;      // pause between reply pieces
    // Pen data goes out in writes of varying sizes 1..max_pen_write bytes, so
    // that reports split across reads.
    int max_pen_write = 40;
    PenReportWritten pen_report_written;
};

class PtyPadServer {
public:
    explicit PtyPadServer(PadConfig config = {}, PtyServeOptions options = {});
    ~PtyPadServer();
    PtyPadServer(const PtyPadServer&) = delete;
    PtyPadServer& operator=(const PtyPadServer&) = delete;

    // Opens the pseudo-terminal and starts serving; false on failure.
    bool Start();
    // Stops serving and closes the pseudo-terminal.
    void Stop();
    const std::string& SlavePath() const;
    // Writes bytes to the host as they are (scripted tests); returns once
    // they are written.
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Closes the master side now: the host sees a hang-up.
    void DropLine();
    // The line settings the host set, as the simulator's side sees them.
    bool LineSettings(termios& settings) const;
    PadModel& Model();

private:
    PadModel model;
    PtyServeOptions options;
    std::string slave_path;
    // Only the serving thread reads, writes and closes the descriptors while
    // it runs; requests from other threads go through the fields below.
    int master = -1;
    // A slave descriptor kept open so that the master does not read as hung
    // up while the host has the slave closed.
    int slave_keeper = -1;
    int wake_read = -1;
    int wake_write = -1;
    bool running = false;
    std::thread server;

    mutable std::mutex request_mutex;
    std::condition_variable request_done;
    std::vector<std::vector<uint8_t>> raw_requests;
    bool drop_requested = false;
    bool stop_requested = false;

    unsigned pen_write_state = 1;
    // The paced line: when the last byte written so far has left the pad,
    // and the host's bytes still crossing to it, due all by host_bytes_due.
    Clock::time_point line_free_at{};
    std::vector<uint8_t> host_bytes;
    Clock::time_point host_bytes_due{};

    void Serve();
    void Wake();
    bool ServeRequests();
    void ReadFromHost();
    // Hands the host's bytes to the model once they have crossed the line.
    void DeliverHostBytes();
    // How long serving may wait for the line before it has work again.
    timespec ServeWait() const;
    void SendReplies();
    void SendPenReports();
    size_t NextPenWriteSize();
    // Writes the bytes, waiting up to wait_ms each time the line is full;
    // false when the rest was dropped because the host does not read.
    bool WriteAll(const uint8_t* data, size_t length, int wait_ms);
    // Writes the bytes as the line would carry them when paced, reading the
    // host's bytes while it waits; otherwise as WriteAll.
    bool Transmit(const uint8_t* data, size_t length, int wait_ms);
    // Waits until then for the host's bytes, taking those that come.
    void ReadFromHostUntil(Clock::time_point then);
    void CloseLine();
};

// Writes the driver's configuration file into directory for the serial link
// on device_path.
bool WriteSerialConfig(const std::string& directory, const std::string& device_path, int baud_rate);

}  // namespace padsim
