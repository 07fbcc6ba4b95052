// tavro_soak: many open/close cycles, captures and commands during captures
// on both links against simulated pads, and processes racing for the claim;
// prints what the process holds at the start and the end, the commands that
// failed and the pen reports lost. Not a test: scripts/soak runs it.
// Exits 0 when every goal is met.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "claim_race.h"
#include "config_file.h"
#include "hosted_driver.h"
#include "link_soak.h"
#include "own_driver.h"
#include "process_usage.h"
#include "pty_server.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

constexpr uint16_t PAD_VENDOR_ID = 0x1A2B;
constexpr uint16_t PAD_PRODUCT_ID = 0x3C4D;
constexpr int SERIAL_BAUD_RATE = 115200;
// The pad's own rate on both links.
constexpr int HID_REPORTS_PER_SECOND = 200;
constexpr int SERIAL_REPORTS_PER_SECOND = 200;
constexpr long RESIDENT_GROWTH_GOAL_KIB = 1024;
constexpr int CLAIM_PROCESSES = 10;

struct RunCounts {
    soak::LinkCounts hid;
    // Serial command frames go at least 300 ms apart and each open waits for
    // the handshake's reply, so the serial counts are scaled down to about a
    // minute and a half.
    soak::LinkCounts serial;
    int claim_rounds_each;
};

constexpr RunCounts FULL_RUN = {{10'000, 1'000, 10'000, 10}, {100, 30, 100, 2}, 20};
constexpr RunCounts SHORT_RUN = {{200, 20, 200, 2}, {5, 2, 6, 1}, 3};

// Short strokes with the pen down from the first report, again and again,
// so that each capture streams at once.
padsim::PadConfig StreamingPad(int reports_per_second) {
    padsim::PadConfig config;
    config.reports_per_second = reports_per_second;
    config.repeat_signature = true;
    for (uint16_t i = 0; i < 40; ++i) {
        const bool pen_down = i % 5 != 4;
        config.signature.push_back({pen_down, static_cast<uint16_t>(100 + i * 10), static_cast<uint16_t>(200 + i)});
    }
    return config;
}

const std::string HID_CONFIG = R"(<?xml version="1.0"?><Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)";

std::string SerialConfig(const std::string& serial_device) {
    return R"(<?xml version="1.0"?><Interface><RS232 PortNumber="1" BaudRate=")" + std::to_string(SERIAL_BAUD_RATE) +
           R"(" ByteSize="8" StopBits="1" Parity="None" Device=")" + serial_device + R"("/></Interface>)";
}

void PrintUsage(const char* when, const soak::ProcessUsage& usage) {
    std::printf("%-6s %d descriptors, %d threads, %ld KiB resident\n", when, usage.descriptors, usage.threads,
                usage.resident_kib);
}

void PrintLink(const char* name, const soak::LinkCounts& counts, const soak::LinkResult& result) {
    std::printf("%s: %d open/close cycles, %d failed\n", name, counts.open_close_cycles, result.failed_opens);
    std::printf("%s: %d captures started and ended, then %d commands from 2 threads during %d more captures\n", name,
                counts.captures, counts.commands, counts.command_captures);
    std::printf("%s:   captures that failed: %d; commands that did not return 1: %d\n", name, result.failed_captures,
                result.failed_commands);
    std::printf("%s:   pen reports sent %" PRId64 ", received %" PRId64 ", lost %" PRId64 " (%" PRId64
                " of them outside command windows)\n",
                name, result.reports_sent, result.reports_received, result.reports_sent - result.reports_received,
                result.lost_outside_commands);
}

bool LinkMetGoals(const soak::LinkResult& result) {
    return result.failed_opens == 0 && result.failed_captures == 0 && result.failed_commands == 0 &&
           result.reports_sent == result.reports_received;
}

