#pragma once

// Serves a PadModel on a pseudo-terminal: the simulator holds the master
// side, the driver opens the slave path as its serial port.

#include <termios.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pad_model.h"

namespace padsim {

struct PtyServeOptions {
    int reply_piece_size = 0;  // > 0: replies go out in pieces of this many bytes
    int piece_gap_ms = 0;      // pause between reply pieces
    // Pen data goes out in writes of varying sizes 1..max_pen_write bytes, so
    // that reports split across reads.
    int max_pen_write = 40;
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

    void Serve();
    void Wake();
    bool ServeRequests();
    void ReadFromHost();
    void SendReplies();
    void SendPenReports();
    size_t NextPenWriteSize();
    // Writes the bytes, waiting up to wait_ms each time the line is full;
    // false when the rest was dropped because the host does not read.
    bool WriteAll(const uint8_t* data, size_t length, int wait_ms);
    void CloseLine();
};

// Writes the driver's configuration file into directory for the serial link
// on device_path.
bool WriteSerialConfig(const std::string& directory, const std::string& device_path, int baud_rate);

}  // namespace padsim
