/*
 * tavro_opos.hpp: the Tavro_OPOS driver from C++17 and later, header-only,
 * over the exports of tavro_opos.h (link the driver library as for C).
 *
 *     tavro::Pad pad(tavro::Link::Rs232);
 *     std::string version = pad.Version();
 *     tavro::Capture capture(pad, [](tavro::PenPoints points) { ... });
 *     ...
 *     capture.Exit();   // or let the Capture go: its destructor ends and joins
 *
 * Errors are exceptions: std::system_error whose code() belongs to
 * tavro::ResultCategory() and holds the driver's result code (the driver's
 * failure result 0 is tavro::Error::Failure, since an error_code of value 0
 * means success); a failed export throws tavro::PadError, a system_error
 * that also carries the driver's reason for the failure (Reason(),
 * ReasonCode()), read right after the call. A second Pad in the process while one is open throws
 * std::system_error with std::errc::device_or_resource_busy: the driver
 * holds one connection a process. Destructors never throw.
 *
 * A Capture runs Tavro_StartCapture on a thread it owns and joins. Its
 * handlers run on that thread, in the order the pad sent the data: keep
 * them short and hand work to your own threads (a UI's own thread above
 * all). A handler may call Capture::Exit(), not destroy its Capture. A
 * handler that throws ends the capture, and Join() rethrows it.
 */
#ifndef TAVRO_OPOS_HPP
#define TAVRO_OPOS_HPP

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavro_opos.h"

namespace tavro {

enum class Link { UsbHid, Rs232 };

// The open link's health: no connection is open; its last read or exchange
// worked; it failed (the pad was unplugged or its port went away).
enum class LinkState { Closed = TAVRO_LINK_CLOSED, Up = TAVRO_LINK_UP, Failed = TAVRO_LINK_FAILED };

// The driver's result codes as error values, RESULT_FAILURE moved off 0.
enum class Error : int {
    PadRefusedE1 = RESULT_PAD_E1,
    PadRefusedEC = RESULT_PAD_EC,
    PadRefused6AEE = RESULT_PAD_6A_EE,
    PadRefusedC1ED = RESULT_PAD_C1_ED,
    PadRefused81 = RESULT_PAD_81,
    PadRefusedE8 = RESULT_PAD_E8,
    PadRefused18 = RESULT_PAD_18,
    PadRefused19 = RESULT_PAD_19,
    PadRefused03 = RESULT_PAD_03,
    PadRefused04 = RESULT_PAD_04,
    PadRefused05 = RESULT_PAD_05,
    PadRefused0D = RESULT_PAD_0D,
    NotOpen = RESULT_NOT_OPEN,
    CaptureActive = RESULT_CAPTURE_ACTIVE,
    Failure = 256,
};

namespace detail {

inline const char* RefusalByte(int code) {
    static const char* const bytes[] = {"E1", "EC", "6A EE", "C1 ED", "81", "E8", "18", "19", "03", "04", "05", "0D"};
    return bytes[code - RESULT_PAD_E1];
}

class ResultCategoryType final : public std::error_category {
public:
    const char* name() const noexcept override { return "tavro"; }
    std::string message(int code) const override {
        if (code >= RESULT_PAD_E1 && code <= RESULT_PAD_0D) {
            return std::string("the pad refused the command (refusal ") + RefusalByte(code) + ")";
        }
        switch (code) {
            case static_cast<int>(Error::Failure):
                return "failed: the link could not be opened or the pad gave no usable answer";
            case RESULT_NOT_OPEN:
                return "no connection to the pad is open";
            case RESULT_CAPTURE_ACTIVE:
                return "a capture is running";
            default:
                return "unknown result code " + std::to_string(code);
        }
    }
};

}  // namespace detail

inline const std::error_category& ResultCategory() {
    static const detail::ResultCategoryType category;
    return category;
}

inline std::error_code make_error_code(Error error) { return {static_cast<int>(error), ResultCategory()}; }

// The error of a result code other than RESULT_SUCCESS.
inline std::error_code ErrorOf(TavroResultCode result) {
    return result == RESULT_FAILURE ? make_error_code(Error::Failure) : std::error_code(result, ResultCategory());
}

// The driver's reason for the last failure of the export export_id names
// (TAVRO_EXPORT_PAY_OPEN, ...), "<code>: <sentence>"; "" when its last call
// did not fail.
inline std::string FailureReason(int32_t export_id) {
    char reason[TAVRO_REASON_BUFFER_SIZE] = {};
    int32_t length = 0;
    if (Tavro_GetFailureReason(export_id, reason, TAVRO_REASON_BUFFER_SIZE, &length) != RESULT_SUCCESS) {
        return {};
    }
    return reason;
}

// A failed export: code() is its result, what() names the export, its
// result's meaning and the driver's reason.
class PadError : public std::system_error {
public:
    PadError(std::error_code code, const std::string& export_name, std::string driver_reason)
        : std::system_error(code, export_name),
          reason(std::move(driver_reason)),
          text(reason.empty() ? std::system_error::what() : std::string(std::system_error::what()) + "; " + reason) {}
    const char* what() const noexcept override { return text.c_str(); }
    // The driver's reason, "<code>: <sentence>"; "" when it gave none.
    const std::string& Reason() const noexcept { return reason; }
    // The reason's code, one of the driver's stable words ("config_missing",
    // "port_busy", ...); "" without a reason.
    std::string ReasonCode() const { return reason.substr(0, reason.find(':')); }

private:
    std::string reason;
    std::string text;
};

// Throws PadError naming the export, with the driver's reason for export_id
// (0: none read), unless result is RESULT_SUCCESS.
inline void Check(TavroResultCode result, const char* export_name, int32_t export_id = 0) {
    if (result != RESULT_SUCCESS) {
        throw PadError(ErrorOf(result), export_name, export_id == 0 ? std::string() : FailureReason(export_id));
    }
}

}  // namespace tavro

