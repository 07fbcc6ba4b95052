#pragma once

// A pad that the test plays on either link: every command frame the driver
// writes goes to the test's answer function, which says what the pad sends
// back and when; pen reports stream on request, cut into pieces as a test
// chooses. Unlike the simulator it can answer late, twice, or byte by byte.
// On serial its answers go out between whole reports, as a pad sends them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/driver.h"
#include "config_file.h"

namespace hostile_test {

using Bytes = std::vector<uint8_t>;

// Bytes the pad sends after a pause counted from the step before (the
// first from the command's arrival). On HID each step is one message.
struct SendStep {
    int delay_ms;
    Bytes bytes;
};

// What the pad sends for a command payload, the nth command (from 0).
using Answer = std::function<std::vector<SendStep>(const Bytes& payload, int n)>;

enum class LinkKind { Serial, Hid };

// Replies in the pad's layout, made apart from the driver's code.
Bytes Ack(const std::string& text = "");
Bytes Refusal(uint8_t code);
// The pad's usual answer: the version text for the version request, a bare
// acknowledgement for anything else, at once.
std::vector<SendStep> PromptAnswer(const Bytes& payload, const std::string& version);

class PlayedPad {
public:
    virtual ~PlayedPad() = default;

    // The link's name for a driver's Open.
    virtual const char* InterfaceName() const = 0;
    virtual bool Started() const = 0;
    // What a driver of the test's own is built from: the pad's link, and a
    // configuration that points at it.
    virtual tavro::DriverPlatform Platform() = 0;
    // Every command payload the driver sent, in order, and when each came.
    std::vector<Bytes> Commands() const;
    std::vector<std::chrono::steady_clock::time_point> CommandArrivals() const;
    // For each capture the pad ran, where its pen data lies in Streamed():
    // from its first byte to the end (the stream's end while it runs).
    std::vector<std::pair<size_t, size_t>> CaptureSpans() const;
    // When each capture in CaptureSpans() began, and how it ended: by an
    // exit (rather than by EndCaptureOnPad), and when; one that runs has not.
    struct CaptureEnd {
        std::chrono::steady_clock::time_point began{};
        bool ended = false;
        bool by_exit = false;
        std::chrono::steady_clock::time_point at{};
    };
    std::vector<CaptureEnd> CaptureEnds() const;
    // For each start that came while the pad streamed, with no exit (nor
    // EndCaptureOnPad) since the capture began, that capture's place in
    // CaptureSpans().
    std::vector<size_t> StartsWhileCapturing() const;
    // How far behind its schedule the pad sent an answer at worst: a test
    // on a loaded machine may fall behind what it planned.
    std::chrono::milliseconds LongestSendDelay() const;
    // The pad ends its capture as if told to exit: a driver's close sends
    // nothing, and the pad's line is gone.
    void EndCaptureOnPad();

    // Streams pen reports while the pad captures (after its answer to the
    // start), reports_per_second of them, each produced by report(i), in
    // writes (serial) or messages (HID) of the sizes message_size(n) gives.
    void Stream(int reports_per_second, std::function<Bytes(size_t)> report,
                std::function<size_t(size_t)> message_size);
    // The bytes streamed so far; the last report may be cut short.
    Bytes Streamed() const;
    // Stops streaming; the reports written so far stay counted.
    void StopStreaming();

    // A serial pad's configuration sets baud_rate; with paced_line, the pad
    // writes each byte when it would have crossed the wire at that rate,
    // answers and pen data alike.
    static std::unique_ptr<PlayedPad> Make(LinkKind kind, Answer pad_answer, bool paced_line = false,
                                           unsigned baud_rate = 115200);

protected:
    explicit PlayedPad(Answer pad_answer) : answer(std::move(pad_answer)) {}
    // Subclasses call these from their serving thread.
    void StartServing();
    void StopServing();
    virtual void SendBytes(const Bytes& bytes) = 0;
    // Whether the pad's answers go out only between whole pen reports, as a
    // serial pad's do. HID messages keep their bounds, so there only answers
    // that are no whole frame wait for the end of a report.
    virtual bool AnswersBetweenWholeReports() const = 0;
    // Bytes the driver wrote since the last call (serial), or its frames'
    // bytes reassembled from output reports (HID).
    virtual Bytes TakeWritten() = 0;
    // Where subclasses write the configuration that points at their link.
    const testing_support::ConfigDirectory config_directory;

private:
    using Clock = std::chrono::steady_clock;
    struct TimedSend {
        Clock::time_point due;
        Bytes bytes;
        // Marks the end of the start's answer: the pad streams from then.
        bool begins_capture;
    };

    Answer answer;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Bytes> commands;
    std::vector<Clock::time_point> arrivals;
    std::vector<std::pair<size_t, size_t>> capture_spans;
    std::vector<CaptureEnd> capture_ends;
    std::vector<size_t> starts_while_capturing;
    Clock::duration longest_send_delay{};
    Bytes written;
    std::vector<TimedSend> sends;
    Bytes streamed;
    // Answers due that wait for the report being streamed to end.
    std::vector<Bytes> answers_due;
    bool serving = false;
    bool capturing = false;
    // A capture began whose stream has not: what is left unsent of the last
    // one is dropped.
    bool fresh_capture = false;
    bool streaming = false;
    int reports_per_second = 0;
    std::function<Bytes(size_t)> make_report;
    std::function<size_t(size_t)> message_size;
    std::thread commands_thread;
    std::thread send_thread;
    std::thread stream_thread;

    void ServeCommands();
    void ServeSends();
    void ServeStream();
    // Streams the rest of the report begun, and the answers due, in that
    // order; caller holds mutex, which this releases while it sends.
    void SendAnswersDue(std::unique_lock<std::mutex>& lock, size_t& made, Bytes& unsent);
    // Takes the whole frames from written; caller holds mutex.
    std::vector<Bytes> TakeCommands();
    // Caller holds mutex.
    void SetCapturing(bool now_capturing, bool by_exit);
};

}  // namespace hostile_test
