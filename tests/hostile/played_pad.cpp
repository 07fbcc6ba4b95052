/*
 * Plays a pad over a pseudo-terminal or a simulated HID device, with replies and delays scripted
 * by the test. One thread cuts the driver's bytes into commands and plans timed sends, a second
 * takes each send when it falls due, and a third makes pen reports while streaming is on and the
 * pad is capturing. They share their queues and records under one mutex, released while bytes go
 * out. On the serial line the second thread hands its answers to the third, which fits them
 * between reports. The derived classes start the threads last in their constructors and stop them
 * first in their destructors.
 */
#include "played_pad.h"

#include <algorithm>
#include <optional>

#include "line_timing.h"
#include "own_driver.h"
#include "platform/system_backends.h"
#include "pty_pair.h"
#include "scripted_serial_backend.h"
#include "simulated_hid_device.h"

namespace hostile_test {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
constexpr uint8_t COMMAND_START = 0x10;
constexpr uint8_t COMMAND_EXIT = 0x1F;

// Bytes that make one frame: its start byte and as many bytes as its length
// says.
bool IsWholeFrame(const Bytes& bytes) {
    // A frame is a start byte, a two-byte length with the low byte first, the payload and three
    // closing bytes, which are not checked here. With 02 F4 01 the length is 0xF4 + 0x100 = 500,
    // so the whole frame has 506 bytes.
    return bytes.size() >= 6 && bytes[0] == 0x02 && bytes.size() == static_cast<size_t>(bytes[1] | (bytes[2] << 8)) + 6;
}

// A whole frame whose status byte is the acknowledgement.
bool IsAcceptance(const Bytes& bytes) { return bytes.size() >= 7 && IsWholeFrame(bytes) && bytes[3] == 0x06; }

class SerialPlayedPad final : public PlayedPad {
public:
    SerialPlayedPad(Answer pad_answer, bool paced_line, unsigned baud_rate)
        : PlayedPad(std::move(pad_answer)), paced(paced_line), line{baud_rate, 8, false, 1} {
        config_directory.Write("<Interface><RS232 PortNumber=\"1\" BaudRate=\"" + std::to_string(baud_rate) +
                               "\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\" Device=\"" + pty.SlavePath() +
                               "\"/></Interface>");
        // Comes last because the threads call this class's virtual methods and use its members at
        // once.
        StartServing();
    }
    // The threads must be joined here and not in the base destructor: by then the pty and the
    // overrides they call would be gone.
    ~SerialPlayedPad() override { StopServing(); }

    const char* InterfaceName() const override { return "RS232"; }
    bool Started() const override { return pty.IsOpen(); }
    tavro::DriverPlatform Platform() override {
        return testing_support::OwnPlatform(platform::SystemSerialBackend(), config_directory.Path());
    }

private:
    serial_test::PtyPair pty;
    const bool paced;
    // The line the pad's configuration sets.
    const padsim::LineFormat line;
    // Held for a whole message, so that the bytes of two calls cannot mix on a paced line; it also
    // guards line_free.
    std::mutex line_mutex;
    // When the line is free for the next byte.
    std::chrono::steady_clock::time_point line_free{};

