/*
 * Talks to the pad through the driver's exports and compares the time of each call with what the
 * wire should need. CheckPad describes each call as a TimedCall and passes it to one PadExchanges,
 * which times it, writes the facts and remembers when it ended. That end time feeds the next
 * call's estimate, so all calls must go through the same object in the order they are made.
 * Opening or reading the version ends the step on failure. The driver must be loaded and the
 * configuration filled beforehand.
 */
#include "doctor/pad_step.h"

#include <chrono>
#include <functional>

#include "cli/printable_text.h"
#include "cli/result_text.h"
#include "doctor/reason_remedy.h"
#include "doctor/wire_time.h"

namespace tavro_tool {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr size_t MAX_SHOWN_VERSION_BYTES = 256;
const char* const NO_REASON_REMEDY =
    "check that the pad is plugged in and powered, and that the configuration's port and baud rate are the pad's";

// One call of an export, timed, and what it should have taken.
struct TimedCall {
    const char* name;
    int export_id;
    std::function<TavroResultCode()> call;
    // The reply's data bytes, known once the call returned.
    std::function<int()> reply_data_bytes = [] { return 0; };
};

class PadExchanges {
public:
    PadExchanges(const DoctorOptions& doctor_options, const DoctorState& doctor_state, DoctorStep& report)
        : options(doctor_options), state(doctor_state), step(report) {}

    // False when the call failed; the step then says why.
    bool Run(const TimedCall& timed) {
        // Left empty for USB HID, which has no baud rate or command spacing to reckon with.
        const std::optional<tavro::Rs232Settings> serial =
            options.link == "RS232" ? std::optional<tavro::Rs232Settings>(state.config->serial) : std::nullopt;
        const Clock::time_point start = Clock::now();
        const TavroResultCode result = timed.call();
        const Clock::time_point end = Clock::now();
        // Worked out after the call, because the reply's length is only known then, and before
        // previous_end is overwritten, because SpacingLeft needs the end of the call before this
        // one.
        const WireTime wire =
            ExpectedExchangeTime(serial, ReplyFrameBytes(timed.reply_data_bytes()), SpacingLeft(serial, start));
        const microseconds took = std::chrono::duration_cast<microseconds>(end - start);
        previous_end = end;
        if (result != RESULT_SUCCESS) {
            Failed(timed, result);
            return false;
        }
        step.Fact(timed.name, "took " + MillisecondsText(took) + ", the wire " + MillisecondsText(wire.expected) +
                                  " (" + wire.explanation + ")");
        // With 40 ms expected on the wire and 300 ms for the pad to answer, a call is late above
        // 340 ms. It still counts as a success.
        if (took > wire.expected + PAD_ANSWER_TIME) {
            step.Warn(std::string(timed.name) + " took " + MillisecondsText(took) + ", more than " +
                          MillisecondsText(wire.expected + PAD_ANSWER_TIME) +
                          " (the wire and the pad's 300 ms to answer): the reply comes late",
                      "check the cable and the adapter; close other programs that use the port");
        }
        return true;
    }

private:
    const DoctorOptions& options;
    const DoctorState& state;
    DoctorStep& step;
    // Empty until the first call returns; set after failed calls too.
    std::optional<Clock::time_point> previous_end;

    // What is left of the 300 ms between command frames since the last
    // exchange ended (its frame went out a little before).
    microseconds SpacingLeft(const std::optional<tavro::Rs232Settings>& serial, Clock::time_point start) const {
        if (!serial || !previous_end) {
            return microseconds(0);
        }
        const auto since = std::chrono::duration_cast<microseconds>(start - *previous_end);
        // If the last call ended 120 ms before this one started, 180 ms of the 300 are left; after
        // 450 ms the difference is negative and is cut to 0.
        return std::max(microseconds(0), microseconds(SERIAL_COMMAND_SPACING) - since);
    }

    void Failed(const TimedCall& timed, TavroResultCode result) {
        const std::string reason = driver_loader::FailureReason(state.driver->Exports(), timed.export_id);
        step.Fact(timed.name, "gave " + std::to_string(result) + " (" + ResultMeaning(result) + ")");
        if (!reason.empty()) {
            step.Fact("reason", reason);
        }
        // Without a reason from the driver, the result code's meaning stands in for it, and the
        // empty reason matches no row of the remedy table, so NO_REASON_REMEDY is given.
        step.Fail(std::string(timed.name) + " failed: " + (reason.empty() ? ResultMeaning(result) : reason),
                  RemedyForReason(reason, NO_REASON_REMEDY));
    }
};

}  // namespace

DoctorStep CheckPad(const DoctorOptions& options, DoctorState& state) {
    DoctorStep step{"pad"};
    const driver_loader::DriverExports& exports = state.driver->Exports();
    PadExchanges exchanges(options, state, step);
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    // Starts at 0 so that the estimate reads a defined length even if the call fails without
    // writing one.
    int32_t length = 0;
    // The handshake asks for the version too; its text's length is not
    // known yet, so the reply is reckoned without it.
    const TimedCall open{"Pay_Open", TAVRO_EXPORT_PAY_OPEN, [&] { return exports.pay_open("", options.link.c_str()); }};
    if (!exchanges.Run(open)) {
        return step;
    }
    // Set as soon as the open succeeds, so the link is closed at the end even if a later call here
    // fails.
    state.link_open = true;
    const TimedCall version{"Pay_GetVersion", TAVRO_EXPORT_PAY_GET_VERSION,
                            [&] { return exports.pay_get_version(text, &length); }, [&] { return int{length}; }};
    if (!exchanges.Run(version)) {
        return step;
    }
    // The length is passed explicitly, so the text needs no terminating zero.
    step.Fact("version", PrintableText(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)),
                                       MAX_SHOWN_VERSION_BYTES));
    const TimedCall clear{"Tavro_ClearSignature", TAVRO_EXPORT_CLEAR_SIGNATURE,
                          [&] { return exports.clear_signature(); }};
    // The result is not needed: Run has already recorded a failure, and no call follows.
    exchanges.Run(clear);
    return step;
}

}  // namespace tavro_tool
