/*
 * Plays the pad's side of the link: it cuts frames out of the host's bytes, queues a reply to each
 * command and works out the pen reports of a capture. There is no timer or thread here; the caller
 * feeds bytes to ReceiveFromHost and polls TakeReplies and TakePenReports. A start command sets
 * the capture's clock and counters, and the time passed since then decides which reports a poll
 * returns. One mutex guards the shared state; HandlePayload and QueueReply take no lock themselves
 * and run under the one ReceiveFromHost holds.
 */
#include "pad_model.h"

#include <algorithm>

#include "free_bits.h"

namespace padsim {
namespace {

constexpr uint8_t FRAME_START = 0x02;
constexpr uint8_t FRAME_END = 0x03;
constexpr uint8_t STATUS_ACK = 0x06;
constexpr uint8_t STATUS_NAK = 0x15;
// Start byte, two length bytes before the payload; XOR, sum, end byte after.
constexpr size_t FRAME_HEAD_SIZE = 3;
constexpr size_t FRAME_TAIL_SIZE = 3;
// The pad takes no longer command; a larger length marks a damaged frame.
constexpr size_t MAX_COMMAND_PAYLOAD = 256;
// Refusal byte for a payload that names no command the pad knows.
constexpr uint8_t REFUSAL_UNKNOWN_COMMAND = 0xE1;
// The command is the payload's third byte: in 78 46 01 it is 01.
constexpr size_t COMMAND_BYTE_INDEX = 2;

constexpr uint8_t REPORT_PEN_POINT = 0x90;
constexpr uint8_t REPORT_PEN_UP = 0x80;
constexpr uint8_t REPORT_INVALID = 0x8C;
constexpr uint8_t UNUSED_BITS_OF_BYTE_1 = 0xC0;
constexpr uint8_t UNUSED_BIT_OF_LOW_BYTE = 0x80;

uint8_t XorOf(const uint8_t* data, size_t length) {
    uint8_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint8_t>(value ^ data[i]);
    }
    return value;
}

uint8_t SumOf(const uint8_t* data, size_t length) {
    uint8_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = static_cast<uint8_t>(value + data[i]);
    }
    return value;
}

// Incomplete means more bytes may still finish the frame, Damaged that no further byte can.
enum class FrameScan { Complete, Incomplete, Damaged };

// Looks at the frame starting at data[0] (a start byte).
FrameScan ScanFrame(const uint8_t* data, size_t size, size_t& payload_length) {
    if (size < FRAME_HEAD_SIZE) {
        return FrameScan::Incomplete;
    }
    // The low length byte comes first. payload_length is of use to callers only when the result is
    // Complete.
    payload_length = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    // Tested before waiting for the payload, so an impossible length is dropped at once instead of
    // holding the buffer for up to 65535 bytes.
    if (payload_length == 0 || payload_length > MAX_COMMAND_PAYLOAD) {
        return FrameScan::Damaged;
    }
    if (size < FRAME_HEAD_SIZE + payload_length + FRAME_TAIL_SIZE) {
        return FrameScan::Incomplete;
    }
    const uint8_t* payload = data + FRAME_HEAD_SIZE;
    const uint8_t* tail = payload + payload_length;
    // Both check bytes cover the payload alone, so a damaged length shows only because the tail is
    // then looked for in the wrong place.
    const bool intact = tail[0] == XorOf(payload, payload_length) && tail[1] == SumOf(payload, payload_length) &&
                        tail[2] == FRAME_END;
    return intact ? FrameScan::Complete : FrameScan::Damaged;
}

// Where a complete frame starts behind data[0], or size when none does: a
// frame whose length byte was damaged must not hold up the frames after it.
size_t NextCompleteFrame(const std::vector<uint8_t>& data) {
    // Starts at 1 because the caller already knows that the frame at 0 is incomplete.
    for (size_t start = 1; start < data.size(); ++start) {
        size_t payload_length = 0;
        if (data[start] == FRAME_START &&
            ScanFrame(data.data() + start, data.size() - start, payload_length) == FrameScan::Complete) {
            return start;
        }
    }
    return data.size();
}

}  // namespace

// The payload 78 46 01 becomes 02 03 00 78 46 01 3F BF 03: length 3 with its low byte first, XOR
// 3F, sum BF, end byte.
std::vector<uint8_t> MakeFrame(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + FRAME_HEAD_SIZE + FRAME_TAIL_SIZE);
    frame.push_back(FRAME_START);
    frame.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    frame.push_back(static_cast<uint8_t>((payload.size() >> 8) & 0xFF));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(XorOf(payload.data(), payload.size()));
    frame.push_back(SumOf(payload.data(), payload.size()));
    frame.push_back(FRAME_END);
    return frame;
}

