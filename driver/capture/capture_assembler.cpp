#include "capture/capture_assembler.h"

#include <cstring>

#include "trace/trace.h"

namespace tavro {

namespace {

bool BeginsReport(uint8_t byte) { return byte == PEN_UP || byte == PEN_POINT; }

}  // namespace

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
        trace::Event(trace::Level::Info, link_name, "pad-event", {{"code", message[1]}});
        ++delivered_pad_events;
        callback(event, PAD_EVENT_SIZE, user_value);
        return;
    }
    if (n < PEN_REPORT_SIZE || n > MAX_PEN_MESSAGE) {
        return;
    }
    std::memcpy(accumulation + tail_length, message, static_cast<size_t>(n));
    const int reports_length = GatherReports(tail_length + n);
    if (reports_length > 0) {
        AddToChunk(reports_length);
    }
    KeepTail(reports_length);
}

void CaptureAssembler::TakeSerialBytes(const uint8_t* bytes, int n) {
    if (n <= 0 || n > CAPTURE_ACCUMULATION_SIZE - tail_length) {
        return;
    }
    std::memcpy(accumulation + tail_length, bytes, static_cast<size_t>(n));
    const int reports_length = GatherReports(tail_length + n);
    if (reports_length > 0) {
        DeliverReports(accumulation, reports_length);
    }
    KeepTail(reports_length);
}

int CaptureAssembler::GatherReports(int accumulated) {
    int gathered = 0;
    int at = 0;
    tail_length = 0;
    while (at < accumulated) {
        if (!in_step) {
            const SearchResult found = JudgeCandidate(at, accumulated);
            if (found == SearchResult::NotAStart) {
                SkipByte(at);
                continue;
            }
            // An undecided candidate waits in the tail for the bytes behind it.
            in_step = found == SearchResult::Confirmed;
            if (in_step) {
                trace::Event(trace::Level::Info, link_name, "pen-data-resynchronised", {{"skipped", skipped_bytes}});
            }
        }
        const int left = accumulated - at;
        if (left < PEN_REPORT_SIZE) {
            std::memmove(accumulation + gathered, accumulation + at, static_cast<size_t>(left));
            tail_length = left;
            break;
        }
        if (!BeginsReport(accumulation[at])) {
            trace::Event(trace::Level::Info, link_name, "pen-data-out-of-step");
            in_step = false;
            SkipByte(at);
            continue;
        }
        std::memmove(accumulation + gathered, accumulation + at, PEN_REPORT_SIZE);
        gathered += PEN_REPORT_SIZE;
        at += PEN_REPORT_SIZE;
    }
    return gathered;
}

CaptureAssembler::SearchResult CaptureAssembler::JudgeCandidate(int at, int accumulated) const {
    if (!BeginsReport(accumulation[at])) {
        return SearchResult::NotAStart;
    }
    // For a candidate at 3, 7 accumulated bytes leave it undecided, 8 confirm it, and with 9 or
    // more the byte at 8 decides.
    const int next_start = at + PEN_REPORT_SIZE;
    if (next_start > accumulated) {
        return SearchResult::Undecided;
    }
    if (next_start == accumulated || BeginsReport(accumulation[next_start])) {
        return SearchResult::Confirmed;
    }
    return SearchResult::NotAStart;
}

void CaptureAssembler::AddToChunk(int reports_length) {
    // Hand the chunk over first when these reports would not fit in it.
    if (chunk_length + reports_length > CHUNK_CAPACITY) {
        HandOverChunk();
    }
    // Fits even a full accumulation of 75 bytes, because the chunk is empty after a hand-over.
    // With 240 bytes held, 15 more would make 255, so the 240 go out first.
    std::memcpy(chunk + chunk_length, accumulation, static_cast<size_t>(reports_length));
    chunk_length += reports_length;
    ++chunk_batches;
    // A message whose first report is a pen-up ends a stroke: deliver at once.
    if (chunk_batches >= CHUNK_BATCH_LIMIT || accumulation[0] == PEN_UP) {
        HandOverChunk();
    }
}

void CaptureAssembler::HandOverChunk() {
    if (chunk_length > 0) {
        DeliverReports(chunk, chunk_length);
    }
    chunk_length = 0;
    chunk_batches = 0;
}

void CaptureAssembler::DeliverReports(const uint8_t* reports, int length) {
    trace::Bytes(trace::Level::Pen, link_name, "pen-reports", reports, length);
    delivered_report_bytes += static_cast<uint64_t>(length);
    callback(reports, length, user_value);
}

void CaptureAssembler::SkipByte(int& at) {
    ++skipped_bytes;
    ++at;
}

void CaptureAssembler::KeepTail(int reports_length) {
    // Relies on GatherReports having put the tail right behind the reports. Without whole reports
    // source and destination are the same, which memmove allows.
    std::memmove(accumulation, accumulation + reports_length, static_cast<size_t>(tail_length));
}

}  // namespace tavro
