#include <cstring>

#include "capture/capture_assembler.h"

namespace tavro {

void CaptureAssembler::TakeHidMessage(const uint8_t* message, int n) {
    if (n == PAD_EVENT_MESSAGE_SIZE && message[0] == PAD_EVENT_MARK) {
        const uint8_t event[PAD_EVENT_SIZE] = {PAD_EVENT_MARK, message[1]};
        callback(event, PAD_EVENT_SIZE, user_value);
        return;
    }
    if (n < PEN_REPORT_SIZE || n > MAX_PEN_MESSAGE) {
        return;
    }
    std::memcpy(accumulation + tail_length, message, static_cast<size_t>(n));
    TakeBatches(tail_length + n, &CaptureAssembler::TakeHidBatch);
}

void CaptureAssembler::TakeSerialRead(int r) {
    if (r <= 0) {
        return;
    }
    TakeBatches(tail_length + r, &CaptureAssembler::TakeSerialBatch);
}

void CaptureAssembler::TakeBatches(int accumulated, BatchTaker take) {
    for (;;) {
        const int new_tail = accumulated % PEN_REPORT_SIZE;
        const int batch_length = accumulated - new_tail;
        if (batch_length == 0 || (this->*take)(batch_length)) {
            KeepTail(batch_length, new_tail);
            return;
        }
        accumulated = DropToNextReportStart(accumulated);
    }
}

bool CaptureAssembler::TakeHidBatch(int batch_length) {
    hid_values[0] = 0;
    int32_t count = 0;
    const bool valid = DecodePenReports(accumulation, batch_length, hid_values, &count) == 1;
    if (valid) {
        // Hand the chunk over first when this batch would not fit in it.
        if (chunk_length + batch_length > TAVRO_MAX_CAPTURE_CHUNK) {
            HandOverChunk();
        }
        std::memcpy(chunk + chunk_length, accumulation, static_cast<size_t>(batch_length));
        chunk_length += batch_length;
        batch_counter += 2;
    }
    // A batch that begins with a pen-up ends a stroke: deliver at once.
    if (batch_counter >= CHUNK_BATCH_LIMIT || hid_values[0] < 0) {
        HandOverChunk();
    }
    return valid;
}

bool CaptureAssembler::TakeSerialBatch(int batch_length) {
    int32_t count = 0;
    const bool valid = DecodePenReports(accumulation, batch_length, serial_values, &count) == 1;
    if (valid) {
        callback(accumulation, batch_length, user_value);
    }
    return valid;
}

int CaptureAssembler::DropToNextReportStart(int accumulated) {
    int start = 1;
    while (start < accumulated && accumulation[start] != PEN_UP && accumulation[start] != PEN_POINT) {
        ++start;
    }
    std::memmove(accumulation, accumulation + start, static_cast<size_t>(accumulated - start));
    return accumulated - start;
}

void CaptureAssembler::HandOverChunk() {
    callback(chunk, chunk_length, user_value);
    chunk_length = 0;
    batch_counter = 0;
}

void CaptureAssembler::KeepTail(int batch_length, int new_tail) {
    std::memmove(accumulation, accumulation + batch_length, static_cast<size_t>(new_tail));
    tail_length = new_tail;
}

}  // namespace tavro