// Splits each 10-bit coordinate into its high three bits, packed together in byte 1, and its low
// seven bits in bytes 2 and 3. With free bytes of zero, x = 300 and y = 200 give 90 11 2C 48 00:
// the high parts are 2 and 1, the low parts 44 and 72. Higher coordinate bits are cut off, so 1024
// is sent as 0.
std::array<uint8_t, 5> EncodePenReport(const PenSample& sample, const std::array<uint8_t, 4>& free_bytes) {
    if (!sample.pen_down) {
        return {REPORT_PEN_UP, free_bytes[0], free_bytes[1], free_bytes[2], free_bytes[3]};
    }
    const unsigned x = sample.x & 0x3FFu;
    const unsigned y = sample.y & 0x3FFu;
    return {REPORT_PEN_POINT,
            static_cast<uint8_t>((free_bytes[0] & UNUSED_BITS_OF_BYTE_1) | ((x >> 7) & 7u) << 3 | ((y >> 7) & 7u)),
            static_cast<uint8_t>((free_bytes[1] & UNUSED_BIT_OF_LOW_BYTE) | (x & 0x7Fu)),
            static_cast<uint8_t>((free_bytes[2] & UNUSED_BIT_OF_LOW_BYTE) | (y & 0x7Fu)), free_bytes[3]};
}

// The first sample with the pen up sends the pen-up report; further ones send nothing until the
// pen is down again.
bool SendsReport(bool pen_was_down, const PenSample& sample) { return sample.pen_down || pen_was_down; }

std::vector<uint8_t> SignatureReports(const std::vector<PenSample>& signature) {
    std::vector<uint8_t> reports;
    bool pen_was_down = false;
    for (const PenSample& sample : signature) {
        if (SendsReport(pen_was_down, sample)) {
            // A report has five bytes, so this is its number counted from 0. TakePenReports
            // numbers its reports the same way, which makes the free bytes of both agree.
            const std::array<uint8_t, 5> report = EncodePenReport(sample, FreeBytesOfReport(reports.size() / 5));
            reports.insert(reports.end(), report.begin(), report.end());
        }
        pen_was_down = sample.pen_down;
    }
    return reports;
}

PadModel::PadModel(PadConfig pad_config) : config(std::move(pad_config)) {
    // With an empty signature and repeat_signature set, TakePenReports would read a sample that
    // does not exist.
    if (config.signature.empty()) {
        config.signature = BuiltInSignature();
    }
    // A rate of 0 would keep the schedule in TakePenReports at its first slot for good.
    config.reports_per_second = std::max(config.reports_per_second, 1);
}

void PadModel::ReceiveFromHost(const uint8_t* data, size_t length) { ReceiveFromHost(data, length, Clock::now()); }

void PadModel::ReceiveFromHost(const uint8_t* data, size_t length, Clock::time_point now) {
    const std::lock_guard lock(mutex);
    // Frames may arrive in pieces: an unfinished one stays in incoming until a later call
    // completes it. Each turn of the loop below either removes bytes or returns.
    incoming.insert(incoming.end(), data, data + length);
    for (;;) {
        // Bytes ahead of a start byte are noise and go. Without a start byte the buffer becomes
        // empty, which scans as Incomplete and ends the loop.
        const auto start = std::find(incoming.begin(), incoming.end(), FRAME_START);
        incoming.erase(incoming.begin(), start);
        size_t payload_length = 0;
        const FrameScan scan = ScanFrame(incoming.data(), incoming.size(), payload_length);
        if (scan == FrameScan::Incomplete) {
            // The wait may be due to a damaged length: if 03 arrives as 83, the scan expects 131
            // payload bytes. A complete frame further on shows that waiting is pointless, so
            // everything before it is dropped.
            const size_t next = NextCompleteFrame(incoming);
            if (next == incoming.size()) {
                return;
            }
            incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(next));
            continue;
        }
        if (scan == FrameScan::Damaged) {
            // Look for the next start byte behind this one.
            incoming.erase(incoming.begin());
            continue;
        }
        const auto payload_begin = incoming.begin() + FRAME_HEAD_SIZE;
        const auto payload_end = payload_begin + static_cast<std::ptrdiff_t>(payload_length);
        // Copied before the erase, which invalidates the iterators into incoming.
        const std::vector<uint8_t> payload(payload_begin, payload_end);
        incoming.erase(incoming.begin(), payload_end + FRAME_TAIL_SIZE);
        HandlePayload(payload, now);
    }
}