template <>
struct std::is_error_code_enum<tavro::Error> : std::true_type {};

namespace tavro {

using Clock = std::chrono::steady_clock;

// One pen report: a position with the pen down, or the pen lifted (x and y
// are -1 then). x and y run from 0 to 1023, the pad's own units. received is
// when the driver handed the report's block over.
struct PenPoint {
    int x;
    int y;
    bool pen_down;
    Clock::time_point received;
};

// An event the pad reported during a capture: its event byte.
struct PadEvent {
    uint8_t code;
    Clock::time_point received;
};

// The points of one block, contiguous, valid during the handler's call.
class PenPoints {
public:
    PenPoints(const PenPoint* first_point, std::size_t point_count) : first(first_point), count(point_count) {}
    const PenPoint* begin() const { return first; }
    const PenPoint* end() const { return first + count; }
    const PenPoint* data() const { return first; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const PenPoint& operator[](std::size_t index) const { return first[index]; }

private:
    const PenPoint* first;
    std::size_t count;
};

namespace detail {

constexpr int REPORT_LENGTH = 5;
constexpr uint8_t PEN_POINT = 0x90;
constexpr uint8_t PAD_EVENT = 0x7A;

// A pen point (byte 0 0x90) or the pen lifted (0x80, bytes 1 to 4 hold anything).
inline PenPoint DecodeReport(const uint8_t* report, Clock::time_point received) {
    if (report[0] != PEN_POINT) {
        return {-1, -1, false, received};
    }
    const int x = (report[2] & 0x7F) | ((report[1] & 0x38) << 4);
    const int y = (report[3] & 0x7F) | ((report[1] & 0x07) << 7);
    return {x, y, true, received};
}

inline bool IsPadEvent(const uint8_t* data, int32_t count) { return count == 2 && data[0] == PAD_EVENT; }

// Appends the whole reports of a block to points.
inline void DecodeReports(const uint8_t* data, int32_t count, Clock::time_point received,
                          std::vector<PenPoint>& points) {
    for (int32_t offset = 0; offset + REPORT_LENGTH <= count; offset += REPORT_LENGTH) {
        points.push_back(DecodeReport(data + offset, received));
    }
}

// The pad open in this process, if any: the driver holds one connection.
inline std::atomic<bool> pad_open{false};

class CaptureState;

// The running captures by the user value handed to the driver, which holds
// 32 bits only, not a pointer.
class CaptureRegistry {
public:
    static CaptureRegistry& Instance() {
        static CaptureRegistry registry;
        return registry;
    }
    int32_t Add(CaptureState* state) {
        const std::lock_guard<std::mutex> lock(mutex);
        states[++last_id] = state;
        return last_id;
    }
    void Remove(int32_t id) {
        const std::lock_guard<std::mutex> lock(mutex);
        states.erase(id);
    }
    CaptureState* Find(int32_t id) {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = states.find(id);
        return found == states.end() ? nullptr : found->second;
    }

private:
    std::mutex mutex;
    std::map<int32_t, CaptureState*> states;
    int32_t last_id = 0;
};

}  // namespace detail

using PointsHandler = std::function<void(PenPoints)>;
using EventHandler = std::function<void(const PadEvent&)>;

namespace detail {

// What the driver's callback reaches: the handlers and the block's points.
class CaptureState {
public:
    CaptureState(PointsHandler points_handler, EventHandler event_handler)
        : on_points(std::move(points_handler)), on_event(std::move(event_handler)) {
        points.reserve(TAVRO_MAX_CAPTURE_CHUNK / REPORT_LENGTH);
    }

