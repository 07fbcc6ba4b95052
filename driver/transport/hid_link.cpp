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
    const bool capturing = kind == ExchangeKind::DuringCapture;
    int count = capturing ? ExchangeOnOpenHandle(frame, length, reply, capacity)
                          : transport.Transact(frame, length, reply, capacity, HID_REPLY_TIMEOUT_MS);
    // A message that does not begin like a frame is pen data: kept during a
    // capture, dropped outside one (a pad left streaming by an earlier host).
    for (int skipped = 0; count > 0 && reply[0] != FRAME_START; ++skipped) {
        if (skipped == MAX_MESSAGES_BEFORE_REPLY) {
            return 0;
        }
        if (capturing && count <= PenBacklog::MAX_PIECE) {
            pen_data.Keep(reply, count);
        }
        count = transport.ReadMessage(reply, capacity, HID_REPLY_TIMEOUT_MS, nullptr);
    }
    // A reply whose last report never came is no reply: its first report
    // alone would pass for an accepted one, with its text cut short.
    return transport.MessageBrokeOff() ? 0 : count;
}

// During a capture the handle stays open, so that no input report queued on
// it is lost; it is opened afresh only when the pad went away.
int HidLink::ExchangeOnOpenHandle(const uint8_t* frame, int length, uint8_t* reply, int capacity) {
    if ((!transport.IsOpen() || transport.LinkFailed()) && !Open(transport.VendorId(), transport.ProductId())) {
        return 0;
    }
    if (transport.WriteFrame(frame, length) == 0) {
        return 0;
    }
    return transport.ReadMessage(reply, capacity, HID_REPLY_TIMEOUT_MS, nullptr);
}

PenRead HidLink::ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) {
    const int count = transport.ReadMessage(destination, capacity, HID_PEN_TIMEOUT_MS, &wake);
    return {count, transport.LinkFailed()};
}

void HidLink::Close() { transport.Close(); }

}  // namespace tavro
