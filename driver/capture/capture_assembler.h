#pragma once

#include <cstdint>

#include "capture/pen_decoder.h"
#include "tavro_opos.h"
#include "transport/link.h"

namespace tavro {

// Room for one read of pen data: a HID message, or a serial read behind the
// tail of a split report.
inline constexpr int CAPTURE_INPUT_SIZE = 75;
inline constexpr int CAPTURE_ACCUMULATION_SIZE = 75;
// Largest HID message that can carry pen data; longer ones are ignored.
inline constexpr int MAX_PEN_MESSAGE = 64;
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
// chunk being gathered; it reads nothing itself. A batch that fails the
// decoder is dropped, and the bytes up to the next one that can begin a
// report go with it, so that a lost or stray byte does not shift every
// report that follows.
class CaptureAssembler {
public:
    CaptureAssembler(CaptureCallback receiver, int32_t value, PenFraming link_framing)
        : callback(receiver), user_value(value), framing(link_framing) {}

    // How many bytes the next Take may bring.
    int InputRoom() const;
    // What one read brought: a HID message, or n more bytes of the stream.
    // Nothing (n of 0) means the link was quiet: a HID chunk that holds
    // reports is handed over rather than kept waiting.
    void Take(const uint8_t* data, int n);
    // The capture ends: hands over what the chunk holds.
    void Finish();

private:
    CaptureCallback callback;
    int32_t user_value;
    PenFraming framing;
    uint8_t accumulation[CAPTURE_ACCUMULATION_SIZE] = {};
    int tail_length = 0;
    uint8_t chunk[CHUNK_CAPACITY] = {};
    int chunk_length = 0;
    int chunk_batches = 0;
    int32_t values[CAPTURE_ACCUMULATION_SIZE] = {};

    void TakeHidMessage(const uint8_t* message, int n);
    void TakeSerialBytes(const uint8_t* bytes, int n);
    using BatchTaker = bool (CaptureAssembler::*)(int batch_length);
    // Takes the whole reports at the front of the accumulated bytes and
    // keeps the rest as the tail.
    void TakeBatches(int accumulated, BatchTaker take);
    // Both return whether the batch was valid.
    bool TakeHidBatch(int batch_length);
    bool TakeSerialBatch(int batch_length);
    // Drops the first byte and those after it up to the next 0x80 or 0x90;
    // returns the bytes left.
    int DropToNextReportStart(int accumulated);
    // Delivers the chunk, when it holds anything.
    void HandOverChunk();
    // Keeps the bytes behind the batch as the new tail.
    void KeepTail(int batch_length, int new_tail);
};

}  // namespace tavro