// The driver compiled into this program, as its exports: the system's
// backends, the configuration file next to the program.
const driver_loader::DriverExports COMPILED_IN_DRIVER = {Pay_Open,
                                                         Pay_Close,
                                                         Pay_GetVersion,
                                                         Tavro_StartCapture,
                                                         Tavro_ExitCapture,
                                                         Tavro_ClearSignature,
                                                         Tavro_GetDroppedPenBytes,
                                                         Tavro_GetLinkState,
                                                         Tavro_GetFailureReason};

// Each link's soak has a simulator of its own, gone before the usage is
// measured again: the simulators keep every payload they received, which is
// their memory, not the driver's. The HID one is served to a driver built
// over it, gone with it.
soak::LinkResult SoakHid(const soak::LinkCounts& counts) {
    padsim::SimulatedHidBackend hid;
    const int device = hid.AddDevice(PAD_VENDOR_ID, PAD_PRODUCT_ID, StreamingPad(HID_REPORTS_PER_SECOND));
    const std::string config_directory = testing_support::ProgramDirectory();
    testing_support::WriteConfigFile(config_directory, HID_CONFIG);
    const testing_support::HostedDriver driver(testing_support::OwnPlatform(hid, config_directory));
    return soak::SoakLink(driver.Exports(), "USBHID", hid.Model(device), counts);
}

soak::LinkResult SoakSerial(const soak::LinkCounts& counts) {
    padsim::PtyPadServer pad(StreamingPad(SERIAL_REPORTS_PER_SECOND));
    if (!pad.Start()) {
        std::fprintf(stderr, "tavro_soak: no pseudo-terminal for the serial pad\n");
        soak::LinkResult failed;
        failed.failed_opens = 1;
        return failed;
    }
    testing_support::WriteConfigFile(testing_support::ProgramDirectory(), SerialConfig(pad.SlavePath()));
    const soak::LinkResult result = soak::SoakLink(COMPILED_IN_DRIVER, "RS232", pad.Model(), counts);
    pad.Stop();
    return result;
}

// One open, capture, command and close on each link, so that what the
// driver sets up once is not counted as growth.
void WarmUp() {
    const soak::LinkCounts once = {1, 1, 2, 1};
    SoakHid(once);
    SoakSerial(once);
}

}  // namespace

int main(int argc, char** argv) {
    const bool short_run = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    if (argc > 2 || (argc == 2 && !short_run)) {
        std::fprintf(stderr, "usage: tavro_soak [--short]\n");
        return 2;
    }
    const RunCounts& counts = short_run ? SHORT_RUN : FULL_RUN;

    WarmUp();
    const soak::ProcessUsage start = soak::MeasureProcessUsage();
    std::printf("tavro_soak: %s run\n", short_run ? "short" : "full");
    PrintUsage("start:", start);

    const soak::ClaimRaceResult claims = soak::RaceForClaim(CLAIM_PROCESSES, counts.claim_rounds_each);
    std::printf("claim: %d processes, %d rounds each: taken %d, failed %d, overlapping %d\n", CLAIM_PROCESSES,
                counts.claim_rounds_each, claims.taken, claims.failed, claims.overlapping);
    std::fflush(stdout);

    const soak::LinkResult hid_result = SoakHid(counts.hid);
    PrintLink("USBHID", counts.hid, hid_result);
    std::fflush(stdout);
    const soak::LinkResult serial_result = SoakSerial(counts.serial);
    PrintLink("RS232", counts.serial, serial_result);

    const soak::ProcessUsage end = soak::MeasureProcessUsage();
    PrintUsage("end:", end);
    const long growth = end.resident_kib - start.resident_kib;
    std::printf("resident growth %ld KiB (goal within %ld)\n", growth, RESIDENT_GROWTH_GOAL_KIB);

    const bool met = LinkMetGoals(hid_result) && LinkMetGoals(serial_result) &&
                     claims.taken == CLAIM_PROCESSES * counts.claim_rounds_each && claims.failed == 0 &&
                     claims.overlapping == 0 && end.descriptors == start.descriptors && end.threads == start.threads &&
                     growth <= RESIDENT_GROWTH_GOAL_KIB;
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
