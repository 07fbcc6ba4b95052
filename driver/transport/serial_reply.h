#pragma once

// Telling a command's reply from the other bytes on a serial line.

#include <cstdint>

#include "platform/wake_signal.h"
#include "transport/reply_timing.h"
#include "transport/serial_byte_channel.h"

namespace tavro {

struct ReplyDeadlines {
    // Nothing of the reply by then: none is coming.
    LinkClock::time_point first_byte;
    // The reply's last byte, at the latest, whatever the pad sends.
    LinkClock::time_point whole;
};

// Gathers the reply to a command just written, outside a capture, into
// buffer (capacity bytes), from buffer[0]: it ends as soon as the bytes hold
// a well-formed frame. A lone first byte is a reply of its own, and bytes
// that form no frame are the reply once the line is quiet.
//
// Completed: a well-formed frame, a lone first byte, a full buffer, or bytes
// after which the line went quiet; count is the length of the reply's bytes
// in buffer. TimedOut: a deadline passed first, and the reply may still
// come. Woken: cancel was set. Failed: the port failed. A reply cut short in
// these three ways is no reply: count is 0.
platform::IoResult GatherSerialReply(SerialByteChannel& channel, uint8_t* buffer, int capacity,
                                     const ReplyDeadlines& deadlines, const platform::WakeSignal& cancel);

// Drops bytes that arrived outside a capture while no reply was due. Returns
// how many bytes stay at the front of held: the start of a frame that
// further bytes may complete, so that such a reply is not taken for the
// next command's.
int DropStrayBytes(uint8_t* held, int count);

}  // namespace tavro