    void RequestEnd() { end_requested.store(true); }
    bool EndRequested() const { return end_requested.load(); }
    std::exception_ptr HandlerError() const { return handler_error; }

    static void TAVRO_CALL Receive(const uint8_t* data, int32_t count, int32_t user_value) noexcept {
        CaptureState* state = CaptureRegistry::Instance().Find(user_value);
        if (state != nullptr && !state->handler_error) {
            state->Deliver(data, count, Clock::now());
        }
    }

private:
    PointsHandler on_points;
    EventHandler on_event;
    std::vector<PenPoint> points;
    std::atomic<bool> end_requested{false};
    std::exception_ptr handler_error;

    void Deliver(const uint8_t* data, int32_t count, Clock::time_point received) noexcept {
        try {
            if (IsPadEvent(data, count)) {
                if (on_event) {
                    on_event(PadEvent{data[1], received});
                }
                return;
            }
            points.clear();
            DecodeReports(data, count, received, points);
            on_points(PenPoints(points.data(), points.size()));
        } catch (...) {
            handler_error = std::current_exception();
            RequestEnd();
            Tavro_ExitCapture();
        }
    }
};

}  // namespace detail

// A connection to the pad, open from construction to destruction (or
// Close()). Any thread may call any method; closing ends a running capture.
class Pad {
public:
    explicit Pad(Link link) {
        if (detail::pad_open.exchange(true)) {
            throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                    "this process has the pad open already");
        }
        const TavroResultCode result = Pay_Open("", link == Link::UsbHid ? "USBHID" : "RS232");
        if (result != RESULT_SUCCESS) {
            detail::pad_open.store(false);
            Check(result, "Pay_Open", TAVRO_EXPORT_PAY_OPEN);
        }
    }
    ~Pad() { Close(); }
    Pad(const Pad&) = delete;
    Pad& operator=(const Pad&) = delete;

    // Ends a running capture and closes; does nothing once closed. The
    // Capture's destructor (or Join) then joins its thread.
    void Close() noexcept {
        if (open.exchange(false)) {
            MarkCaptureEnding(nullptr);
            Pay_Close();
            detail::pad_open.store(false);
        }
    }
    bool IsOpen() const { return open.load(); }

