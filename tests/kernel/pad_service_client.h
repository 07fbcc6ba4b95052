#pragma once

// A test program's side of the pad service: uhid pads in the test machine,
// plugged, unplugged and asked what they received, by a program on either
// operating system. The service's port is in TAVRO_PAD_SERVICE_PORT.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service_socket.h"

namespace pad_service {

struct PadIds {
    uint16_t vendor;
    uint16_t product;
};

enum class PenStream { Once, Repeat };

struct PenSent {
    std::vector<uint8_t> bytes;
    // The whole signature has gone out.
    bool whole;
};

class PadServiceClient {
public:
    // Connects at once; see Connected().
    PadServiceClient();
    // Unplugs the pads still plugged and waits until the system lists them
    // no more, so that none is still found by the next test.
    ~PadServiceClient();
    PadServiceClient(const PadServiceClient&) = delete;
    PadServiceClient& operator=(const PadServiceClient&) = delete;

    bool Connected() const { return connected; }
    // A pad that this program's system lists, there to be found; -1 when
    // none was made. An empty version_text keeps the pad's own.
    int Plug(PadIds ids, PenStream stream = PenStream::Once, const std::string& version_text = "");
    // Removes the pad; returns once the system lists it no more.
    void Unplug(int pad);
    // The pad takes the next command it receives and goes without answering.
    void UnplugOnNextMessage(int pad);
    // Whether the pad has gone; once it has, this returns when the system
    // lists it no more.
    bool Unplugged(int pad);
    std::vector<std::vector<uint8_t>> ReceivedPayloads(int pad);
    int ClearCount(int pad);
    bool Capturing(int pad);
    PenSent PenReportsSent(int pad);

private:
    ServiceSocket socket;
    bool connected = false;
    std::map<int, std::string> unique_names;

    // The answer's words after "ok"; empty, with a test failure, on an error.
    std::vector<std::string> Ask(const std::string& request);
    std::vector<std::string> AskAbout(const char* verb, int pad);
    // Waits until the system lists the pad (or no more); false on time-out.
    bool WaitUntilListed(int pad, bool listed);
};

}  // namespace pad_service
