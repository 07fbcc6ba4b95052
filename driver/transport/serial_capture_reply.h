#pragma once

// Telling a command's reply from the pen data on a serial line during a
// capture, and the stray replies among it.

#include <cstdint>

#include "platform/wake_signal.h"
#include "transport/link.h"
#include "transport/serial_byte_channel.h"
#include "transport/serial_pen_stream.h"
#include "transport/serial_reply.h"

namespace tavro {

// Gathers the reply to a command just written during a capture, through the
// bytes stream holds and those read into it: the reply is the first whole
// frame that begins at write_position or later (after the write) and by the
// first-byte deadline, copied into buffer. Frames that began before the
// write or after that deadline are replies nobody waits for and are
// dropped; pen data goes to pen_data as it arrives. What may still begin a
// frame stays in stream, as do the bytes behind the reply. Completed with
// the reply's length; TimedOut, Woken or Failed (as GatherSerialReply) with
// 0.
platform::IoResult GatherCaptureReply(SerialByteChannel& channel, SerialPenStream& stream, uint8_t* buffer,
                                      int capacity, const ReplyDeadlines& deadlines, uint64_t write_position,
                                      PenDataSink& pen_data, const platform::WakeSignal& cancel);

// Hands on the pen data at the front of stream to pen_data, dropping the
// whole frames among it: replies that nobody waits for (traced as the
// link's). Stops at the start of a frame that more bytes decide.
void PassStrayBytes(SerialPenStream& stream, PenDataSink& pen_data, const char* link);

// The capture loop's read: moves up to capacity bytes of the pen data at
// the front of stream to destination, dropping whole frames as above; how
// many.
int TakeStreamPenData(SerialPenStream& stream, uint8_t* destination, int capacity, const char* link);

}  // namespace tavro