    std::string Version() const {
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
        int32_t length = 0;
        Check(Pay_GetVersion(text, &length), "Pay_GetVersion", TAVRO_EXPORT_PAY_GET_VERSION);
        return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    }
    // Clears the signature shown on the pad, also during a capture.
    void Clear() const { Check(Tavro_ClearSignature(), "Tavro_ClearSignature", TAVRO_EXPORT_CLEAR_SIGNATURE); }
    // Bytes of pen data dropped since the driver was loaded because handlers
    // fell more than about two seconds behind.
    uint32_t DroppedBytes() const {
        uint32_t dropped = 0;
        Check(Tavro_GetDroppedPenBytes(&dropped), "Tavro_GetDroppedPenBytes", TAVRO_EXPORT_GET_DROPPED_PEN_BYTES);
        return dropped;
    }

    // Cheap, also during a capture, which goes on reading when the pad is
    // gone, as it may come back: poll this to end it.
    LinkState State() const {
        int32_t state = TAVRO_LINK_CLOSED;
        Check(Tavro_GetLinkState(&state), "Tavro_GetLinkState", TAVRO_EXPORT_GET_LINK_STATE);
        return static_cast<LinkState>(state);
    }

private:
    friend class Capture;

    std::atomic<bool> open{true};
    std::mutex capture_mutex;
    detail::CaptureState* capture = nullptr;

    // The capture that runs becomes next (nullptr: none); the one before is
    // ending, as the driver ends it when the next starts or the pad closes.
    void MarkCaptureEnding(detail::CaptureState* next) {
        const std::lock_guard<std::mutex> lock(capture_mutex);
        if (capture != nullptr) {
            capture->RequestEnd();
        }
        capture = next;
    }
    void Forget(detail::CaptureState* ended) {
        const std::lock_guard<std::mutex> lock(capture_mutex);
        if (capture == ended) {
            capture = nullptr;
        }
    }
};

// A capture on a thread of its own, from construction until Exit(), the
// pad's close or a handler that throws; the destructor ends it and joins
// the thread. on_points gets each block's points, on_event each pad event.
// A Capture does not outlive its Pad; a new one ends the one before.
class Capture {
public:
    Capture(Pad& open_pad, PointsHandler on_points, EventHandler on_event = {})
        : pad(open_pad),
          state(std::move(on_points), std::move(on_event)),
          id(detail::CaptureRegistry::Instance().Add(&state)) {
        pad.MarkCaptureEnding(&state);
        thread = std::thread([this] {
            result = Tavro_StartCapture(&detail::CaptureState::Receive, id);
            if (result != RESULT_SUCCESS) {
                start_reason = FailureReason(TAVRO_EXPORT_START_CAPTURE);
            }
            finished.store(true);
        });
    }
    ~Capture() {
        if (Running() && !state.EndRequested()) {
            state.RequestEnd();
            Tavro_ExitCapture();
        }
        Wait();
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Tells the pad to stop and ends the capture, from any thread or a
    // handler; does nothing once it ended or its end was asked for. It ends
    // whatever the pad answers; a refused exit throws.
    void Exit() {
        if (Running() && !state.EndRequested()) {
            state.RequestEnd();
            Check(Tavro_ExitCapture(), "Tavro_ExitCapture", TAVRO_EXPORT_EXIT_CAPTURE);
        }
    }
    // Whether Tavro_StartCapture has not returned yet.
    bool Running() const { return !finished.load(); }

    // Waits for the end; rethrows what a handler threw, or throws the
    // result of a capture that ended without being asked (the pad refused
    // the start, no connection was open). From one thread, not a handler.
    void Join() {
        Wait();
        if (state.HandlerError()) {
            std::rethrow_exception(state.HandlerError());
        }
        if (!state.EndRequested() && result != RESULT_SUCCESS) {
            throw PadError(ErrorOf(result), "Tavro_StartCapture", start_reason);
        }
    }

private:
    Pad& pad;
    detail::CaptureState state;
    const int32_t id;
    TavroResultCode result = RESULT_FAILURE;
    // The driver's reason when the start did not return RESULT_SUCCESS.
    std::string start_reason;
    std::atomic<bool> finished{false};
    std::thread thread;

    void Wait() {
        if (thread.joinable()) {
            thread.join();
            detail::CaptureRegistry::Instance().Remove(id);
            pad.Forget(&state);
        }
    }
};

}  // namespace tavro

#endif
