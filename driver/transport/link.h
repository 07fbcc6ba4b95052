#pragma once

// The open connection to the pad, whichever way it is attached. The exports
// and the capture loop see only this: exchange a command, read pen data,
// close.

#include <cstdint>

#include "platform/io_result.h"
#include "platform/wake_signal.h"

namespace tavro {

// What an exchange is for; it decides how the link treats bytes that are not
// the reply.
enum class ExchangeKind {
    Handshake,      // proving a freshly opened link
    Command,        // a command outside a capture
    CaptureStart,   // the start of a capture: pen data may follow the reply
    DuringCapture,  // a command while the pad streams pen data
};

// Longest HID message that can carry pen data; longer ones are not pen data.
inline constexpr int MAX_PEN_MESSAGE = 64;

// How the link delivers pen data: in HID messages, or as a serial stream.
enum class PenFraming { Messages, Stream };

// Where an exchange during a capture puts the pen data it meets, in the
// order it arrived.
class PenDataSink {
public:
    virtual void Keep(const uint8_t* data, int length) = 0;

protected:
    ~PenDataSink() = default;
};

class Link {
public:
    virtual ~Link() = default;

    // Sends a command frame and gathers its reply into reply (capacity
    // bytes); count is the length of what stands for the reply, 0 when none
    // came. Only bytes that arrive after the write and form the reply count
    // as the reply. During a capture the pen data met on the way goes to
    // pen_data. Every exchange is bounded in time (TimedOut when it gave up
    // on the reply), and cancel cuts it short (Woken).
    virtual platform::IoResult Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity,
                                        ExchangeKind kind, PenDataSink& pen_data,
                                        const platform::WakeSignal& cancel) = 0;
    // One read of pen data, at most capacity bytes, cut short once wake is
    // set; Failed when the pad is gone. A stream read returns once enough
    // bytes came to complete a report (completing_bytes), with whatever else
    // has already arrived. Without wait_for_data it takes only what has
    // already arrived.
    virtual platform::IoResult ReadPenData(uint8_t* destination, int capacity, int completing_bytes,
                                           const platform::WakeSignal& wake, bool wait_for_data) = 0;
    virtual PenFraming Framing() const = 0;
    virtual void Close() = 0;
    // Where the link goes, for the trace: the port's device name or the HID
    // device's path, also once closed; "" before it first opened.
    virtual const char* Name() const = 0;
};

}  // namespace tavro
