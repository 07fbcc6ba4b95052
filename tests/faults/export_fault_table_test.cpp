// Faults at the platform seam, as the backends report them to the
// transports, each run through the six exports on both links: every export
// gives its documented result, a failed read during a capture leaves the
// loop running, the next open works and nothing is left behind. Each pad
// gets a driver of its own over its backend, reached through a table of
// exports, with its configuration in a directory of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture_runner.h"
#include "config_file.h"
#include "hosted_driver.h"
#include "own_driver.h"
#include "process_resources.h"
#include "scripted_hid_backend.h"
#include "scripted_serial_backend.h"
#include "simulated_hid_device.h"
#include "tavro_opos.h"

namespace {

using Bytes = std::vector<uint8_t>;
using driver_loader::DriverExports;
using platform::IoStatus;
using testing_support::ScriptedHidBackend;
using testing_support::ScriptedReport;
using testing_support::ScriptedSerialBackend;
using namespace std::chrono_literals;

constexpr uint16_t VENDOR_ID = 0x1A2B;
constexpr uint16_t PRODUCT_ID = 0x3C4D;
constexpr auto BOUND = 5s;
// The start expectation of a row whose capture begins.
constexpr TavroResultCode RUNS = RESULT_SUCCESS;
// A version reply of three reports on HID: 157 bytes in chunks of 63.
const std::string LONG_VERSION(150, 'V');
// A stroke of one point: the pen-up report ends it, so HID delivers it at once.
const Bytes STROKE = {0x90, 0x02, 0x11, 0x22, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
constexpr size_t PEN_REPORT_SIZE = 5;
const Bytes STROKE_END(STROKE.end() - PEN_REPORT_SIZE, STROKE.end());
// Pen reports whose free bits hold report starts and frame bytes: a point
// with its unused bits set and byte 4 0x02, then the bytes of an
// acknowledgement frame with a report start among them, then a pen-up of
// report starts.
const Bytes FREE_BIT_PEN_DATA = {0x90, 0xC2, 0x91, 0x80, 0x02, 0x80, 0x02, 0x01, 0x00, 0x06,
                                 0x90, 0x06, 0x06, 0x03, 0x90, 0x80, 0x90, 0x80, 0x90, 0x80};
constexpr uint8_t PAD_REFUSAL = 0xE1;

struct Expected {
    TavroResultCode open;
    TavroResultCode version;
    TavroResultCode clear;
    TavroResultCode start;
    TavroResultCode exit;
};

// Waits until done() holds; false when it did not within the bound.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + BOUND;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// What the process holds, to show that a run left nothing behind.
struct Held {
    int descriptors = fault_test::OpenDescriptorCount();
    int threads = fault_test::ThreadCount();
};

void ExpectHeldAsBefore(const Held& before) {
    const Held now;
    EXPECT_EQ(now.descriptors, before.descriptors);
    EXPECT_EQ(now.threads, before.threads);
}

// The pad behind one link, with a fault that a test arms for the next
// exchange and for the capture loop's next reads.
class FaultyPad {
public:
    virtual ~FaultyPad() = default;
    // What the pad's driver is built from: its backend for the pad's link,
    // and the configuration directory the pad wrote its file into.
    virtual tavro::DriverPlatform Platform() = 0;
    virtual const char* InterfaceName() const = 0;
    // How many start commands the pad has answered: once it has, what it
    // is sent next comes behind the answer, and a command issued next is
    // served once the capture has begun.
    virtual int StartsAnswered() = 0;
    virtual void ArmExchangeFault() = 0;
    virtual void Disarm() = 0;
    // Makes the capture loop's next reads fail; false when they were not
    // all taken within the bound.
    virtual bool FailCaptureReads() = 0;
    virtual void SendPenData(const Bytes& reports) = 0;

protected:
    testing_support::ConfigDirectory directory;
};

// Serial: the scripted port answers each command as the pad does, unless a
// fault is armed.
enum class SerialFault {
    ReadFailsBeforeReply,
    ReadFailsMidReply,
    QuietBeforeReply,
    ReplyInPieces,
    WriteFails,
    ShortWrite,
    Refused,
    PenDataAroundReply
};

class SerialPad final : public FaultyPad {
public:
    explicit SerialPad(SerialFault row_fault) : fault(row_fault) {
        directory.Write(R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" )"
                        R"(Parity="None"/></Interface>)");
        port.SetResponder([this](ScriptedSerialBackend& backend, const Bytes& written) { Answer(backend, written); });
    }

    tavro::DriverPlatform Platform() override { return testing_support::OwnPlatform(port, directory.Path()); }
    const char* InterfaceName() const override { return "RS232"; }
    int StartsAnswered() override { return starts_answered.load(); }

    void ArmExchangeFault() override {
        armed = true;
        if (fault == SerialFault::WriteFails) {
            port.FailNextWrite(-1);
        } else if (fault == SerialFault::ShortWrite) {
            port.FailNextWrite(4);
        }
    }

    // Every armed exchange writes, so a write fault is always taken.
    void Disarm() override { armed = false; }

    bool FailCaptureReads() override {
        const int before = port.ReadCalls();
        for (int i = 0; i < FAILED_READS; ++i) {
            port.QueueReadFailure();
        }
        const auto deadline = std::chrono::steady_clock::now() + BOUND;
        while (port.ReadCalls() < before + FAILED_READS + 1) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    void SendPenData(const Bytes& reports) override { port.QueueRead(reports); }

private:
    static constexpr int FAILED_READS = 3;
    ScriptedSerialBackend port;
    SerialFault fault;
    // Armed on the test's thread; the start's write answers on the capture's.
    std::atomic<bool> armed{false};
    std::atomic<int> starts_answered{0};

    void Answer(ScriptedSerialBackend& backend, const Bytes& written) {
        const uint8_t command = written.size() > 5 ? written[5] : 0;
        QueueAnswer(backend, command);
        if (command == padsim::COMMAND_START) {
            starts_answered.fetch_add(1);
        }
    }

    void QueueAnswer(ScriptedSerialBackend& backend, uint8_t command) {
        const bool version = command == padsim::COMMAND_VERSION;
        const Bytes reply =
            testing_support::AckReply(version ? Bytes(LONG_VERSION.begin(), LONG_VERSION.end()) : Bytes{});
        if (!armed.load()) {
            backend.QueueRead(reply);
            return;
        }
        armed.store(false);
        const auto half = reply.begin() + static_cast<long>(reply.size() / 2);
        switch (fault) {
            case SerialFault::ReadFailsBeforeReply:
                backend.QueueReadFailure();
                break;
            case SerialFault::ReadFailsMidReply:
                backend.QueueRead(Bytes(reply.begin(), half));
                backend.QueueReadFailure();
                break;
            case SerialFault::QuietBeforeReply:
                backend.QueueQuietRead();
                backend.QueueRead(reply);
                break;
            case SerialFault::ReplyInPieces:
                for (size_t at = 0; at < reply.size(); at += 2) {
                    backend.QueueRead(Bytes(reply.begin() + static_cast<long>(at),
                                            reply.begin() + static_cast<long>(std::min(at + 2, reply.size()))));
                }
                break;
            case SerialFault::Refused:
                backend.QueueRead(testing_support::RefusalReply(PAD_REFUSAL));
                break;
            case SerialFault::PenDataAroundReply:
                backend.QueueRead(FREE_BIT_PEN_DATA);
                backend.QueueRead(reply);
                backend.QueueRead(FREE_BIT_PEN_DATA);
                break;
            case SerialFault::WriteFails:
            case SerialFault::ShortWrite:
                break;
        }
    }
};

// HID: the simulated pad behind a scripted backend that replaces reads or
// fails a write.
struct HidFault {
    bool write_fails;
    int reports_to_pass;
    ScriptedReport report;
    // Pen data the pad sends just before it takes the command.
    Bytes pen_data_before_reply = {};
};

class HidPad final : public FaultyPad {
public:
    explicit HidPad(const HidFault& row_fault) : fault(row_fault) {
        directory.Write(R"(<Interface><USBHID VID="1A2B" PID="3C4D"/></Interface>)");
        padsim::PadConfig config;
        config.version_text = LONG_VERSION;
        // The pen stays away: the tests send the pen data.
        config.signature = {padsim::PenSample{false, 0, 0}};
        pad = simulated.AddDevice(VENDOR_ID, PRODUCT_ID, config);
    }

    tavro::DriverPlatform Platform() override { return testing_support::OwnPlatform(scripted, directory.Path()); }
    const char* InterfaceName() const override { return "USBHID"; }

    int StartsAnswered() override {
        const std::vector<Bytes> payloads = simulated.Model(pad).ReceivedPayloads();
        return static_cast<int>(std::count_if(payloads.begin(), payloads.end(), [](const Bytes& payload) {
            return payload.size() > 2 && payload[2] == padsim::COMMAND_START;
        }));
    }

    void ArmExchangeFault() override {
        if (!fault.pen_data_before_reply.empty()) {
            scripted.BeforeNextWrite([this] { SendPenData(fault.pen_data_before_reply); });
        } else if (fault.write_fails) {
            scripted.FailNextWrite();
        } else {
            scripted.ScriptReads(ScriptedHidBackend::From::NextWrite, fault.reports_to_pass, fault.report);
        }
    }

    void Disarm() override { scripted.ClearScript(); }

    bool FailCaptureReads() override {
        // A scripted report of its own would be pen data; a device that is
        // gone or silent is the fault here.
        ScriptedReport failure = fault.report;
        if (fault.write_fails || !failure.bytes.empty()) {
            failure = {IoStatus::Failed, {}};
        }
        scripted.ScriptReads(ScriptedHidBackend::From::Now, 0, failure, 3);
        return scripted.WaitForScriptDone(BOUND);
    }

    // Each pen report is a message of its own, as the pad sends it.
    ScriptedHidBackend& Scripted() { return scripted; }

    void SendPenData(const Bytes& reports) override {
        for (size_t at = 0; at < reports.size(); at += PEN_REPORT_SIZE) {
            simulated.QueueInputMessage(pad, Bytes(reports.begin() + static_cast<long>(at),
                                                   reports.begin() + static_cast<long>(at + PEN_REPORT_SIZE)));
        }
    }

private:
    padsim::SimulatedHidBackend simulated;
    ScriptedHidBackend scripted{simulated};
    HidFault fault;
    int pad = -1;
};

// A refusal as the pad sends it over HID: one report, report id 0.
ScriptedReport RefusalReport() {
    const Bytes frame = testing_support::RefusalReply(PAD_REFUSAL);
    Bytes report = {0x00, static_cast<uint8_t>(frame.size())};
    report.insert(report.end(), frame.begin(), frame.end());
    return {IoStatus::Completed, report};
}

struct FaultRow {
    std::string name;
    std::function<std::unique_ptr<FaultyPad>()> make_pad;
    Expected expected;
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

std::vector<FaultRow> Rows() {
    const auto serial = [](SerialFault fault) { return [fault] { return std::make_unique<SerialPad>(fault); }; };
    const auto hid = [](HidFault fault) { return [fault] { return std::make_unique<HidPad>(fault); }; };
    const ScriptedReport failed{IoStatus::Failed, {}};
    const ScriptedReport timed_out{IoStatus::TimedOut, {}};
    const ScriptedReport ended_with_error{IoStatus::Completed, {}};
    constexpr TavroResultCode REFUSED = RESULT_PAD_E1;
    // Only the version reply spans several reports; a fault on a later
    // report misses the other replies, which are one report each.
    return {
        {"SerialReadFailsBeforeTheReply", serial(SerialFault::ReadFailsBeforeReply), {0, 0, 0, 0, 0}},
        {"SerialReadFailsInTheMiddleOfTheReply", serial(SerialFault::ReadFailsMidReply), {0, 0, 0, 0, 0}},
        // A read that brings nothing ends no reply that may still come in time.
        {"SerialQuietReadBeforeTheReply", serial(SerialFault::QuietBeforeReply), {1, 1, 1, RUNS, 1}},
        {"SerialReplyInShortReads", serial(SerialFault::ReplyInPieces), {1, 1, 1, RUNS, 1}},
        {"SerialWriteFails", serial(SerialFault::WriteFails), {0, 0, 0, 0, 0}},
        {"SerialShortWrite", serial(SerialFault::ShortWrite), {0, 0, 0, 0, 0}},
        {"SerialPadRefuses", serial(SerialFault::Refused), {0, REFUSED, REFUSED, REFUSED, REFUSED}},
        {"SerialFreeBitPenDataAroundTheReply", serial(SerialFault::PenDataAroundReply), {1, 1, 1, RUNS, 1}},
        {"HidDeviceGoneOnTheFirstReport", hid({false, 0, failed}), {0, 0, 0, 0, 0}},
        {"HidDeviceGoneInTheMiddleOfTheReply", hid({false, 1, failed}), {0, 0, 1, RUNS, 1}},
        {"HidTimeOutOnTheFirstReport", hid({false, 0, timed_out}), {0, 0, 0, 0, 0}},
        {"HidTimeOutOnTheSecondReport", hid({false, 1, timed_out}), {0, 0, 1, RUNS, 1}},
        {"HidTimeOutOnTheLastReport", hid({false, 2, timed_out}), {0, 0, 1, RUNS, 1}},
        {"HidReportEndedWithAnError", hid({false, 0, ended_with_error}), {0, 0, 0, 0, 0}},
        {"HidWriteStaysPendingAndIsCancelled", hid({true, 0, {}}), {0, 0, 0, 0, 0}},
        {"HidPadRefuses", hid({false, 0, RefusalReport()}), {0, REFUSED, REFUSED, REFUSED, REFUSED}},
        {"HidFreeBitPenDataBeforeTheReply", hid({false, 0, {}, FREE_BIT_PEN_DATA}), {1, 1, 1, RUNS, 1}},
    };
}

// The version export with guard bytes around its buffer: nothing is written
// past the text it reports, and nothing at all when it fails.
void ExpectVersion(const DriverExports& driver, TavroResultCode expected) {
    constexpr uint8_t GUARD = 0xA5;
    constexpr int SLACK = 32;
    std::vector<uint8_t> buffer(TAVRO_VERSION_BUFFER_SIZE + SLACK, GUARD);
    int32_t length = -1;
    EXPECT_EQ(driver.pay_get_version(buffer.data(), &length), expected);
    const int written = expected == RESULT_SUCCESS ? length : 0;
    if (expected == RESULT_SUCCESS) {
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), LONG_VERSION);
    } else {
        EXPECT_EQ(length, -1);
    }
    EXPECT_TRUE(std::all_of(buffer.begin() + written, buffer.end(), [](uint8_t byte) { return byte == GUARD; }));
}

// Waits until the pad has answered a start after the first starts_before.
bool WaitForStartAnswered(FaultyPad& pad, int starts_before) {
    return WaitUntil([&pad, starts_before] { return pad.StartsAnswered() > starts_before; });
}

// Sends a stroke once the pad has answered the start, and waits until the
// capture has delivered it to its end: the capture runs, and nothing of the
// stroke is still to come.
bool CaptureDeliversAStroke(FaultyPad& pad, const fault_test::CaptureRunner& capture) {
    pad.SendPenData(STROKE);
    return capture.WaitForDataEndingWith(STROKE_END, BOUND);
}

using ExportFaults = testing::TestWithParam<FaultRow>;

TEST_P(ExportFaults, EachExportGivesItsResultAndTheNextOpenWorks) {
    const FaultRow& row = GetParam();
    const Held before_driver;
    {
        const std::unique_ptr<FaultyPad> pad = row.make_pad();
        const testing_support::HostedDriver hosted(pad->Platform());
        const DriverExports driver = hosted.Exports();
        const Held idle;
        const char* name = pad->InterfaceName();

        pad->ArmExchangeFault();
        EXPECT_EQ(driver.pay_open(nullptr, name), row.expected.open);
        pad->Disarm();
        if (row.expected.open != RESULT_SUCCESS) {
            ASSERT_EQ(driver.pay_open(nullptr, name), RESULT_SUCCESS);
        }

        pad->ArmExchangeFault();
        ExpectVersion(driver, row.expected.version);
        pad->Disarm();

        pad->ArmExchangeFault();
        EXPECT_EQ(driver.clear_signature(), row.expected.clear);
        pad->Disarm();

        fault_test::CaptureRunner capture(driver.start_capture);
        pad->ArmExchangeFault();
        int starts_before = pad->StartsAnswered();
        capture.Start();
        if (row.expected.start != RUNS) {
            EXPECT_EQ(capture.Join(), row.expected.start);
            pad->Disarm();
            starts_before = pad->StartsAnswered();
            capture.Start();
        }
        ASSERT_TRUE(WaitForStartAnswered(*pad, starts_before));
        pad->Disarm();
        ASSERT_TRUE(CaptureDeliversAStroke(*pad, capture));

        ASSERT_TRUE(pad->FailCaptureReads());
        EXPECT_FALSE(capture.Returned());
        const size_t delivered = capture.Deliveries();
        pad->SendPenData(STROKE);
        EXPECT_TRUE(capture.WaitForDeliveries(delivered + 1, BOUND));

        pad->ArmExchangeFault();
        EXPECT_EQ(driver.exit_capture(), row.expected.exit);
        pad->Disarm();
        // A normal end gives 0, the code of the start's accepted reply.
        EXPECT_EQ(capture.Join(), RESULT_FAILURE);

        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
        EXPECT_EQ(driver.pay_close(), RESULT_FAILURE);
        uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
        int32_t length = 0;
        EXPECT_EQ(driver.pay_get_version(text, &length), RESULT_NOT_OPEN);
        EXPECT_EQ(driver.pay_open(nullptr, name), RESULT_SUCCESS);
        EXPECT_EQ(driver.pay_close(), RESULT_SUCCESS);
        ExpectHeldAsBefore(idle);
    }
    ExpectHeldAsBefore(before_driver);
}

INSTANTIATE_TEST_SUITE_P(Faults, ExportFaults, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<FaultRow>& row) { return row.param.name; });

// Pay_Close while the capture loop is inside a read: the read is cut short,
// the loop ends, and the handle is closed only after the read returned.
TEST(CloseDuringARead, EndsTheCaptureBeforeTheHandleCloses) {
    const Held before_driver;
    {
        HidPad pad({false, 0, {}});
        ScriptedHidBackend& scripted = pad.Scripted();
        const testing_support::HostedDriver hosted(pad.Platform());
        const DriverExports driver = hosted.Exports();
        const Held idle;
        ASSERT_EQ(driver.pay_open(nullptr, pad.InterfaceName()), RESULT_SUCCESS);
        fault_test::CaptureRunner capture(driver.start_capture);
        capture.Start();
        ASSERT_TRUE(WaitForStartAnswered(pad, 0));
        ASSERT_TRUE(CaptureDeliversAStroke(pad, capture));
        std::promise<void> read_began;
        std::atomic<bool> waiting{true};
        scripted.SetReadObserver([&read_began, &waiting] {
            if (waiting.exchange(false)) {
                read_began.set_value();
            }
        });
        ASSERT_EQ(read_began.get_future().wait_for(BOUND), std::future_status::ready);
        auto closed = std::async(std::launch::async, driver.pay_close);
        ASSERT_EQ(closed.wait_for(BOUND), std::future_status::ready);
        EXPECT_EQ(closed.get(), RESULT_SUCCESS);
        EXPECT_EQ(capture.Join(), RESULT_FAILURE);
        scripted.SetReadObserver(nullptr);
        EXPECT_EQ(scripted.ClosesDuringRead(), 0);
        ExpectHeldAsBefore(idle);
    }
    ExpectHeldAsBefore(before_driver);
}

}  // namespace
