#pragma once

#include "transport/hid_transport.h"
#include "transport/link.h"

namespace tavro {

// Wait for each input report of a reply.
inline constexpr int HID_REPLY_TIMEOUT_MS = 512;
// Wait for each input report of a pen-data message.
inline constexpr int HID_PEN_TIMEOUT_MS = 64;

// The pad as a USB HID device, found by its vendor and product id.
//
// Unplugged during a capture, the pad's handle fails every read; the capture
// loop goes on, pausing after each failed read, and does not look for the
// pad itself (looking means enumerating devices, which allocates and costs
// far more than a failed read). A pad plugged in again is found by the next
// command, which opens the handle afresh; from then on the loop reads it.
class HidLink final : public Link {
public:
    // Searches for the pad; false when it is not there.
    bool Open(uint32_t vendor_id, uint32_t product_id);

    int Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                 PenBacklog& pen_data) override;
    PenRead ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) override;
    PenFraming Framing() const override { return PenFraming::Messages; }
    void Close() override;

private:
    HidTransport transport;

    int ExchangeOnOpenHandle(const uint8_t* frame, int length, uint8_t* reply, int capacity);
};

}  // namespace tavro
