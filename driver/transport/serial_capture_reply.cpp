#include "transport/serial_capture_reply.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame.h"
#include "transport/exchange_trace.h"

namespace tavro {

using platform::IoResult;
using platform::IoStatus;

namespace {

// A reply's bytes follow each other; a gap this long within one is a pause
// of the pad's, not its end.
constexpr int REPLY_BYTE_GAP_MS = platform::READ_INTERVAL_TIMEOUT_MS;

using Piece = SerialPenStream::Piece;
using PieceKind = SerialPenStream::PieceKind;

bool IsDecided(const Piece& piece) { return piece.kind == PieceKind::PenData || piece.kind == PieceKind::Frame; }

// Hands on the pen data at the front, or drops the frame there.
void PassStrayPiece(SerialPenStream& stream, const Piece& piece, PenDataSink& pen_data, const char* link) {
    if (piece.kind == PieceKind::Frame) {
        TraceLateReply(link, stream.FrontBytes(), piece.length);
        stream.DropFrame(piece.length);
        return;
    }
    pen_data.Keep(stream.FrontBytes(), piece.length);
    stream.TakePenData(piece.length);
}

}  // namespace

void PassStrayBytes(SerialPenStream& stream, PenDataSink& pen_data, const char* link) {
    for (Piece piece = stream.Front(); IsDecided(piece); piece = stream.Front()) {
        PassStrayPiece(stream, piece, pen_data, link);
    }
}

int TakeStreamPenData(SerialPenStream& stream, uint8_t* destination, int capacity, const char* link) {
    int taken = 0;
    for (Piece piece = stream.Front(); IsDecided(piece) && taken < capacity; piece = stream.Front()) {
        if (piece.kind == PieceKind::Frame) {
            TraceLateReply(link, stream.FrontBytes(), piece.length);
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
            PassStrayPiece(stream, piece, pen_data, channel.PortName());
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

}  // namespace tavro