    void SendBytes(const Bytes& bytes) override {
        if (!paced) {
            pty.Send(bytes);
            return;
        }
        const std::lock_guard<std::mutex> lock(line_mutex);
        for (const uint8_t byte : bytes) {
            // A line that has been idle starts again from now. Without this, a line_free lying 10
            // ms back would let a burst of bytes out to catch up, faster than the baud rate
            // allows.
            line_free = std::max(line_free, std::chrono::steady_clock::now());
            std::this_thread::sleep_until(line_free);
            pty.Send({byte});
            line_free += padsim::ByteTime(line);
        }
    }
    // Replies and pen reports share one stream of bytes here, so a reply put inside a report would
    // split it.
    bool AnswersBetweenWholeReports() const override { return true; }
    Bytes TakeWritten() override { return pty.Receive(1); }
};

class HidPlayedPad final : public PlayedPad {
public:
    explicit HidPlayedPad(Answer pad_answer) : PlayedPad(std::move(pad_answer)) {
        // A device without a pad model behind it, so that the scripted answers are the only
        // replies.
        device = backend.AddOtherDevice(VENDOR_ID, PRODUCT_ID);
        config_directory.Write(R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
        StartServing();
    }
    ~HidPlayedPad() override { StopServing(); }

    const char* InterfaceName() const override { return "USBHID"; }
    bool Started() const override { return true; }
    tavro::DriverPlatform Platform() override { return testing_support::OwnPlatform(backend, config_directory.Path()); }

private:
    padsim::SimulatedHidBackend backend;
    int device = -1;
    size_t reports_taken = 0;

    void SendBytes(const Bytes& bytes) override { backend.QueueInputMessage(device, bytes); }
    bool AnswersBetweenWholeReports() const override { return false; }

    // The message bytes of the output reports written since the last call.
    Bytes TakeWritten() override {
        // ServeCommands calls this in a loop with no wait of its own; the pause keeps it from
        // spinning.
        std::this_thread::sleep_for(1ms);
        const std::vector<Bytes> reports = backend.WrittenReports(device);
        Bytes bytes;
        // The backend returns the reports from the first one on, so reports_taken marks where the
        // last call stopped.
        for (; reports_taken < reports.size(); ++reports_taken) {
            const Bytes& report = reports[reports_taken];
            // The low seven bits of the second byte count the message bytes, which begin at the
            // third. The count is capped at what the report holds: 0x3F in a 64-byte report gives
            // min(63, 62) = 62.
            const size_t count = report.size() > 1 ? std::min<size_t>(report[1] & 0x7F, report.size() - 2) : 0;
            bytes.insert(bytes.end(), report.begin() + 2, report.begin() + 2 + static_cast<long>(count));
        }
        return bytes;
    }
};

}  // namespace

Bytes Ack(const std::string& text) { return testing_support::AckReply(Bytes(text.begin(), text.end())); }

Bytes Refusal(uint8_t code) { return testing_support::RefusalReply(code); }

std::vector<SendStep> PromptAnswer(const Bytes& payload, const std::string& version) {
    const bool version_request = payload.size() >= 3 && payload[0] == 0x78;
    return {{0, Ack(version_request ? version : "")}};
}

// The HID pad ignores paced_line and baud_rate.
std::unique_ptr<PlayedPad> PlayedPad::Make(LinkKind kind, Answer pad_answer, bool paced_line, unsigned baud_rate) {
    if (kind == LinkKind::Serial) {
        return std::make_unique<SerialPlayedPad>(std::move(pad_answer), paced_line, baud_rate);
    }
    return std::make_unique<HidPlayedPad>(std::move(pad_answer));
}

std::vector<Bytes> PlayedPad::Commands() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return commands;
}

std::vector<std::chrono::steady_clock::time_point> PlayedPad::CommandArrivals() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return arrivals;
}

// Spans are offsets into the streamed bytes. The end of a running capture is filled in on the copy
// alone, as SetCapturing stores it when the capture ends.
std::vector<std::pair<size_t, size_t>> PlayedPad::CaptureSpans() const {
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<size_t, size_t>> spans = capture_spans;
    if (capturing && !spans.empty()) {
        spans.back().second = streamed.size();
    }
    return spans;
}

std::vector<PlayedPad::CaptureEnd> PlayedPad::CaptureEnds() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return capture_ends;
}

std::vector<size_t> PlayedPad::StartsWhileCapturing() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return starts_while_capturing;
}

std::chrono::milliseconds PlayedPad::LongestSendDelay() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_send_delay);
}

void PlayedPad::EndCaptureOnPad() {
    const std::lock_guard<std::mutex> lock(mutex);
    SetCapturing(false, false);
}

// The caller holds the mutex. Only a change of state is recorded: a start accepted during a
// capture opens no new span, and an exit outside one ends nothing. Spans and ends grow together,
// so the same index means the same capture in both.
void PlayedPad::SetCapturing(bool now_capturing, bool by_exit) {
    if (now_capturing && !capturing) {
        capture_spans.emplace_back(streamed.size(), streamed.size());
        capture_ends.push_back({Clock::now(), false, false, {}});
        fresh_capture = true;
    } else if (!now_capturing && capturing) {
        capture_spans.back().second = streamed.size();
        capture_ends.back().ended = true;
        capture_ends.back().by_exit = by_exit;
        capture_ends.back().at = Clock::now();
    }
    capturing = now_capturing;
}

// Nothing is streamed until the pad is capturing as well. The rate must be above 0, since
// ServeStream divides by it, and sizes must not keep giving 0, or its loop that cuts messages
// would not end.
void PlayedPad::Stream(int rate, std::function<Bytes(size_t)> report, std::function<size_t(size_t)> sizes) {
    const std::lock_guard<std::mutex> lock(mutex);
    reports_per_second = rate;
    make_report = std::move(report);
    message_size = std::move(sizes);
    streaming = true;
    changed.notify_all();
}

Bytes PlayedPad::Streamed() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return streamed;
}

