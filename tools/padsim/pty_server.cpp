/*
 * Moves bytes between a pad model and the master side of a pseudo-terminal on one serving thread.
 * Each pass of its loop carries out requests from other threads, waits for input or a short tick,
 * hands arrived host bytes to the model, then writes the model's replies and the pen reports that
 * are due. Other threads leave raw sends, line drops and stops in fields under request_mutex and
 * write to a wake pipe to cut the wait short. When paced, both directions are held back to the
 * byte time of the terminal's settings, and host bytes are still read while output waits.
 */
#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "line_timing.h"

namespace padsim {
namespace {

// How long one poll waits, and so how often due pen reports go out.
constexpr int SERVE_TICK_MS = 2;
// Pause when the line reads as hung up, so that serving does not spin.
constexpr auto HANG_UP_BACKOFF = std::chrono::milliseconds(5);
// How long a reply waits for room on the line, and pen data (which a pad
// drops when the host does not read).
constexpr int REPLY_WRITE_WAIT_MS = 500;
constexpr int PEN_WRITE_WAIT_MS = 20;
constexpr size_t READ_CHUNK = 512;
constexpr size_t PEN_REPORT_BYTES = 5;

// Resetting to -1 makes a second call harmless; closing the old number again could hit a
// descriptor opened since.
void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// Adds status flags and keeps the descriptor from leaking into children.
bool PrepareDescriptor(int descriptor, int status_flags) {
    const int current = fcntl(descriptor, F_GETFL);
    return current >= 0 && fcntl(descriptor, F_SETFL, current | status_flags) == 0 &&
           fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
}

// Negative durations become zero, as ppoll rejects a negative timeout. 1.5 s gives {1, 500000000}.
timespec TimespecOf(Clock::duration duration) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(duration, {})).count();
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

// Bytes pass the line unchanged until the host sets it up its own way.
bool MakeRaw(int descriptor) {
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    return tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

}  // namespace

PtyPadServer::PtyPadServer(PadConfig config, PtyServeOptions serve_options)
    : model(std::move(config)), options(serve_options) {}

PtyPadServer::~PtyPadServer() { Stop(); }

// Fails while a serving thread exists; after Stop it may be called again and opens a new terminal.
bool PtyPadServer::Start() {
    if (server.joinable()) {
        return false;
    }
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    slave_keeper = slave;
    std::array<char, 128> name{};
    std::array<int, 2> wake{-1, -1};
    // The master must not block, or WriteAll could not limit its wait. The pipe must not block
    // either, since Serve reads it until it is empty. If an earlier step fails, wake keeps its -1
    // values and the cleanup skips them.
    const bool ready = ttyname_r(slave, name.data(), name.size()) == 0 && MakeRaw(slave) &&
                       PrepareDescriptor(master, O_NONBLOCK) && PrepareDescriptor(slave, 0) &&
                       pipe2(wake.data(), O_NONBLOCK | O_CLOEXEC) == 0;
    wake_read = wake[0];
    wake_write = wake[1];
    if (!ready) {
        CloseLine();
        CloseDescriptor(wake_read);
        CloseDescriptor(wake_write);
        return false;
    }
    slave_path = name.data();
    {
        // The flags are set before the thread starts, or its first ServeRequests could see the
        // stop of an earlier run and end at once.
        const std::lock_guard lock(request_mutex);
        stop_requested = false;
        running = true;
    }
    server = std::thread([this] { Serve(); });
    return true;
}

void PtyPadServer::Stop() {
    if (!server.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(request_mutex);
        stop_requested = true;
    }
    request_done.notify_all();
    Wake();
    // The lock must be free here, because the serving thread takes it in ServeRequests before it
    // can see the stop.
    server.join();
    const std::lock_guard lock(request_mutex);
    // SendRaw and DropLine call Wake only under this lock and while running is true, so they
    // cannot write to a closed pipe.
    running = false;
    CloseLine();
    CloseDescriptor(wake_read);
    CloseDescriptor(wake_write);
}

const std::string& PtyPadServer::SlavePath() const { return slave_path; }

PadModel& PtyPadServer::Model() { return model; }

// Must not be called from pen_report_written: that runs on the serving thread, which would then
// wait for itself. A stop also ends the wait, with the bytes possibly unsent.
void PtyPadServer::SendRaw(const std::vector<uint8_t>& bytes) {
    std::unique_lock lock(request_mutex);
    if (!running || stop_requested) {
        return;
    }
    raw_requests.push_back(bytes);
    Wake();
    request_done.wait(lock, [this] { return raw_requests.empty() || stop_requested; });
}

void PtyPadServer::DropLine() {
    std::unique_lock lock(request_mutex);
    if (!running || stop_requested) {
        return;
    }
    drop_requested = true;
    Wake();
    request_done.wait(lock, [this] { return !drop_requested || stop_requested; });
}

bool PtyPadServer::LineSettings(termios& settings) const {
    // The descriptors close only on the serving thread under this lock.
    const std::lock_guard lock(request_mutex);
    // On Linux the master reports the termios the host set on the slave.
    return master >= 0 && tcgetattr(master, &settings) == 0;
}

void PtyPadServer::Wake() {
    const uint8_t byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(wake_write, &byte, 1);
}

void PtyPadServer::Serve() {
    while (ServeRequests()) {
        std::array<pollfd, 2> watched = {{{wake_read, POLLIN, 0}, {master, POLLIN, 0}}};
        // After DropLine only the wake pipe is watched; the thread lives on until Stop.
        const nfds_t count = master >= 0 ? 2 : 1;
        const timespec wait = ServeWait();
        // An interrupted wait goes on with the pass: revents still holds its initial zeros, so
        // nothing is read.
        if (ppoll(watched.data(), count, &wait, nullptr) < 0 && errno != EINTR) {
            std::this_thread::sleep_for(HANG_UP_BACKOFF);
            continue;
        }
        std::array<uint8_t, 64> drained{};
        // Leftover bytes would make every later ppoll return at once. Requests behind them are not
        // lost, as ServeRequests runs next time round before the wait.
        while (read(wake_read, drained.data(), drained.size()) > 0) {
        }
        if (master < 0) {
            continue;
        }
        if ((watched[1].revents & (POLLHUP | POLLERR)) != 0) {
            // The host has the slave closed; it may open it again.
            std::this_thread::sleep_for(HANG_UP_BACKOFF);
        } else if ((watched[1].revents & POLLIN) != 0) {
            ReadFromHost();
        }
        // Bytes are delivered first so that replies to them go out in this same pass, ahead of its
        // pen reports.
        DeliverHostBytes();
        SendReplies();
        SendPenReports();
    }
}

// Carries out raw sends and a line drop; false once stopping.
bool PtyPadServer::ServeRequests() {
    std::unique_lock lock(request_mutex);
    if (stop_requested) {
        return false;
    }
    if (raw_requests.empty() && !drop_requested) {
        return true;
    }
    // The lock is held during the writes, so no caller can add to the list being walked, and
    // SendRaw finds it empty only after its bytes were tried. Sends queued before a drop go out
    // ahead of it.
    for (const std::vector<uint8_t>& bytes : raw_requests) {
        Transmit(bytes.data(), bytes.size(), REPLY_WRITE_WAIT_MS);
    }
    raw_requests.clear();
    if (drop_requested) {
        CloseLine();
        drop_requested = false;
    }
    lock.unlock();
    request_done.notify_all();
    return true;
}

void PtyPadServer::ReadFromHost() {
    std::array<uint8_t, READ_CHUNK> buffer{};
    const ssize_t n = read(master, buffer.data(), buffer.size());
    if (n > 0) {
        const std::optional<LineFormat> format = options.paced ? TerminalLineFormat(master) : std::nullopt;
        const Clock::time_point now = Clock::now();
        host_bytes.insert(host_bytes.end(), buffer.begin(), buffer.begin() + n);
        // The whole batch waits for its last byte. At 1 ms a byte, 10 bytes read at 0 ms are due
        // at 10 ms; 5 more read at 4 ms move all 15 to max(10, 4) + 5 = 15 ms.
        host_bytes_due = format ? std::max(host_bytes_due, now) + ByteTime(*format) * static_cast<Clock::rep>(n) : now;
    } else if (n < 0 && errno == EIO) {
        std::this_thread::sleep_for(HANG_UP_BACKOFF);
    }
}

void PtyPadServer::DeliverHostBytes() {
    if (!host_bytes.empty() && Clock::now() >= host_bytes_due) {
        model.ReceiveFromHost(host_bytes.data(), host_bytes.size());
        host_bytes.clear();
    }
}

timespec PtyPadServer::ServeWait() const {
    const Clock::duration tick = std::chrono::milliseconds(SERVE_TICK_MS);
    if (host_bytes.empty()) {
        return TimespecOf(tick);
    }
    // Bytes due in 0.5 ms shorten the wait to that; overdue ones give a negative value, which
    // TimespecOf turns into zero.
    return TimespecOf(std::min(tick, host_bytes_due - Clock::now()));
}

void PtyPadServer::SendReplies() {
    for (const std::vector<uint8_t>& reply : model.TakeReplies()) {
        // A 10-byte reply with piece size 4 goes out as 4, 4 and 2 bytes, with the gap before the
        // second and third.
        const size_t piece = options.reply_piece_size > 0 ? static_cast<size_t>(options.reply_piece_size)
                                                          : reply.size();
        for (size_t offset = 0; offset < reply.size(); offset += piece) {
            if (offset > 0 && options.piece_gap_ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options.piece_gap_ms));
            }
            Transmit(reply.data() + offset, std::min(piece, reply.size() - offset), REPLY_WRITE_WAIT_MS);
        }
    }
}

