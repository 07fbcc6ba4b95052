#pragma once

#include <chrono>

#include "transport/link.h"
#include "transport/serial_transport.h"

namespace tavro {

// The pad's time to answer a command on the serial link, between the write
// and the reply's read.
inline constexpr std::chrono::milliseconds SERIAL_REPLY_PAUSE{300};
// The same in the open's handshake.
inline constexpr std::chrono::milliseconds SERIAL_HANDSHAKE_PAUSE{100};

// The pad on a serial port.
class SerialLink final : public Link {
public:
    // Opens the port from a settings text ("\\.\COM3/baud=9600/...");
    // device_path, when given, is opened in place of the named port.
    bool Open(const char* settings_text, const char* device_path);

    int Exchange(const uint8_t* frame, int length, uint8_t* reply, int capacity, ExchangeKind kind,
                 PenBacklog& pen_data) override;
    PenRead ReadPenData(uint8_t* destination, int capacity, const platform::WakeSignal& wake) override;
    PenFraming Framing() const override { return PenFraming::Stream; }
    void Close() override;

private:
    SerialTransport transport;
};

}  // namespace tavro
