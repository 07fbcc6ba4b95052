#include "transport/hid_link.h"

#include "protocol/frame.h"

namespace tavro {
namespace {

// Pen messages a command lets pass while it waits for its reply: over a
// second of pen data.
constexpr int MAX_MESSAGES_BEFORE_REPLY = 256;

}  // namespace

bool HidLink::Open(uint32_t vendor_id, uint32_t product_id) { return transport.Open(vendor_id, product_id) != 0; }

int HidLink::Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                      PenBacklog& pen_data) {
    if (kind == ExchangeKind::DuringCapture) {
        return ExchangeBesidePenData(frame, length, reply, capacity, pen_data);
    }
    return transport.Transact(frame, length, reply, capacity, HID_REPLY_TIMEOUT_MS);
}

// During a capture the handle stays open, so that no input report queued on
// it is lost, and messages that are not a frame are pen data.
int HidLink::ExchangeBesidePenData(const uint8_t* frame, int length, uint8_t* reply, int capacity,
                                   PenBacklog& pen_data) {
    if ((!transport.IsOpen() || transport.LinkFailed()) && !Open(transport.VendorId(), transport.ProductId())) {
        return 0;
    }
    if (transport.WriteFrame(frame, length) == 0) {
        return 0;
    }
    for (int message = 0; message < MAX_MESSAGES_BEFORE_REPLY; ++message) {
        const int count = transport.ReadMessage(reply, capacity, HID_REPLY_TIMEOUT_MS, nullptr);
        if (count == 0 || reply[0] == FRAME_START) {
            return count;
        }
        if (count <= PenBacklog::MAX_PIECE) {
            pen_data.Keep(reply, count);
        }
    }
    return 0;
}

PenRead HidLink::ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) {
    const int count = transport.ReadMessage(destination, capacity, HID_PEN_TIMEOUT_MS, &wake);
    return {count, transport.LinkFailed()};
}

void HidLink::Close() { transport.Close(); }

}  // namespace tavro
