#pragma once

#include <cstdint>

#include "capture/report_alignment.h"
#include "protocol/commands.h"

namespace tavro {

// The bytes a serial pad sent during a capture that were read but not yet
// handed on: pen reports and, between whole reports, reply frames. A frame
// is looked for only where a report could begin, so that one formed by the
// bytes of valid reports is never taken for a reply, and a report that only
// holds a frame's first bytes is never held back.
class SerialPenStream {
public:
    static constexpr int CAPACITY = 2 * REPLY_BUFFER_SIZE;

    enum class PieceKind {
        Nothing,
        PenData,     // up to where a frame may begin
        Frame,       // a whole, well-formed frame
        FrameStart,  // the start of a frame that more bytes decide
    };
    struct Piece {
        PieceKind kind;
        // Its bytes at the front; for a frame's start, those held so far.
        int length;
        // For a frame's start: how many more bytes it needs at least.
        int missing;
        // Where its first byte lies in the stream.
        uint64_t position;
    };

    // A capture begins: nothing held, at a report's first byte.
    void Reset();
    // Where bytes read go, and how many fit there; Appended then takes them.
    uint8_t* End() { return bytes + held; }
    int Room() const { return CAPACITY - held; }
    void Appended(int count);
    // Where the next byte appended will lie in the stream.
    uint64_t EndPosition() const { return front_position + static_cast<uint64_t>(held); }

    // What the bytes held begin with.
    Piece Front() const;
    const uint8_t* FrontBytes() const { return bytes; }
    // Hands on count bytes of the pen data at the front.
    void TakePenData(int count);
    // Drops the whole frame at the front, of length bytes.
    void DropFrame(int length);

private:
    uint8_t bytes[CAPACITY] = {};
    int held = 0;
    uint64_t front_position = 0;
    // Where reports begin, at the front.
    ReportAlignment alignment;

    void DropFront(int count);
};

}  // namespace tavro
