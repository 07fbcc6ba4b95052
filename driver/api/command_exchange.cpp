#include "api/command_exchange.h"

#include <cstring>
#include <thread>

#include "api/driver_state.h"
#include "protocol/commands.h"
#include "protocol/frame.h"

namespace tavro {

int ExchangeCommand(const uint8_t* payload, int payload_length, uint8_t* reply) {
    DriverState& state = Driver();
    const LinkHold hold;
    if (!hold.held()) {
        return 0;
    }
    std::memcpy(state.CommandFrame, payload, static_cast<size_t>(payload_length));
    const int frame_length = BuildFrame(state.CommandFrame, payload_length);
    if (state.hid_mode.load() != 0) {
        return TheHidTransport().Transact(state.hid_vendor_id, state.hid_product_id, state.CommandFrame,
                                          frame_length, reply, REPLY_BUFFER_SIZE, HID_REPLY_TIMEOUT_MS);
    }
    SerialTransport& serial = TheSerialTransport();
    serial.Write(state.CommandFrame, frame_length);
    std::this_thread::sleep_for(SERIAL_REPLY_PAUSE);
    return serial.ReadReply(reply, REPLY_BUFFER_SIZE);
}

}  // namespace tavro