void PtyPadServer::SendPenReports() {
    const std::vector<uint8_t> reports = model.TakePenReports(Clock::now());
    for (size_t offset = 0; offset < reports.size();) {
        const size_t size = std::min(NextPenWriteSize(), reports.size() - offset);
        // A pad whose host does not read drops the rest of its pen data.
        if (!Transmit(reports.data() + offset, size, PEN_WRITE_WAIT_MS)) {
            return;
        }
        const Clock::time_point written = Clock::now();
        offset += size;
        if (options.pen_report_written) {
            // Each report whose last byte went out in this write.
            const size_t first_end = (offset - size) / PEN_REPORT_BYTES * PEN_REPORT_BYTES + PEN_REPORT_BYTES;
            for (size_t end = first_end; end <= offset; end += PEN_REPORT_BYTES) {
                options.pen_report_written(reports.data() + end - PEN_REPORT_BYTES, written);
            }
        }
    }
}

size_t PtyPadServer::NextPenWriteSize() {
    const unsigned largest = static_cast<unsigned>(std::max(options.max_pen_write, 1));
    // A small linear congruential sequence: varied sizes, the same each run.
    pen_write_state = pen_write_state * 1103515245u + 12345u;
    // The high bits are used because the low bits of such a sequence repeat quickly. With the
    // default limit of 40 the first call gives 16838 % 40 + 1 = 39.
    return (pen_write_state >> 16) % largest + 1;
}

