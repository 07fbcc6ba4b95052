#pragma once

#include <cstdint>

#include "capture/pen_decoder.h"
#include "tavro_opos.h"

namespace tavro {

inline constexpr int CAPTURE_MESSAGE_SIZE = 75;
inline constexpr int CAPTURE_ACCUMULATION_SIZE = 75;
// Largest HID message that can carry pen data; longer ones are ignored.
inline constexpr int MAX_PEN_MESSAGE = 64;
// The HID chunk is handed over once the batch counter reaches this (it grows
// by 2 a batch, so after 15 batches).
inline constexpr int CHUNK_BATCH_LIMIT = 30;
inline constexpr uint8_t PAD_EVENT_MARK = 0x7A;
inline constexpr int PAD_EVENT_MESSAGE_SIZE = 4;
inline constexpr int PAD_EVENT_SIZE = 2;

// Turns the pen data read during a capture into callback deliveries. It
// holds the tail of a report split between reads and, on the HID link, the
// chunk being gathered; it reads nothing itself. A batch that fails the
// decoder is dropped, and the bytes up to the next one that can begin a
// report go with it, so that a lost or stray byte does not shift every
// report that follows.
class CaptureAssembler {
public:
    CaptureAssembler(CaptureCallback receiver, int32_t value) : callback(receiver), user_value(value) {}

    // One HID message of n bytes.
    void TakeHidMessage(const uint8_t* message, int n);
    // Where the next serial read goes, and how many bytes it may bring.
    uint8_t* SerialReadTarget() { return accumulation + tail_length; }
    int SerialReadRoom() const { return CAPTURE_ACCUMULATION_SIZE - tail_length; }
    // r bytes arrived at SerialReadTarget().
    void TakeSerialRead(int r);

private:
    CaptureCallback callback;
    int32_t user_value;
    uint8_t accumulation[CAPTURE_ACCUMULATION_SIZE] = {};
    int tail_length = 0;
    uint8_t chunk[TAVRO_MAX_CAPTURE_CHUNK] = {};
    int chunk_length = 0;
    int batch_counter = 0;
    int32_t hid_values[CAPTURE_ACCUMULATION_SIZE] = {};
    int32_t serial_values[CAPTURE_ACCUMULATION_SIZE] = {};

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
    void HandOverChunk();
    // Keeps the bytes behind the batch as the new tail.
    void KeepTail(int batch_length, int new_tail);
};

}  // namespace tavro
