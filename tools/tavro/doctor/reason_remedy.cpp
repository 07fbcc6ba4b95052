/*
 * Turns the driver's reason for a failure into advice for the user. A reason is taken to be a
 * code, then a colon and a space, then a sentence; ReasonCode cuts out the code and
 * RemedyForReason looks it up in a fixed table. The caller's fallback covers what the table does
 * not know.
 */
#include "doctor/reason_remedy.h"

namespace tavro_tool {
namespace {

struct ReasonRemedy {
    const char* code;
    const char* remedy;
};

// The codes are compared whole and with case, so a row must spell its code exactly as the driver
// does.
constexpr ReasonRemedy REMEDIES[] = {
    {"config_missing", "write the configuration with tavro config --serial PATH --baud N, or --hid VID:PID"},
    {"config_unreadable", "let the driver's user read the file (chmod 644), or write it anew with tavro config"},
    {"config_malformed", "fix the XML at the line named, or write the file anew with tavro config"},
    {"config_encoding", "save the file as UTF-8, or write it anew with tavro config"},
    {"config_no_interface", "write the file anew with tavro config"},
    {"config_no_setting", "write the file anew with tavro config for this link"},
    {"bad_argument", "use --link RS232 or --link USBHID"},
    {"port_missing", "plug the adapter in, or name the right port: tavro devices lists them"},
    {"port_busy", "close the program that holds the port, or stop its service"},
    {"permission_denied", "join the group the sentence names (then log in again), or install the udev rule"},
    {"hid_not_found", "plug the pad in; check its ids with lsusb and write them with tavro config --hid VID:PID"},
    {"no_answer", "check that the pad is plugged in and powered, the cable, and that the port is the pad's"},
    {"not_a_frame", "set BaudRate, ByteSize, Parity and StopBits to the pad's: the pad answers at other settings"},
    {"pad_refused", "unplug the pad and plug it in again, then run tavro doctor again"},
    {"link_lost", "plug the pad in again (and check the cable), then run tavro doctor again"},
    {"not_open", "run tavro doctor again: no other program should close the pad meanwhile"},
    {"capture_active", "end the other program's capture, then run tavro doctor again"},
    {"cancelled", "run tavro doctor again while no other program uses the pad"},
    {"system_error", "see the system's error named; plug the pad in again, or restart the machine"},
};

}  // namespace

// Cuts at the first ": ", so "port_busy: held by: x" gives "port_busy". Text without that
// separator gives "".
std::string ReasonCode(const std::string& reason) {
    const size_t colon = reason.find(": ");
    return colon == std::string::npos ? std::string() : reason.substr(0, colon);
}

std::string RemedyForReason(const std::string& reason, const std::string& fallback) {
    const std::string code = ReasonCode(reason);
    for (const ReasonRemedy& row : REMEDIES) {
        if (code == row.code) {
            return row.remedy;
        }
    }
    // Reached for an empty reason, one without a code, or a code that has no row.
    return fallback;
}

}  // namespace tavro_tool
