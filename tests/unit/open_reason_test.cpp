// The reasons of a link that did not open, from what the platform said:
// each kind of open failure its code, and the HID search's findings.

#include "reason/open_reason.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "reason/failure_note.h"

namespace {

using platform::OpenFailure;
using platform::OpenFault;

// Checks the sentence left behind by a link that did not open. Each case makes one note through
// ReasonOf, which keeps a CallReason alive on the stack while the note is made and then asks it
// for the text that goes with RESULT_FAILURE. The note functions are not handed that object, so it
// has to be there before the note is made. Both tests compare whole strings, so a change of
// wording or punctuation fails them as surely as a wrong code.
std::string ReasonOf(const std::function<void()>& note) {
    tavro::CallReason call;
    note();
    return call.For(RESULT_FAILURE).text;
}

TEST(OpenReason, EachOpenFaultHasItsCode) {
    const struct {
        OpenFault fault;
        const char* expected;
    } cases[] = {
        {OpenFault::Missing, "port_missing: the serial port COM7 did not open: facts"},
        {OpenFault::Busy, "port_busy: the serial port COM7 did not open: facts"},
        {OpenFault::PermissionDenied, "permission_denied: the serial port COM7 did not open: facts"},
        {OpenFault::Other, "system_error: the serial port COM7 did not open: facts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonOf([&] { tavro::NotePortOpenFailure("COM7", OpenFailure{c.fault, "facts"}); }), c.expected);
    }
    // No fault is chosen and no facts are given here, so a fixed phrase must stand where the facts
    // would, under system_error.
    EXPECT_EQ(ReasonOf([] { tavro::NotePortOpenFailure("COM7", OpenFailure{}); }),
              "system_error: the serial port COM7 did not open: the system gave no cause")
        << "a backend that knows no more";
}

TEST(OpenReason, HidSearchFindings) {
    // The kind of fault decides the code: a refused node gives permission_denied, while one that
    // failed otherwise leaves hid_not_found and adds its count and facts in brackets.
    const OpenFailure refused{OpenFault::PermissionDenied, "access to /dev/hidraw2 is refused"};
    const OpenFailure other{OpenFault::Other, "/dev/hidraw5 cannot be opened"};
    const struct {
        const char* name;
        // Filled in order with the ids present, the first failure and the number of nodes that
        // failed. With refused and 2, the sentence gives the count and leaves out 046D:C52B,
        // though it was present.
        tavro::HidSearch search;
        const char* expected;
    } cases[] = {
        {"nothing there",
         {},
         "hid_not_found: no HID device with VID 1A2B PID 3C4D is present, nor any other HID device"},
        {"other ids",
         {{"046D:C52B", "1A2B:0001"}, {}, 0},
         "hid_not_found: no HID device with VID 1A2B PID 3C4D is present; present: 046D:C52B, 1A2B:0001"},
        {"a node refused to this user",
         {{"046D:C52B"}, refused, 2},
         "permission_denied: no HID device with VID 1A2B PID 3C4D could be opened; 2 could not be opened, the first: "
         "access to /dev/hidraw2 is refused"},
        {"a node that failed otherwise",
         {{}, other, 1},
         "hid_not_found: no HID device with VID 1A2B PID 3C4D is present, nor any other HID device; 1 could not be "
         "opened (/dev/hidraw5 cannot be opened)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonOf([&] { tavro::NoteHidNotFound(0x1A2B, 0x3C4D, c.search); }), c.expected) << c.name;
    }
}

}  // namespace