// Messages already counted in streamed may still be going out when this returns, so a test that
// compares them with what was delivered has to wait a little.
void PlayedPad::StopStreaming() {
    const std::lock_guard<std::mutex> lock(mutex);
    streaming = false;
}

void PlayedPad::StartServing() {
    serving = true;
    commands_thread = std::thread([this] { ServeCommands(); });
    send_thread = std::thread([this] { ServeSends(); });
    stream_thread = std::thread([this] { ServeStream(); });
}

void PlayedPad::StopServing() {
    {
        // Changing the flag under the mutex keeps a thread from missing the notification between
        // its check of serving and its wait.
        const std::lock_guard<std::mutex> lock(mutex);
        serving = false;
    }
    changed.notify_all();
    commands_thread.join();
    send_thread.join();
    stream_thread.join();
}

void PlayedPad::ServeCommands() {
    // Counts commands from 0 over the pad's whole life, across reopens. The version request of the
    // first open is 0, so a test's n == 1 is the first command after it.
    int n = 0;
    for (;;) {
        const Bytes bytes = TakeWritten();
        const Clock::time_point arrival = Clock::now();
        std::vector<Bytes> payloads;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!serving) {
                return;
            }
            written.insert(written.end(), bytes.begin(), bytes.end());
            payloads = TakeCommands();
        }
        for (const Bytes& payload : payloads) {
            Clock::time_point due = arrival;
            std::vector<TimedSend> planned;
            std::optional<Clock::time_point> accepted;
            for (const SendStep& step : answer(payload, n++)) {
                // Delays add up from the command's arrival: steps of 0 and 400 ms, then another
                // 30, fall due at 0, 400 and 430 ms.
                due += std::chrono::milliseconds(step.delay_ms);
                planned.push_back({due, step.bytes, false});
                if (!accepted && IsAcceptance(step.bytes)) {
                    accepted = due;
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(payload);
            arrivals.push_back(arrival);
            // The pad streams once its acceptance of the start has gone out.
            if (payload.size() >= 3 && payload[2] == COMMAND_START) {
                if (capturing) {
                    starts_while_capturing.push_back(capture_spans.size() - 1);
                }
                if (accepted) {
                    // The mark has the same due time as the acceptance but stands after it in the
                    // list, and min_element takes the first of equals, so the reply is handled
                    // before the capture begins. A refused start gets no mark.
                    planned.push_back({*accepted, {}, true});
                }
            } else if (payload.size() >= 3 && payload[2] == COMMAND_EXIT) {
                // The capture ends as the exit arrives, whatever the answer to it and however
                // late.
                SetCapturing(false, true);
            }
            sends.insert(sends.end(), planned.begin(), planned.end());
            changed.notify_all();
        }
    }
}

// Needs the mutex. Bytes before a start byte are dropped, and an unfinished frame stays in written
// for the next call. For 02 03 00 78 46 01 and three closing bytes the length is 3, so 9 bytes are
// removed and 78 46 01 is the payload.
std::vector<Bytes> PlayedPad::TakeCommands() {
    std::vector<Bytes> payloads;
    for (;;) {
        const auto start = std::find(written.begin(), written.end(), uint8_t{0x02});
        written.erase(written.begin(), start);
        if (written.size() < 3) {
            return payloads;
        }
        const size_t length = static_cast<size_t>(written[1] | (written[2] << 8));
        if (written.size() < length + 6) {
            return payloads;
        }
        payloads.emplace_back(written.begin() + 3, written.begin() + 3 + static_cast<long>(length));
        written.erase(written.begin(), written.begin() + static_cast<long>(length + 6));
    }
}

void PlayedPad::ServeSends() {
    std::unique_lock<std::mutex> lock(mutex);
    while (serving) {
        if (sends.empty()) {
            changed.wait(lock);
            continue;
        }
        const auto next = std::min_element(sends.begin(), sends.end(),
                                           [](const TimedSend& a, const TimedSend& b) { return a.due < b.due; });
        // A copy: a command that comes meanwhile may move the sends.
        const Clock::time_point due = next->due;
        if (due > Clock::now()) {
            changed.wait_until(lock, due);
            // A notification ends the wait early, and the loop then looks for the earliest send
            // again, since a new command may have planned one that is due sooner.
            continue;
        }
        const TimedSend send = *next;
        sends.erase(next);
        // On the serial link this measures up to the handover to the stream thread, not up to the
        // write.
        longest_send_delay = std::max(longest_send_delay, Clock::now() - send.due);
        if (send.begins_capture) {
            SetCapturing(true, false);
            continue;
        }
        // A HID message that is no frame is pen data to the driver, so one
        // sent inside a pen report would become that report's bytes.
        if (AnswersBetweenWholeReports() || !IsWholeFrame(send.bytes)) {
            answers_due.push_back(send.bytes);
            changed.notify_all();
            continue;
        }
        // A send may take long, and the other threads need the mutex meanwhile; send is a copy, so
        // changes to the list do not touch it.
        lock.unlock();
        SendBytes(send.bytes);
        lock.lock();
    }
}

