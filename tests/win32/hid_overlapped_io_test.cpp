// The Windows HID backend's reads and writes, on the overlapped end of a
// named pipe in place of a HID device: the same ReadFile and WriteFile on
// the backend's event, the same waits, cancellations and results. Wine has
// no HID device to run them on.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "platform/system_backends.h"
#include "platform/wake_signal.h"

namespace {

using platform::HidHandle;
using platform::IoResult;
using platform::IoStatus;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int REPORT_LENGTH = 65;
constexpr DWORD PIPE_BUFFER = 4 * REPORT_LENGTH;
// Generous bound on a wait that should end at once.
constexpr milliseconds PROMPT{1000};

using Report = std::array<uint8_t, REPORT_LENGTH>;

Report NumberedReport(uint8_t first) {
    Report report{};
    for (size_t i = 0; i < report.size(); ++i) {
        report[i] = static_cast<uint8_t>(first + i);
    }
    return report;
}

// A message pipe: the device end is opened for overlapped I/O as the
// backend opens HID devices, the pad end is plain.
class HidOverlappedIo : public testing::Test {
protected:
    HANDLE pad_end = INVALID_HANDLE_VALUE;
    HANDLE device_end = INVALID_HANDLE_VALUE;
    platform::HidBackend& backend = platform::SystemHidBackend();

    void SetUp() override {
        const std::string name = "\\\\.\\pipe\\tavro-hid-test-" + std::to_string(GetCurrentProcessId());
        pad_end = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                   PIPE_BUFFER, PIPE_BUFFER, 0, nullptr);
        ASSERT_NE(pad_end, INVALID_HANDLE_VALUE);
        device_end = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(device_end, INVALID_HANDLE_VALUE);
    }

    void TearDown() override {
        CloseHandle(device_end);
        CloseHandle(pad_end);
    }

    HidHandle Device() const { return reinterpret_cast<HidHandle>(device_end); }

    void PadSends(const Report& report) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pad_end, report.data(), REPORT_LENGTH, &written, nullptr));
    }

    IoResult Read(Report& report, int timeout_ms, const platform::WakeSignal* wake) {
        return backend.ReadReport(Device(), report.data(), REPORT_LENGTH, timeout_ms, wake);
    }
};

TEST_F(HidOverlappedIo, ReadDeliversAReportThatArrivesDuringTheWait) {
    std::thread pad([this] {
        Sleep(50);
        PadSends(NumberedReport(1));
    });
    Report report{};
    const IoResult result = Read(report, 5000, nullptr);
    pad.join();
    EXPECT_EQ(result.status, IoStatus::Completed);
    EXPECT_EQ(result.count, REPORT_LENGTH);
    EXPECT_EQ(report, NumberedReport(1));
}

// What ends a read early (its time-out, a wake signal set before or during
// the wait) cancels it, and the cancelled read takes nothing: the report
// sent afterwards goes whole to the next read.
struct EarlyEnd {
    const char* name;
    int timeout_ms;
    bool wake_before;
    bool wake_during;
    IoStatus status;
};

class HidReadEndsEarly : public HidOverlappedIo, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(HidReadEndsEarly, CancelsTheReadAndLosesNothing) {
    const EarlyEnd& end = GetParam();
    platform::WakeSignal wake;
    if (end.wake_before) {
        wake.Set();
    }
    std::thread waker([&] {
        if (end.wake_during) {
            Sleep(50);
            wake.Set();
        }
    });
    Report report{};
    const Clock::time_point start = Clock::now();
    const IoResult result = Read(report, end.timeout_ms, &wake);
    const auto took = Clock::now() - start;
    waker.join();
    EXPECT_EQ(result.status, end.status);
    EXPECT_EQ(result.count, 0);
    EXPECT_LT(took, milliseconds(end.timeout_ms) + PROMPT);
    EXPECT_EQ(report, Report{}) << "the cancelled read wrote into the buffer";

    wake.Clear();
    PadSends(NumberedReport(7));
    const IoResult next = Read(report, 5000, &wake);
    EXPECT_EQ(next.status, IoStatus::Completed);
    EXPECT_EQ(report, NumberedReport(7));
}

INSTANTIATE_TEST_SUITE_P(Ends, HidReadEndsEarly,
                         testing::Values(EarlyEnd{"time_out", 100, false, false, IoStatus::TimedOut},
                                         EarlyEnd{"wake_before", 60000, true, false, IoStatus::Woken},
                                         EarlyEnd{"wake_during", 60000, false, true, IoStatus::Woken}),
                         [](const testing::TestParamInfo<EarlyEnd>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(HidOverlappedIo, WriteSendsTheWholeReport) {
    const Report sent = NumberedReport(3);
    ASSERT_EQ(backend.WriteReport(Device(), sent.data(), REPORT_LENGTH, 100), platform::IoStatus::Completed);
    Report received{};
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(pad_end, received.data(), REPORT_LENGTH, &count, nullptr));
    EXPECT_EQ(count, static_cast<DWORD>(REPORT_LENGTH));
    EXPECT_EQ(received, sent);
}

TEST_F(HidOverlappedIo, ReadOnAClosedDeviceFails) {
    CloseHandle(pad_end);
    pad_end = INVALID_HANDLE_VALUE;
    Report report{};
    EXPECT_EQ(Read(report, 100, nullptr).status, IoStatus::Failed);
}

}  // namespace
