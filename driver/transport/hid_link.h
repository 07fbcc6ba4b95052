#pragma once

#include "transport/hid_message_channel.h"
#include "transport/link.h"
#include "transport/reply_timing.h"

namespace tavro {

// Wait for the first input report of a pen-data message.
inline constexpr int HID_PEN_TIMEOUT_MS = 64;
// Wait for each further report of a message: once a message has begun, the
// rest of it follows within a few polling intervals.
inline constexpr int HID_NEXT_REPORT_TIMEOUT_MS = 64;
// A command frame goes out no sooner than this after the last reply, the
// pause the pad was always given between a reply and the next command: a
// copy of that reply the pad sends meanwhile is read and dropped, not taken
// for the next command's.
inline constexpr std::chrono::milliseconds HID_REPLY_COPY_WINDOW{100};

// The pad as a USB HID device, found by its vendor and product id.
//
// A message is a reply only when it is one frame, whatever its first byte:
// pen reports split across messages may begin a message with any byte.
// Messages before the reply are pen data during a capture, however many.
//
// The protocol numbers no reply: a copy of a reply that arrives after the
// next command's frame is, on the wire, that command's reply. The link
// therefore writes a command no sooner than HID_REPLY_COPY_WINDOW after the
// last reply, reading the pad meanwhile; only a copy later than that can
// still be taken for the next command's reply. Like an overdue reply, the
// last reply's time holds across a close and an open of the same pad.
//
// Unplugged during a capture, the pad's handle fails every read; the capture
// loop goes on, pausing after each failed read, and does not look for the
// pad itself (looking means enumerating devices, which allocates and costs
// far more than a failed read). A pad plugged in again is found by the next
// command, which opens the handle afresh; from then on the loop reads it.
class HidLink final : public Link {
public:
    explicit HidLink(platform::HidBackend& backend) : channel(backend) {}

    // Searches for the pad; Failed when it is not there. A reply that the
    // same pad still owes holds over from the last connection.
    platform::IoStatus Open(uint32_t vendor_id, uint32_t product_id);

    platform::IoResult Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                                PenDataSink& pen_data, const platform::WakeSignal& cancel) override;
    platform::IoResult ReadPenData(uint8_t* destination, int capacity, int completing_bytes,
                                   const platform::WakeSignal& wake, bool wait_for_data) override;
    PenFraming Framing() const override { return PenFraming::Messages; }
    void Close() override;
    const char* Name() const override { return channel.DevicePath(); }

private:
    HidMessageChannel channel;
    bool reply_overdue = false;
    // Where the reply window of the reply given up on ended, or would have.
    LinkClock::time_point overdue_reply_window_end{};
    bool replied = false;
    LinkClock::time_point last_reply{};
    // A read found the pad gone since it was opened.
    bool device_failed = false;

    // Outside a capture the pad is opened afresh; during one the handle
    // stays, so that no input report queued on it is lost, and is opened
    // afresh only when the pad went away.
    platform::IoStatus OpenForExchange(bool capturing);
    platform::IoResult ReadMessage(uint8_t* destination, int capacity, MessageWait wait,
                                   const platform::WakeSignal& wake);
    // Takes what has arrived before the command is written, what arrives
    // until HID_REPLY_COPY_WINDOW after the last reply and, after a reply
    // that was given up, for as long as that reply may still take
    // (LateReplyDrain). Woken when cancelled.
    // The drain's end before any pen data extends it: the copy window after
    // the last reply, and LATE_REPLY_DRAIN past an overdue reply's window.
    LinkClock::time_point DrainEarliestEnd() const;
    platform::IoStatus DrainBeforeCommand(PenDataSink* pen_data, const platform::WakeSignal& cancel);
    // Reads messages until a reply or the deadline; the messages before the
    // reply go to pen_data.
    platform::IoResult GatherReply(uint8_t* reply, int capacity, PenDataSink* pen_data,
                                   const platform::WakeSignal& cancel);
};

}  // namespace tavro