// Reports fall due on a fixed schedule from the start of streaming, whatever
// the pace of the sends; those due go out in messages of the sizes the test
// asked for, and what does not fill a message waits for the next reports.
void PlayedPad::ServeStream() {
    std::unique_lock<std::mutex> lock(mutex);
    size_t made = 0;
    size_t messages_sent = 0;
    Bytes unsent;
    Clock::time_point began{};
    bool was_streaming = false;
    while (serving) {
        if (!streaming || !capturing) {
            // Answers go out here too, so commands are answered before, between and after
            // captures.
            SendAnswersDue(lock, made, unsent);
            was_streaming = false;
            changed.wait_for(lock, 1ms);
            continue;
        }
        // Each capture begins with a whole report.
        if (fresh_capture) {
            unsent.clear();
            fresh_capture = false;
        }
        const Clock::time_point now = Clock::now();
        if (!was_streaming) {
            // Sets the schedule back by the reports already made, so a pause is not made up for.
            // With 100 made at 1000 a second, began lies 100 ms back and the next report due is
            // number 100.
            began = now - std::chrono::microseconds(1000000 * static_cast<int64_t>(made) / reports_per_second);
            was_streaming = true;
        }
        const auto elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(now - began).count();
        const size_t due = static_cast<size_t>(elapsed_us * reports_per_second / 1000000);
        for (; made < due; ++made) {
            const Bytes report = make_report(made);
            unsent.insert(unsent.end(), report.begin(), report.end());
        }
        std::vector<Bytes> messages;
        // With 25 bytes unsent and messages of 7, three go out and 4 bytes stay for later reports
        // to fill up.
        for (size_t size = message_size(messages_sent); unsent.size() >= size; size = message_size(messages_sent)) {
            messages.emplace_back(unsent.begin(), unsent.begin() + static_cast<long>(size));
            unsent.erase(unsent.begin(), unsent.begin() + static_cast<long>(size));
            // Recorded before the mutex is released, so the driver cannot deliver pen bytes that
            // Streamed() does not yet show.
            streamed.insert(streamed.end(), messages.back().begin(), messages.back().end());
            ++messages_sent;
        }
        lock.unlock();
        for (const Bytes& message : messages) {
            SendBytes(message);
        }
        lock.lock();
        SendAnswersDue(lock, made, unsent);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        lock.lock();
    }
}

// Called and left with the mutex held, but released during the sends. made and unsent belong to
// the stream thread, so they need no lock.
void PlayedPad::SendAnswersDue(std::unique_lock<std::mutex>& lock, size_t& made, Bytes& unsent) {
    if (answers_due.empty()) {
        return;
    }
    Bytes rest_of_report;
    const size_t capture_began = capture_spans.empty() ? 0 : capture_spans.back().first;
    // Each capture begins with a whole report, so its byte count modulo 5 tells how much of a
    // report is out. After one 7-byte message 2 bytes are begun: the serial pad sends 3 more, the
    // HID pad 8.
    const size_t begun = (streamed.size() - capture_began) % 5;
    if (begun != 0) {
        // A HID message shorter than a report is no pen data to the driver,
        // so there the rest goes out with the next whole report.
        const size_t rest = AnswersBetweenWholeReports() ? 5 - begun : 10 - begun;
        while (unsent.size() < rest) {
            // Makes reports ahead of the schedule if needed. made moves on with them, so
            // ServeStream makes none until the schedule has caught up.
            const Bytes report = make_report(made++);
            unsent.insert(unsent.end(), report.begin(), report.end());
        }
        rest_of_report.assign(unsent.begin(), unsent.begin() + static_cast<long>(rest));
        unsent.erase(unsent.begin(), unsent.begin() + static_cast<long>(rest));
        streamed.insert(streamed.end(), rest_of_report.begin(), rest_of_report.end());
    }
    std::vector<Bytes> answers;
    // Takes the whole queue at once; answers queued during the sends below wait for the next call.
    answers.swap(answers_due);
    lock.unlock();
    if (!rest_of_report.empty()) {
        SendBytes(rest_of_report);
    }
    for (const Bytes& bytes : answers) {
        SendBytes(bytes);
    }
    lock.lock();
}

}  // namespace hostile_test
