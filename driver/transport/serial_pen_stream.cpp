#include "transport/serial_pen_stream.h"

#include <cstring>

#include "protocol/frame.h"

namespace tavro {

void SerialPenStream::Reset() {
    held = 0;
    alignment.Reset();
}

void SerialPenStream::Appended(int count) {
    if (count > 0) {
        held += count;
    }
}

// A whole frame found behind the start of another shows that start was none:
// what lies before the whole one is pen data.
SerialPenStream::Piece SerialPenStream::Front() const {
    const uint64_t position = front_position;
    if (held == 0) {
        return {PieceKind::Nothing, 0, 0, position};
    }
    ReportAlignment walk = alignment;
    int first_start = -1;
    int first_missing = 0;
    for (int at = 0; at < held; ++at) {
        if (walk.AtBoundary() && bytes[at] == FRAME_START) {
            int missing = 0;
            const int frame_length = CheckFrameAt(bytes + at, held - at, REPLY_BUFFER_SIZE, missing);
            if (frame_length > 0) {
                return at > 0 ? Piece{PieceKind::PenData, at, 0, position}
                              : Piece{PieceKind::Frame, frame_length, 0, position};
            }
            if (frame_length < 0 && first_start < 0) {
                first_start = at;
                first_missing = missing;
            }
        }
        walk.Pass(bytes[at]);
    }
    if (first_start < 0) {
        return {PieceKind::PenData, held, 0, position};
    }
    if (first_start > 0) {
        return {PieceKind::PenData, first_start, 0, position};
    }
    return {PieceKind::FrameStart, held, first_missing, position};
}

void SerialPenStream::TakePenData(int count) {
    alignment.Pass(bytes, count);
    DropFront(count);
}

// The pad sends a frame only between whole reports: the next byte begins one.
void SerialPenStream::DropFrame(int length) {
    alignment.Reset();
    DropFront(length);
}

void SerialPenStream::DropFront(int count) {
    std::memmove(bytes, bytes + count, static_cast<size_t>(held - count));
    held -= count;
    front_position += static_cast<uint64_t>(count);
}

}  // namespace tavro
