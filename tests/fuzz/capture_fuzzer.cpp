// The capture assembler on either framing, fed arbitrary reads: the first
// byte chooses the framing (bit 0) and whether the pen data form a valid
// stream (bit 1), then each read is a length byte and its bytes (HID: a
// message, 0 for a quiet link; serial: as many as the assembler has room
// for). Every delivery must be 1 to 256 bytes of whole reports that begin
// with 0x80 or 0x90, or a pad event; the reports delivered must stand in the
// pen data read, in the order read. In a valid stream every fifth byte of
// the pen data is made 0x80 or 0x90 and the rest may be anything: then the
// pen data must arrive byte for byte, every whole report of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/capture_assembler.h"
#include "fuzz_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Longest read tried: past the longest HID message; serial reads are cut to
// the room the capture loop would ask for.
constexpr int MAX_READ = tavro::CAPTURE_ACCUMULATION_SIZE + 5;

// What the reads brought that may reach the callback: the bytes of the
// messages that can carry reports (all bytes on serial), and the pad events.
Bytes pen_data;
Bytes pad_events;
// How far into pen_data and pad_events the deliveries have come.
size_t pen_delivered = 0;
size_t events_delivered = 0;
int largest_delivery = 0;

bool valid_stream = false;

bool BeginsReport(uint8_t byte) { return byte == tavro::PEN_UP || byte == tavro::PEN_POINT; }

void CheckReport(const uint8_t* report) {
    if (!BeginsReport(report[0])) {
        __builtin_trap();
    }
    const auto from = pen_data.begin() + static_cast<std::ptrdiff_t>(pen_delivered);
    const auto found = std::search(from, pen_data.end(), report, report + tavro::PEN_REPORT_SIZE);
    if (found == pen_data.end() || (valid_stream && found != from)) {
        __builtin_trap();
    }
    pen_delivered = static_cast<size_t>(found - pen_data.begin()) + tavro::PEN_REPORT_SIZE;
}

// In a valid stream, makes the bytes of a read that fall on a report's
// first byte 0x80 or 0x90.
void MakeReportStarts(uint8_t* read, int n) {
    for (int i = 0; i < n; ++i) {
        if ((pen_data.size() + static_cast<size_t>(i)) % tavro::PEN_REPORT_SIZE == 0) {
            read[i] = (read[i] & 1) != 0 ? tavro::PEN_POINT : tavro::PEN_UP;
        }
    }
}

bool CarriesPenData(const uint8_t* message, int n) {
    return n >= tavro::PEN_REPORT_SIZE && n <= tavro::MAX_PEN_MESSAGE &&
           !(n == tavro::PAD_EVENT_MESSAGE_SIZE && message[0] == tavro::PAD_EVENT_MARK);
}

void TAVRO_CALL CheckDelivery(const uint8_t* data, int32_t count, int32_t) {
    if (count < 1 || count > TAVRO_MAX_CAPTURE_CHUNK) {
        __builtin_trap();
    }
    if (count == tavro::PAD_EVENT_SIZE) {
        if (events_delivered >= pad_events.size() || data[0] != tavro::PAD_EVENT_MARK ||
            data[1] != pad_events[events_delivered]) {
            __builtin_trap();
        }
        ++events_delivered;
        return;
    }
    if (count % tavro::PEN_REPORT_SIZE != 0 || count > largest_delivery) {
        __builtin_trap();
    }
    for (int32_t at = 0; at < count; at += tavro::PEN_REPORT_SIZE) {
        CheckReport(data + at);
    }
}

void NoteHidMessage(const uint8_t* message, int n) {
    if (n == tavro::PAD_EVENT_MESSAGE_SIZE && message[0] == tavro::PAD_EVENT_MARK) {
        pad_events.push_back(message[1]);
    } else if (CarriesPenData(message, n)) {
        pen_data.insert(pen_data.end(), message, message + n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choices = input.Byte();
    const bool hid = (choices & 1) != 0;
    valid_stream = (choices & 2) != 0;
    pen_data.clear();
    pad_events.clear();
    pen_delivered = 0;
    events_delivered = 0;
    largest_delivery = hid ? tavro::CHUNK_CAPACITY : tavro::CAPTURE_ACCUMULATION_SIZE;
    tavro::CaptureAssembler assembler(CheckDelivery, 0, hid ? tavro::PenFraming::Messages : tavro::PenFraming::Stream);
    while (!input.Empty()) {
        int length = input.Byte() % (MAX_READ + 1);
        if (!hid) {
            length = std::min(length, assembler.InputRoom());
        }
        uint8_t read[MAX_READ];
        const int n = input.Copy(read, length);
        if (valid_stream && (!hid || CarriesPenData(read, n))) {
            MakeReportStarts(read, n);
        }
        if (hid) {
            NoteHidMessage(read, n);
        } else {
            pen_data.insert(pen_data.end(), read, read + n);
        }
        assembler.Take(read, n);
    }
    assembler.Finish();
    // Pad events are never held back, nor a valid stream's reports.
    if (events_delivered != pad_events.size() ||
        (valid_stream && pen_delivered != pen_data.size() - pen_data.size() % tavro::PEN_REPORT_SIZE)) {
        __builtin_trap();
    }
    return 0;
}
