// The driver DLL over its serial link under wine: the Win32 COM port code
// against the pad simulator, which runs natively on a pseudo-terminal that
// the wine prefix maps to the configured COM port. Each case runs with a
// simulator of its own (see CMakeLists.txt).

#include <windows.h>
// An old alias of FreeLibrary that would rename the loader's FreeModule.
#undef FreeModule

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "capture_thread.h"
#include "driver_under_test.h"
#include "pen_recording.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using win32_test::CaptureThread;

constexpr const char* SIMULATOR_VERSION = "TAVRO-SIM 1.0";
// Generous bounds for what takes well under a second.
constexpr milliseconds CAPTURE_END_BOUND{5000};
constexpr milliseconds PEN_DATA_BOUND{20000};

class SerialLink : public testing::Test {
protected:
    win32_test::DriverUnderTest driver;

    void SetUp() override { ASSERT_TRUE(driver.Loaded()) << "cannot load " << driver.Path(); }

    std::string Version(TavroResultCode expected = RESULT_SUCCESS) {
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE] = {};
        int32_t length = 0;
        EXPECT_EQ(driver->pay_get_version(text, &length), expected);
        return std::string(text, text + length);
    }
};

// The reports of the recording the simulator plays (TAVRO_TEST_RECORDING).
std::vector<uint8_t> RecordedReports() {
    const char* path = std::getenv("TAVRO_TEST_RECORDING");
    return path != nullptr ? win32_test::ReportsOfRecording(path) : std::vector<uint8_t>();
}

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

TEST_F(SerialLink, OpensReadsTheVersionClearsAndCloses) {
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->clear_signature(), RESULT_SUCCESS);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(driver->pay_close(), RESULT_FAILURE);
    EXPECT_EQ(Version(RESULT_NOT_OPEN), "");
}

// With TAVRO_LOG naming a file (see CMakeLists.txt), the DLL reads the
// variables through the wide call and writes its trace into the file, which
// the driver creates for its owner alone: the user that runs it can read it.
TEST_F(SerialLink, TracedSessionWritesItsFramesToAFile) {
    const char* log = std::getenv("TAVRO_LOG");
    ASSERT_NE(log, nullptr) << "no TAVRO_LOG";
    std::remove(log);
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
    std::ifstream file(log, std::ios::binary);
    ASSERT_TRUE(file) << "no trace in " << log;
    const std::string trace((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(trace.rfind("0.", 0), 0u) << trace;
    EXPECT_NE(trace.find(" 1 - trace-started level=frames\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" 1 \\\\.\\COM"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" frame-written 02 03 00 78 46 01 3f bf 03\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" reply-read 02 0e 00 06 54 41 56 52 4f 2d 53 49 4d 20 31 2e 30 "), std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" closed\n"), std::string::npos) << trace;
}

// What this process wrote to the debugger's output, as a vectored exception
// handler sees it: OutputDebugString raises an exception a debugger would
// take. The handler goes on at once, as a debugger does.
std::string debugger_output;

LONG CALLBACK KeepDebuggerOutput(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        for (const auto* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]); *text != 0; ++text) {
            debugger_output += static_cast<char>(*text);
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        debugger_output += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// With TAVRO_LOG=debug (see CMakeLists.txt) the lines go to the debugger's
// output, one call a line.
TEST_F(SerialLink, TracedSessionWritesItsFramesToTheDebugger) {
    void* handler = AddVectoredExceptionHandler(1, KeepDebuggerOutput);
    ASSERT_NE(handler, nullptr);
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
    RemoveVectoredExceptionHandler(handler);
    EXPECT_NE(debugger_output.find(" 1 - trace-started level=info\n"), std::string::npos) << debugger_output;
    EXPECT_NE(debugger_output.find(" opened\n"), std::string::npos) << debugger_output;
    EXPECT_EQ(debugger_output.find("frame-written"), std::string::npos) << debugger_output;
}

// The second open closes the first link before it opens the port again.
TEST_F(SerialLink, OpenTwiceReplacesTheConnection) {
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
    EXPECT_EQ(driver->pay_close(), RESULT_FAILURE);
}

// The recording's pen data holds every value of the reports' coordinate
// bytes, XON and XOFF among them: all of it arrives, and with no software
// flow control on the port the exit command still goes out afterwards.
TEST_F(SerialLink, CaptureDeliversEveryReportTheSimulatorSent) {
    const std::vector<uint8_t> expected = RecordedReports();
    ASSERT_FALSE(expected.empty()) << "no recording in TAVRO_TEST_RECORDING";
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    CaptureThread capture(*driver);
    ASSERT_TRUE(capture.WaitForBytes(expected.size(), PEN_DATA_BOUND))
        << capture.Bytes().size() << " of " << expected.size() << " bytes arrived";
    EXPECT_EQ(driver->exit_capture(), RESULT_SUCCESS);
    ASSERT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
    EXPECT_EQ(capture.Result(), RESULT_FAILURE) << "a normal end gives the plain acknowledgement's mapping, 0";
    EXPECT_EQ(capture.Bytes(), expected);
    EXPECT_LE(capture.LargestBlock(), TAVRO_MAX_CAPTURE_CHUNK);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
}

// While the simulator streams pen data without a pause.
TEST_F(SerialLink, ExitDuringACaptureEndsIt) {
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    CaptureThread capture(*driver);
    ASSERT_TRUE(capture.WaitForBytes(1, PEN_DATA_BOUND));
    driver->exit_capture();
    EXPECT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
}

// Close ends the capture's reads before the port goes: the port opens
// again at once.
TEST_F(SerialLink, CloseDuringACaptureEndsItAndFreesThePort) {
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    CaptureThread capture(*driver);
    ASSERT_TRUE(capture.WaitForBytes(1, PEN_DATA_BOUND));
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
    EXPECT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    EXPECT_EQ(Version(), SIMULATOR_VERSION);
    EXPECT_EQ(driver->pay_close(), RESULT_SUCCESS);
}

// A command during a capture takes the link from the capture loop, whose
// read of the port its wake signal ends at once. Prints how much longer the
// command takes than without a capture.
TEST_F(SerialLink, CommandDuringACaptureTakesTheLinkOver) {
    const std::vector<uint8_t> expected = RecordedReports();
    ASSERT_FALSE(expected.empty()) << "no recording in TAVRO_TEST_RECORDING";
    ASSERT_EQ(driver->pay_open(nullptr, "RS232"), RESULT_SUCCESS);
    Clock::time_point start = Clock::now();
    ASSERT_EQ(driver->clear_signature(), RESULT_SUCCESS);
    const milliseconds alone = Since(start);

    CaptureThread capture(*driver);
    // Once the recording has played, the pen is away and the line quiet.
    ASSERT_TRUE(capture.WaitForBytes(expected.size(), PEN_DATA_BOUND));
    start = Clock::now();
    EXPECT_EQ(driver->clear_signature(), RESULT_SUCCESS);
    const milliseconds during_capture = Since(start);
    std::cout << "clear: " << alone.count() << " ms alone, " << during_capture.count() << " ms during a capture\n";
    EXPECT_LT(during_capture, alone + milliseconds(1000));
    EXPECT_EQ(driver->exit_capture(), RESULT_SUCCESS);
    EXPECT_TRUE(capture.WaitForEnd(CAPTURE_END_BOUND));
    EXPECT_EQ(capture.Bytes(), expected);
}

}  // namespace
