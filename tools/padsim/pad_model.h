#pragma once

// A model of the signature pad's side of the protocol, free of any transport:
// it takes the bytes a host sends, answers each command frame with a reply
// frame, and after an accepted start streams the pen reports of a signature
// in time. Servers (a pseudo-terminal, a simulated HID device) move its bytes.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace padsim {

using Clock = std::chrono::steady_clock;

// Third payload byte of each command the pad knows.
inline constexpr uint8_t COMMAND_VERSION = 0x01;
inline constexpr uint8_t COMMAND_START = 0x10;
inline constexpr uint8_t COMMAND_CLEAR = 0x19;
inline constexpr uint8_t COMMAND_EXIT = 0x1F;

// One pen sample: a point on the 0..1023 pad, or the pen lifted. Each
// sample takes one report's time. The pen-up sample that follows a point
// sends the pen-up report; further pen-up samples send nothing, as a pad
// sends nothing while the pen is away from it.
struct PenSample {
    bool pen_down;
    uint16_t x;
    uint16_t y;
};

struct PadConfig {
    std::string version_text = "TAVRO-SIM 1.0";
    // Refusal byte (reply byte 4) by command byte; a command not listed is
    // accepted.
    std::map<uint8_t, uint8_t> refusal_codes;
    int reports_per_second = 200;
    // Empty: the built-in sample signature.
    std::vector<PenSample> signature;
    // Start the signature again once it has all been sent.
    bool repeat_signature = false;

    // Faults on request.
    bool silent = false;              // answer nothing
    bool damage_check_bytes = false;  // replies carry wrong XOR and sum bytes
    int overlong_reply_bytes = 0;     // > 0: replies padded to this many bytes
    bool lone_ack = false;            // answer every command with the single byte 0x06
    int invalid_report_every = 0;     // > 0: every Nth pen report has byte 0 = 0x8C
};

class PadModel {
public:
    explicit PadModel(PadConfig config = {});

    // Bytes from the host, in pieces of any size. Each complete frame whose
    // check bytes are right is answered; damaged bytes are skipped.
    void ReceiveFromHost(const uint8_t* data, size_t length);
    // The same, with the time the bytes arrived: a capture accepted here
    // begins at now.
    void ReceiveFromHost(const uint8_t* data, size_t length, Clock::time_point now);
    // Reply frames ready to go out, oldest first; the queue is emptied.
    std::vector<std::vector<uint8_t>> TakeReplies();
    // Pen reports (5 bytes each, back to back) due by now since the capture
    // began, their free bits set as FreeBytesOfReport gives them; empty
    // while not capturing.
    std::vector<uint8_t> TakePenReports(Clock::time_point now);

    bool Capturing() const;
    // Every well-formed payload the host sent, oldest first.
    std::vector<std::vector<uint8_t>> ReceivedPayloads() const;
    // When each of those payloads arrived, in the same order.
    std::vector<Clock::time_point> PayloadArrivalTimes() const;
    // How many clear commands the pad accepted.
    int ClearCount() const;
    // How many pen reports the current or last capture has sent.
    size_t ReportsSent() const;

private:
    mutable std::mutex mutex;
    PadConfig config;
    std::vector<uint8_t> incoming;
    std::vector<std::vector<uint8_t>> replies;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<Clock::time_point> payload_arrival_times;
    bool capturing = false;
    Clock::time_point capture_start{};
    size_t samples_sent = 0;
    // Report times passed since the capture began, whether or not a
    // report went out in them.
    size_t slots_passed = 0;
    size_t reports_sent = 0;
    bool pen_down = false;
    int clear_count = 0;

    void HandlePayload(const std::vector<uint8_t>& payload, Clock::time_point now);
    void QueueReply(const std::vector<uint8_t>& data);
};

// A frame in the pad's layout: 02, length low, length high, payload, XOR,
// sum, 03. Written here again, apart from the driver, on purpose.
std::vector<uint8_t> MakeFrame(const std::vector<uint8_t>& payload);
// A sample's report, with the given bytes in the bits it leaves free
// (free_bits.h): a pen-up sends them as its bytes 1 to 4.
std::array<uint8_t, 5> EncodePenReport(const PenSample& sample, const std::array<uint8_t, 4>& free_bytes = {});
// Whether a sample sends a report, after a sample with the pen down or up.
bool SendsReport(bool pen_was_down, const PenSample& sample);
// The reports a signature sends, back to back, as a capture streams them,
// free bits included.
std::vector<uint8_t> SignatureReports(const std::vector<PenSample>& signature);
// A few strokes that look like a handwritten name.
std::vector<PenSample> BuiltInSignature();
// A recording: one sample a line, "x y" for a point, "up" for the pen
// lifted; '#' starts a comment. False when the file cannot be read or a line
// is malformed.
bool LoadRecording(const std::string& path, std::vector<PenSample>& samples);

}  // namespace padsim