bool PtyPadServer::WriteAll(const uint8_t* data, size_t length, int wait_ms) {
    while (length > 0) {
        if (master < 0) {
            return false;
        }
        const ssize_t n = write(master, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        pollfd writable = {master, POLLOUT, 0};
        // Only a full line is worth waiting for. The limit starts anew after each bit of progress,
        // and part of the data may have gone out before a false.
        if ((n < 0 && errno != EAGAIN) || poll(&writable, 1, wait_ms) <= 0 || (writable.revents & POLLOUT) == 0) {
            return false;
        }
    }
    return true;
}

bool PtyPadServer::Transmit(const uint8_t* data, size_t length, int wait_ms) {
    const std::optional<LineFormat> format = options.paced && master >= 0 ? TerminalLineFormat(master) : std::nullopt;
    if (!format) {
        return WriteAll(data, length, wait_ms);
    }
    const Clock::duration byte_time = ByteTime(*format);
    // Data written while earlier bytes are still crossing queues up behind them.
    const Clock::time_point start = std::max(Clock::now(), line_free_at);
    line_free_at = start + byte_time * static_cast<Clock::rep>(length);
    // Byte i has left the pad at start + (i + 1) byte times; those due by
    // now go out together, so that a late wake-up does not slow the line.
    for (size_t sent = 0; sent < length;) {
        const Clock::time_point now = Clock::now();
        // Before start the quotient could be negative and turn into a huge size_t, sending
        // everything at once. With 1 ms a byte, waking at 2.5 ms makes 2 bytes due, and the next
        // wait ends at 3 ms.
        const size_t due = now < start ? 0 : std::min(length, static_cast<size_t>((now - start) / byte_time));
        if (due > sent) {
            if (!WriteAll(data + sent, due - sent, wait_ms)) {
                return false;
            }
            sent = due;
        } else {
            ReadFromHostUntil(start + byte_time * static_cast<Clock::rep>(sent + 1));
        }
    }
    return true;
}

void PtyPadServer::ReadFromHostUntil(Clock::time_point then) {
    for (Clock::time_point now = Clock::now(); now < then && master >= 0; now = Clock::now()) {
        pollfd readable = {master, POLLIN, 0};
        const timespec wait = TimespecOf(then - now);
        if (ppoll(&readable, 1, &wait, nullptr) > 0 && (readable.revents & POLLIN) != 0) {
            ReadFromHost();
            DeliverHostBytes();
        } else if ((readable.revents & (POLLHUP | POLLERR)) != 0) {
            // A hang-up makes ppoll return immediately, so the rest of the time is slept through
            // instead of spinning.
            std::this_thread::sleep_until(then);
        }
    }
}

void PtyPadServer::CloseLine() {
    // Bytes left here would become overdue with no master to deliver them for, and ServeWait would
    // then return zero on every pass.
    host_bytes.clear();
    CloseDescriptor(master);
    CloseDescriptor(slave_keeper);
}

}  // namespace padsim
