#pragma once

#include <cstdint>

#include "capture/pen_decoder.h"
#include "tavro_opos.h"
#include "transport/link.h"

namespace tavro {

// The bytes of a report split between reads and one read of pen data behind
// them: a read's room is what the tail leaves.
inline constexpr int CAPTURE_ACCUMULATION_SIZE = 75;
// Behind the longest tail there is room to see that a HID message is longer
// than a pen message.
static_assert(CAPTURE_ACCUMULATION_SIZE - (PEN_REPORT_SIZE - 1) > MAX_PEN_MESSAGE);
// A HID chunk is handed over after this many accepted messages.
inline constexpr int CHUNK_BATCH_LIMIT = 15;
// Most bytes in one HID chunk: whole reports, and short of 255, which a
// one-byte length cannot tell from "nothing".
inline constexpr int CHUNK_CAPACITY = 250;
inline constexpr uint8_t PAD_EVENT_MARK = 0x7A;
inline constexpr int PAD_EVENT_MESSAGE_SIZE = 4;
inline constexpr int PAD_EVENT_SIZE = 2;

// Turns the pen data read during a capture into callback deliveries. It
// holds the tail of a report split between reads and, for HID messages, the
// chunk being gathered; it reads nothing itself.
//
// While the reports follow each other without gaps, each one is judged by
// its first byte alone, as the decoder judges it: the other four bytes may
// hold anything. A report whose first byte is invalid is skipped, and the
// assembler then searches byte by byte for the next report: a 0x80 or 0x90
// byte is taken for one when the byte five on is one too, or when the data
// read so far end right behind it. A candidate cut off by the end of a read
// waits in the tail and is judged with the next read. So a valid stream
// arrives whole however it is split, and damage costs a few reports.
class CaptureAssembler {
public:
    // link names the link in the trace.
    CaptureAssembler(CaptureCallback receiver, int32_t value, PenFraming link_framing, const char* link = nullptr)
        : callback(receiver), user_value(value), framing(link_framing), link_name(link) {}

    // How many bytes the next Take may bring.
    int InputRoom() const { return CAPTURE_ACCUMULATION_SIZE - tail_length; }
    // Whether reports wait in the HID chunk: the loop then hands them over
    // as soon as no further message is waiting, rather than wait for one.
    bool HoldsChunk() const { return chunk_length > 0; }
    // How many more stream bytes complete a report: a serial read may
    // return as soon as they have come. 1 while the stream is out of step.
    int BytesToCompleteReport() const { return in_step ? PEN_REPORT_SIZE - tail_length : 1; }
    // What one read brought: a HID message, or n more bytes of the stream.
    // Nothing (n of 0) means the link was quiet: a HID chunk that holds
    // reports is handed over rather than kept waiting.
    void Take(const uint8_t* data, int n);
    // The capture ends: hands over what the chunk holds.
    void Finish();

    // What the callback was given so far: pen reports, and pad events.
    uint64_t DeliveredReports() const { return delivered_report_bytes / PEN_REPORT_SIZE; }
    uint64_t DeliveredPadEvents() const { return delivered_pad_events; }
    // Damaged bytes skipped while searching for the next report.
    uint64_t SkippedBytes() const { return skipped_bytes; }

private:
    CaptureCallback callback;
    int32_t user_value;
    PenFraming framing;
    const char* link_name;
    uint8_t accumulation[CAPTURE_ACCUMULATION_SIZE] = {};
    int tail_length = 0;
    uint8_t chunk[CHUNK_CAPACITY] = {};
    int chunk_length = 0;
    int chunk_batches = 0;
    // The reports so far followed each other without gaps; clear while
    // searching for the next report after an invalid one.
    bool in_step = true;
    uint64_t delivered_report_bytes = 0;
    uint64_t delivered_pad_events = 0;
    uint64_t skipped_bytes = 0;

    enum class SearchResult { NotAStart, Confirmed, Undecided };

    void TakeHidMessage(const uint8_t* message, int n);
    void TakeSerialBytes(const uint8_t* bytes, int n);
    // Moves the whole reports among the first accumulated bytes to the
    // front, in order and skipping damaged bytes, and the start of a report
    // that the next read may complete right behind them as the tail.
    // Returns the bytes of whole reports.
    int GatherReports(int accumulated);
    // While searching: whether the byte at at begins a report.
    SearchResult JudgeCandidate(int at, int accumulated) const;
    // Adds a message's reports to the chunk and hands it over when due.
    void AddToChunk(int reports_length);
    // Delivers the chunk, when it holds anything.
    void HandOverChunk();
    // Hands whole reports to the callback.
    void DeliverReports(const uint8_t* reports, int length);
    // A damaged byte is skipped: the stream is out of step.
    void SkipByte(int& at);
    // Moves the tail behind the reports to the front.
    void KeepTail(int reports_length);
};

}  // namespace tavro
