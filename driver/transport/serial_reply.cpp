#include "transport/serial_reply.h"

#include <algorithm>
#include <cstring>

#include "protocol/commands.h"
#include "protocol/frame.h"

namespace tavro {

using platform::IoResult;
using platform::IoStatus;

namespace {

// A reply's bytes follow each other; a gap this long within one is a pause
// of the pad's, not its end.
constexpr int REPLY_BYTE_GAP_MS = platform::READ_INTERVAL_TIMEOUT_MS;

// Drops the first count bytes of buffer, which holds gathered bytes.
void DropFront(uint8_t* buffer, int& gathered, int count) {
    std::memmove(buffer, buffer + count, static_cast<size_t>(gathered - count));
    gathered -= count;
}

// Moves the frame found in buffer to its front.
int TakeFrame(uint8_t* buffer, const FrameSearch& frame) {
    std::memmove(buffer, buffer + frame.start, static_cast<size_t>(frame.length));
    return frame.length;
}

using Piece = SerialPenStream::Piece;
using PieceKind = SerialPenStream::PieceKind;

bool IsDecided(const Piece& piece) { return piece.kind == PieceKind::PenData || piece.kind == PieceKind::Frame; }

// Hands on the pen data at the front, or drops the frame there.
void PassStrayPiece(SerialPenStream& stream, const Piece& piece, PenDataSink& pen_data) {
    if (piece.kind == PieceKind::Frame) {
        stream.DropFrame(piece.length);
        return;
    }
    pen_data.Keep(stream.FrontBytes(), piece.length);
    stream.TakePenData(piece.length);
}

}  // namespace

IoResult GatherSerialReply(SerialByteChannel& channel, uint8_t* buffer, int capacity, const ReplyDeadlines& deadlines,
                           const platform::WakeSignal& cancel) {
    int gathered = 0;
    bool first_read = true;
    for (;;) {
        const FrameSearch search = FindFrame(buffer, gathered, capacity);
        if (search.length > 0) {
            return {IoStatus::Completed, TakeFrame(buffer, search)};
        }
        if (gathered == capacity) {
            return {IoStatus::Completed, gathered};
        }
        const bool begun = gathered > 0;
        const LinkClock::time_point deadline = begun ? deadlines.whole : deadlines.first_byte;
        // A reply the deadline cut short is no reply: its first bytes alone
        // could pass for an accepted one, with its text cut short.
        if (LinkClock::now() >= deadline) {
            return {IoStatus::TimedOut, 0};
        }
        int total_ms = MillisecondsUntil(deadline);
        if (begun) {
            total_ms = std::min(total_ms, static_cast<int>(REPLY_QUIET_END.count()));
        }
        // Ask for no more than the reply still needs, so that the read ends
        // with its last byte.
        const int room = capacity - gathered;
        const IoResult read =
            channel.Read(buffer + gathered, std::min(search.missing, room), {REPLY_BYTE_GAP_MS, total_ms}, &cancel);
        if (read.status == IoStatus::Failed) {
            return {IoStatus::Failed, 0};
        }
        const int n = read.count;
        if (n == 0) {
            // So is one that a close or a cancel cut short.
            if (cancel.IsSet()) {
                return {IoStatus::Woken, 0};
            }
            // Bytes came and the line went quiet: they are the reply.
            if (begun && LinkClock::now() < deadlines.whole) {
                return {IoStatus::Completed, gathered};
            }
            continue;
        }
        // A lone first byte (a bare acknowledgement) answers at once.
        if (first_read && n == 1 && buffer[0] != FRAME_END) {
            return {IoStatus::Completed, 1};
        }
        first_read = false;
        gathered += n;
    }
}

void PassStrayBytes(SerialPenStream& stream, PenDataSink& pen_data) {
    for (Piece piece = stream.Front(); IsDecided(piece); piece = stream.Front()) {
        PassStrayPiece(stream, piece, pen_data);
    }
}

int TakeStreamPenData(SerialPenStream& stream, uint8_t* destination, int capacity) {
    int taken = 0;
    for (Piece piece = stream.Front(); IsDecided(piece) && taken < capacity; piece = stream.Front()) {
        if (piece.kind == PieceKind::Frame) {
            stream.DropFrame(piece.length);
            continue;
        }
        const int count = std::min(piece.length, capacity - taken);
        std::memcpy(destination + taken, stream.FrontBytes(), static_cast<size_t>(count));
        stream.TakePenData(count);
        taken += count;
    }
    return taken;
}

IoResult GatherCaptureReply(SerialByteChannel& channel, SerialPenStream& stream, uint8_t* buffer, int capacity,
                            const ReplyDeadlines& deadlines, uint64_t write_position, PenDataSink& pen_data,
                            const platform::WakeSignal& cancel) {
    // Bytes before this position came by the first-byte deadline.
    uint64_t in_time_end = stream.EndPosition();
    const auto answers = [&](const Piece& piece) {
        return piece.position >= write_position && piece.position < in_time_end;
    };
    for (;;) {
        Piece piece = stream.Front();
        for (; IsDecided(piece); piece = stream.Front()) {
            if (piece.kind == PieceKind::Frame && answers(piece) && piece.length <= capacity) {
                std::memcpy(buffer, stream.FrontBytes(), static_cast<size_t>(piece.length));
                stream.DropFrame(piece.length);
                return {IoStatus::Completed, piece.length};
            }
            PassStrayPiece(stream, piece, pen_data);
        }
        // A frame that began in time may take until the whole deadline; pen
        // data that merely might begin one does not count.
        const bool begun = piece.kind == PieceKind::FrameStart && answers(piece);
        const LinkClock::time_point deadline = begun ? deadlines.whole : deadlines.first_byte;
        if (LinkClock::now() >= deadline) {
            return {IoStatus::TimedOut, 0};
        }
        // Ask for no more than a frame there still needs, so that the read
        // ends with the reply's last byte; the pen data around it goes on as
        // it arrives.
        const int wanted = piece.kind == PieceKind::FrameStart ? piece.missing : SHORTEST_REPLY_FRAME;
        const IoResult read = channel.ReadArrived(stream.End(), 1, std::min(wanted, stream.Room()), REPLY_BYTE_GAP_MS,
                                                  MillisecondsUntil(deadline), &cancel);
        stream.Appended(read.count);
        if (LinkClock::now() <= deadlines.first_byte) {
            in_time_end = stream.EndPosition();
        }
        if (read.status == IoStatus::Failed) {
            return {IoStatus::Failed, 0};
        }
        if (read.count == 0 && cancel.IsSet()) {
            return {IoStatus::Woken, 0};
        }
    }
}

int DropStrayBytes(uint8_t* held, int count) {
    for (;;) {
        const FrameSearch search = FindFrame(held, count, REPLY_BUFFER_SIZE);
        if (search.length == 0) {
            DropFront(held, count, search.start);
            return count;
        }
        DropFront(held, count, search.start + search.length);
    }
}

}  // namespace tavro
