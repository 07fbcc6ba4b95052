#pragma once

// One driver: a connection to one pad, the link arbiter that hands it from
// thread to thread, and the capture that runs on it. The exports are shims
// over one default instance; a program or a test may build its own from the
// backends and the configuration places it wants.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "config/interface_config.h"
#include "api/link_arbiter.h"
#include "api/reason_slots.h"
#include "api/thread_safety.h"
#include "platform/hid_device.h"
#include "platform/serial_port.h"
#include "protocol/commands.h"
#include "tavro_opos.h"
#include "transport/hid_link.h"
#include "transport/link.h"
#include "transport/link_health.h"
#include "transport/serial_link.h"

namespace tavro {

// What a driver needs of the platform. The configuration places are asked
// for at each open, so that a never-destroyed driver holds no memory of its
// own for them.
struct DriverPlatform {
    platform::HidBackend& hid;
    platform::SerialBackend& serial;
    std::function<ConfigPlaces()> config_places;
};

// The methods return what the exports of the same names return, and may
// throw (an allocation that fails, a backend that throws); the exports turn
// that into their failure result.
class Driver {
public:
    explicit Driver(const DriverPlatform& platform);
    // Closes the connection. No capture may run in it any more.
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    TavroResultCode Open(const char* interface_type);
    TavroResultCode Close();
    TavroResultCode GetVersion(uint8_t* version_text, int32_t* version_length);
    TavroResultCode ClearSignature();
    TavroResultCode ExitCapture();
    // Runs the capture on the calling thread until it ends.
    TavroResultCode StartCapture(CaptureCallback callback, int32_t user_value);
    // Pen data dropped because a capture's callback lagged too far behind,
    // at most UINT32_MAX.
    TavroResultCode GetDroppedPenBytes(uint32_t* dropped_bytes) const;
    // One of the TAVRO_LINK_ states.
    TavroResultCode GetLinkState(int32_t* link_state) const;
    // The reason of each export's last call.
    ReasonSlots& Reasons() { return reasons; }

private:
    ReasonSlots reasons;
    const std::function<ConfigPlaces()> config_places;
    LinkArbiter arbiter;
    HidLink hid_link;
    SerialLink serial_link;
    std::atomic<bool> is_open{false};
    LinkHealth link_health;
    // The open connection's link; nullptr while closed.
    Link* link GUARDED_BY(arbiter) = nullptr;
    uint8_t command_frame[LONGEST_COMMAND_FRAME] GUARDED_BY(arbiter) = {};
    // The serial line's baud rate, for the reasons; 0 on the HID link. Read
    // when a reply is judged, after the turn.
    std::atomic<int32_t> line_baud_rate{0};

    Link* OpenConfiguredLink(const char* interface_type) REQUIRES(arbiter);
    Link* OpenUsbHid(const tinyxml2::XMLDocument& document, const std::string& path) REQUIRES(arbiter);
    Link* OpenRs232(const tinyxml2::XMLDocument& document, const std::string& path) REQUIRES(arbiter);
    bool ProveLink(Link& opened) REQUIRES(arbiter);
    void CloseOpenLink() REQUIRES(arbiter);
    // Frames the payload and exchanges it into reply (REPLY_BUFFER_SIZE
    // bytes); the reply's length, 0 when none came.
    int ExchangeCommand(Link& with, std::span<const uint8_t> payload, uint8_t* reply, ExchangeKind kind)
        REQUIRES(arbiter);
    // False when no connection is open, also when it was closed while this
    // waited for the link.
    bool RunCommand(std::span<const uint8_t> payload, uint8_t* reply, int& count, bool ends_capture);
    TavroResultCode SignatureCommand(std::span<const uint8_t> payload, bool ends_capture);
    TavroResultCode StartOnPad(uint8_t* start_reply, int& count, Link*& capture_link, uint64_t& generation);
};

// The instance behind the exports: the operating system's backends and the
// installed configuration places. Made on first use and never destroyed: a
// capture thread may still run in it while the process exits.
Driver& DefaultDriver();

}  // namespace tavro
