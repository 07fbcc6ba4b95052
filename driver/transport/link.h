#pragma once

// The open connection to the pad, whichever way it is attached. The exports
// and the capture loop see only this: exchange a command, read pen data,
// close.

#include <cstdint>

#include "capture/pen_backlog.h"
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

// How the link delivers pen data: in HID messages, or as a serial stream.
enum class PenFraming { Messages, Stream };

// What one read of pen data brought.
struct PenRead {
    int count;
    bool link_failed;
};

class Link {
public:
    virtual ~Link() = default;

    // Sends a command frame and gathers its reply into reply (capacity
    // bytes); returns the reply's length, 0 or -1 when none came. In a
    // capture, pen data that arrives around the reply goes to pen_data.
    virtual int Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                         PenBacklog& pen_data) = 0;
    // One read of pen data, at most capacity bytes, cut short once wake is
    // set (where the platform allows; else bounded by the read time-outs).
    virtual PenRead ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) = 0;
    virtual PenFraming Framing() const = 0;
    virtual void Close() = 0;
};

}  // namespace tavro
