#include "capture/capture_assembler.h"

#include <cstring>

namespace tavro {

int CaptureAssembler::InputRoom() const {
    return framing == PenFraming::Messages ? CAPTURE_INPUT_SIZE : CAPTURE_ACCUMULATION_SIZE - tail_length;
}

void CaptureAssembler::Take(const uint8_t* data, int n) {
    if (framing == PenFraming::Messages) {
        TakeHidMessage(data, n);
    } else {
        TakeSerialBytes(data, n);
    }
}

void CaptureAssembler::Finish() { HandOverChunk(); }

void CaptureAssembler::TakeHidMessage(const uint8_t* message, int n) {
    if (n == 0) {
        HandOverChunk();
        return;
    }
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

void CaptureAssembler::TakeSerialBytes(const uint8_t* bytes, int n) {
    if (n <= 0 || n > CAPTURE_ACCUMULATION_SIZE - tail_length) {
        return;
    }
    std::memcpy(accumulation + tail_length, bytes, static_cast<size_t>(n));
    TakeBatches(tail_length + n, &CaptureAssembler::TakeSerialBatch);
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
    int32_t count = 0;
    if (DecodePenReports(accumulation, batch_length, values, &count) != 1) {
        return false;
    }
    // Hand the chunk over first when this batch would not fit in it.
    if (chunk_length + batch_length > CHUNK_CAPACITY) {
        HandOverChunk();
    }
    std::memcpy(chunk + chunk_length, accumulation, static_cast<size_t>(batch_length));
    chunk_length += batch_length;
    ++chunk_batches;
    // A batch that begins with a pen-up ends a stroke: deliver at once.
    if (chunk_batches >= CHUNK_BATCH_LIMIT || values[0] == PEN_UP_MARK) {
        HandOverChunk();
    }
    return true;
}

bool CaptureAssembler::TakeSerialBatch(int batch_length) {
    int32_t count = 0;
    if (DecodePenReports(accumulation, batch_length, values, &count) != 1) {
        return false;
    }
    callback(accumulation, batch_length, user_value);
    return true;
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
    if (chunk_length > 0) {
        callback(chunk, chunk_length, user_value);
    }
    chunk_length = 0;
    chunk_batches = 0;
}

void CaptureAssembler::KeepTail(int batch_length, int new_tail) {
    std::memmove(accumulation, accumulation + batch_length, static_cast<size_t>(new_tail));
    tail_length = new_tail;
}

}  // namespace tavro
