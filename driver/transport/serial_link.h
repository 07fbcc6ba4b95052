#pragma once

#include "transport/line_timing.h"
#include "transport/link.h"
#include "transport/reply_timing.h"
#include "transport/serial_byte_channel.h"
#include "transport/serial_pen_stream.h"

namespace tavro {

// The pad on a serial port.
//
// A command returns as soon as its reply frame is whole; the pad is still
// never sent command frames less than SERIAL_COMMAND_SPACING apart. A
// reply that did not come in time is not taken for the next command's: the
// next exchange first reads the line until that reply can no longer come.
// Both belong to the line: they hold across a close and an open of the same
// port.
class SerialLink final : public Link {
public:
    explicit SerialLink(platform::SerialBackend& backend) : channel(backend) {}

    // Opens the port from a settings text ("\\.\COM3/baud=9600/...");
    // device_path, when given, is opened in place of the named port. timing
    // tells how long bytes take on the line the text sets up.
    platform::IoStatus Open(const char* settings_text, const char* device_path, const LineTiming& line_timing);

    platform::IoResult Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                                PenDataSink& pen_data, const platform::WakeSignal& cancel) override;
    platform::IoResult ReadPenData(uint8_t* destination, int capacity, int completing_bytes,
                                   const platform::WakeSignal& wake, bool wait_for_data) override;
    PenFraming Framing() const override { return PenFraming::Stream; }
    void Close() override;
    const char* Name() const override { return channel.PortName(); }

private:
    SerialByteChannel channel;
    LineTiming timing;
    bool wrote_command = false;
    LinkClock::time_point last_write{};
    bool reply_overdue = false;
    // During a capture: what was read but not yet handed on.
    SerialPenStream pen_stream;

    // When the next command frame may be sent at the earliest.
    LinkClock::time_point SpacingEnd() const;
    // Waits out the spacing since the last command and, after a reply that
    // was given up, the time that reply may still take (LateReplyDrain),
    // reading the line meanwhile. Woken when cancelled. Outside a capture
    // what arrives is dropped but for a frame's start; during one its pen
    // data goes to pen_data.
    platform::IoStatus DrainBeforeCommand(const platform::WakeSignal& cancel);
    platform::IoStatus DrainBeforeCommandInCapture(PenDataSink& pen_data, const platform::WakeSignal& cancel);
    // Reads up to capacity bytes into pen_stream, as ReadArrived reads.
    platform::IoResult ReadIntoStream(int capacity, int first_count, int wait_ms, const platform::WakeSignal& wake);
};

}  // namespace tavro