void PadModel::HandlePayload(const std::vector<uint8_t>& payload, Clock::time_point now) {
    // Recorded even if the pad is silent or refuses the command. Both lists grow together, so the
    // same index belongs to the same payload.
    payloads.push_back(payload);
    payload_arrival_times.push_back(now);
    if (config.silent) {
        return;
    }
    // A payload too short to hold a command counts as command 0.
    const uint8_t command = payload.size() > COMMAND_BYTE_INDEX ? payload[COMMAND_BYTE_INDEX] : 0;
    const auto refusal = config.refusal_codes.find(command);
    const bool known = command == COMMAND_VERSION || command == COMMAND_START || command == COMMAND_CLEAR ||
                       command == COMMAND_EXIT;
    // A configured refusal comes before the command's effect, so a refused start begins no capture
    // and a refused exit ends none.
    if (refusal != config.refusal_codes.end() || !known) {
        const uint8_t code = refusal != config.refusal_codes.end() ? refusal->second : REFUSAL_UNKNOWN_COMMAND;
        QueueReply({STATUS_NAK, code});
        return;
    }
    std::vector<uint8_t> reply = {STATUS_ACK};
    switch (command) {
        case COMMAND_VERSION:
            reply.insert(reply.end(), config.version_text.begin(), config.version_text.end());
            break;
        case COMMAND_START:
            // A start during a capture begins anew: the signature from its first sample, the free
            // bytes from report 0. Exit leaves the counters alone, so ReportsSent still answers
            // after the capture.
            capturing = true;
            capture_start = now;
            samples_sent = 0;
            slots_passed = 0;
            reports_sent = 0;
            pen_down = false;
            break;
        case COMMAND_CLEAR:
            ++clear_count;
            break;
        case COMMAND_EXIT:
            capturing = false;
            break;
    }
    QueueReply(reply);
}

void PadModel::QueueReply(const std::vector<uint8_t>& data) {
    // Comes before the other reply faults and hides them; even a refusal goes out as the single
    // acknowledge byte.
    if (config.lone_ack) {
        replies.push_back({STATUS_ACK});
        return;
    }
    std::vector<uint8_t> frame = MakeFrame(data);
    if (config.damage_check_bytes) {
        // Counted back from the frame's end, so this must run before the padding below moves that
        // end.
        const size_t xor_index = frame.size() - FRAME_TAIL_SIZE;
        frame[xor_index] = static_cast<uint8_t>(frame[xor_index] ^ 0xFF);
        frame[xor_index + 1] = static_cast<uint8_t>(frame[xor_index + 1] + 1);
    }
    if (config.overlong_reply_bytes > 0) {
        // The zeros follow the end byte, and a longer frame is never cut. With 32 bytes asked for,
        // a bare acknowledgement of 7 bytes gets 25 zeros.
        frame.resize(std::max(frame.size(), static_cast<size_t>(config.overlong_reply_bytes)), 0);
    }
    replies.push_back(std::move(frame));
}

std::vector<std::vector<uint8_t>> PadModel::TakeReplies() {
    const std::lock_guard lock(mutex);
    std::vector<std::vector<uint8_t>> taken;
    // Swapping under the lock hands out each reply once and keeps the replies apart from one
    // another.
    taken.swap(replies);
    return taken;
}

std::vector<uint8_t> PadModel::TakePenReports(Clock::time_point now) {
    const std::lock_guard lock(mutex);
    std::vector<uint8_t> reports;
    // A time before the start would make elapsed negative, which could turn into a huge count of
    // due reports.
    if (!capturing || now < capture_start) {
        return reports;
    }
    // The first slot is due at the start itself. At 200 reports a second, 12 ms give 2 whole
    // intervals and so 3 due slots, at 0, 5 and 10 ms. A late poll gets what it missed in one go.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - capture_start).count();
    // Report i is due at capture_start + i / rate.
    const auto due = static_cast<size_t>(elapsed * config.reports_per_second / 1'000'000'000) + 1;
    const std::vector<PenSample>& signature = config.signature;
    while (slots_passed < due) {
        if (samples_sent == signature.size()) {
            if (!config.repeat_signature) {
                // The capture stays on with nothing left to send until the host's exit command.
                break;
            }
            samples_sent = 0;
        }
        const PenSample& sample = signature[samples_sent];
        ++samples_sent;
        // Samples that send no report use up a slot too, so the time the pen is away is kept.
        ++slots_passed;
        // Must be worked out before pen_down takes the new state, or a pen-up would never be sent.
        const bool sends = SendsReport(pen_down, sample);
        pen_down = sample.pen_down;
        if (!sends) {
            continue;
        }
        std::array<uint8_t, 5> report = EncodePenReport(sample, FreeBytesOfReport(reports_sent));
        ++reports_sent;
        // Tested after counting, so a setting of 3 spoils the third, sixth and ninth report. Only
        // byte 0 changes, and the report still counts as sent.
        if (config.invalid_report_every > 0 && reports_sent % static_cast<size_t>(config.invalid_report_every) == 0) {
            report[0] = REPORT_INVALID;
        }
        reports.insert(reports.end(), report.begin(), report.end());
    }
    return reports;
}

bool PadModel::Capturing() const {
    const std::lock_guard lock(mutex);
    return capturing;
}

std::vector<std::vector<uint8_t>> PadModel::ReceivedPayloads() const {
    const std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so the caller can read it while more payloads arrive.
    return payloads;
}

std::vector<Clock::time_point> PadModel::PayloadArrivalTimes() const {
    const std::lock_guard lock(mutex);
    return payload_arrival_times;
}

int PadModel::ClearCount() const {
    const std::lock_guard lock(mutex);
    return clear_count;
}

size_t PadModel::ReportsSent() const {
    const std::lock_guard lock(mutex);
    // Counts from the latest start command, invalid reports included.
    return reports_sent;
}

}  // namespace padsim
