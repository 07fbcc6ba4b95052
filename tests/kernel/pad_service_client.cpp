/*
 * Turns calls on numbered pads into single text lines for the pad service and parses the line that
 * comes back. Requests go through Ask, which reports a lost connection or a refusal as a test
 * failure and returns no words. Plugging and unplugging also wait until this system's own HID
 * listing agrees, because the service's answer can come before that. The unique name stored for
 * each pad links its number to that listing.
 */
#include "pad_service_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "hid_listing.h"
#include "pad_service_protocol.h"

namespace pad_service {

namespace {

// Wine's HID bus takes about a second to notice a device come or go in an
// emulated machine.
constexpr auto LISTING_BOUND = std::chrono::seconds(20);
constexpr auto LISTING_POLL = std::chrono::milliseconds(20);

// Gives 0 when the variable is unset or not a number, which the constructor takes as no service.
int ServicePort() {
    const char* port = std::getenv("TAVRO_PAD_SERVICE_PORT");
    return port != nullptr ? std::atoi(port) : 0;
}

std::vector<uint8_t> BytesOf(const std::string& hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(BytesOfHex(hex, bytes)) << "not hexadecimal: " << hex;
    return bytes;
}

}  // namespace

// Relies on socket being declared before connected, so that it is constructed when Connect is
// called on it.
PadServiceClient::PadServiceClient() : connected(ServicePort() > 0 && socket.Connect(ServicePort())) {}

PadServiceClient::~PadServiceClient() {
    for (const auto& [pad, unique_name] : unique_names) {
        if (!Unplugged(pad)) {
            Unplug(pad);
        }
    }
}

std::vector<std::string> PadServiceClient::Ask(const std::string& request) {
    std::string answer;
    if (!connected || !socket.SendLine(request) || !socket.ReceiveLine(answer)) {
        ADD_FAILURE() << "the pad service did not answer " << request;
        return {};
    }
    std::istringstream words(answer);
    std::vector<std::string> values;
    std::string word;
    words >> word;
    if (word != "ok") {
        ADD_FAILURE() << "the pad service refused " << request << ": " << answer;
        return {};
    }
    // An answer "ok 0 name" gives the values "0" and "name"; a bare "ok" gives none.
    while (words >> word) {
        values.push_back(word);
    }
    return values;
}

std::vector<std::string> PadServiceClient::AskAbout(const char* verb, int pad) {
    return Ask(std::string(verb) + " " + std::to_string(pad));
}

int PadServiceClient::Plug(PadIds ids, PenStream stream, const std::string& version_text) {
    // The fixed part is at most 22 characters, as in "plug 1a2b 3c4d repeat "; the version text
    // has no such bound and is appended outside the buffer.
    char request[64];
    std::snprintf(request, sizeof request, "plug %04x %04x %s ", ids.vendor, ids.product,
                  stream == PenStream::Repeat ? "repeat" : "once");
    const std::vector<std::string> values =
        Ask(request + HexOf(std::vector<uint8_t>(version_text.begin(), version_text.end())));
    if (values.size() != 2) {
        return -1;
    }
    const int pad = std::atoi(values[0].c_str());
    // Stored before the wait, so that the destructor also unplugs a pad that was never listed.
    unique_names[pad] = values[1];
    return WaitUntilListed(pad, true) ? pad : -1;
}

bool PadServiceClient::WaitUntilListed(int pad, bool listed) {
    const auto deadline = std::chrono::steady_clock::now() + LISTING_BOUND;
    while (HidDeviceListed(unique_names[pad]) != listed) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the system " << (listed ? "did not list " : "still lists ") << unique_names[pad];
            return false;
        }
        std::this_thread::sleep_for(LISTING_POLL);
    }
    return true;
}

void PadServiceClient::Unplug(int pad) {
    AskAbout("unplug", pad);
    WaitUntilListed(pad, false);
}

void PadServiceClient::UnplugOnNextMessage(int pad) { AskAbout("unplug-on-next-message", pad); }

bool PadServiceClient::Unplugged(int pad) {
    // The wait runs only when the service says the pad has gone; asking about a plugged pad
    // returns without it.
    return AskAbout("unplugged", pad) == std::vector<std::string>{"1"} && WaitUntilListed(pad, false);
}

std::vector<std::vector<uint8_t>> PadServiceClient::ReceivedPayloads(int pad) {
    std::vector<std::vector<uint8_t>> payloads;
    for (const std::string& hex : AskAbout("payloads", pad)) {
        payloads.push_back(BytesOf(hex));
    }
    return payloads;
}

int PadServiceClient::ClearCount(int pad) {
    const std::vector<std::string> values = AskAbout("clears", pad);
    // -1 marks a missing answer, as 0 is a real count.
    return values.size() == 1 ? std::atoi(values[0].c_str()) : -1;
}

bool PadServiceClient::Capturing(int pad) { return AskAbout("capturing", pad) == std::vector<std::string>{"1"}; }

PenSent PadServiceClient::PenReportsSent(int pad) {
    const std::vector<std::string> values = AskAbout("pen-sent", pad);
    if (values.size() != 2) {
        return {{}, false};
    }
    return {BytesOf(values[1]), values[0] == "1"};
}

}  // namespace pad_service
