#include "transport/serial_link.h"

#include <thread>

namespace tavro {

bool SerialLink::Open(const char* settings_text, const char* device_path) {
    return transport.Open(settings_text, device_path) != 0;
}

int SerialLink::Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                         PenBacklog& pen_data) {
    // Outside a capture anything still queued is late bytes of an earlier
    // exchange; during one it is pen data, which the reply's read keeps.
    if (kind != ExchangeKind::DuringCapture) {
        transport.Purge();
    }
    transport.Write(frame, length);
    std::this_thread::sleep_for(kind == ExchangeKind::Handshake ? SERIAL_HANDSHAKE_PAUSE : SERIAL_REPLY_PAUSE);
    // The reply's read ends with its frame, so pen data that follows the
    // start's reply stays queued for the capture loop.
    return transport.ReadReply(reply, capacity, kind == ExchangeKind::DuringCapture ? &pen_data : nullptr);
}

PenRead SerialLink::ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) {
    const int count = transport.ReadRaw(destination, capacity, &wake);
    return {count < 0 ? 0 : count, count < 0};
}

void SerialLink::Close() { transport.Close(); }

}  // namespace tavro
