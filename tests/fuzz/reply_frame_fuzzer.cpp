// The reply frame finder, alone and inside the serial link's reply reading.
// The first byte chooses which. FindFrame: two bytes give the longest frame
// allowed, the rest is the run searched; a frame it finds must be one that
// BuildFrame makes of its payload. GatherSerialReply (GatherCaptureReply
// during a capture): a port whose reads the
// input scripts (a length byte, 0xFF for a failed read, then the bytes; the
// end of the input fails the read), into a reply buffer exactly as large as
// asked, on the heap, with or without a capture's pen data beside it, which
// never receives more bytes than were read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "platform/serial_port.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "transport/serial_capture_reply.h"
#include "transport/serial_reply.h"
#include "transport/serial_byte_channel.h"

namespace {

constexpr uint8_t FAILED_READ = 0xFF;

class ScriptedSerialBackend : public platform::SerialBackend {
public:
    explicit ScriptedSerialBackend(FuzzInput& fuzz_input) : input(fuzz_input) {}

    platform::SerialHandle OpenPort(const char*) override { return 1; }
    bool ConfigurePort(platform::SerialHandle, const char*) override { return true; }
    void PurgePort(platform::SerialHandle) override {}
    platform::IoResult WritePort(platform::SerialHandle, const uint8_t*, int count) override {
        return {platform::IoStatus::Completed, count};
    }
    platform::IoResult ReadPort(platform::SerialHandle, uint8_t* buffer, int count, platform::ReadTimeouts,
                                const platform::WakeSignal*) override {
        const uint8_t length = input.Byte();
        if (length == FAILED_READ || input.Empty()) {
            return {platform::IoStatus::Failed, 0};
        }
        const int copied = input.Copy(buffer, std::min<int>(length, count));
        bytes_read += copied;
        return {copied > 0 ? platform::IoStatus::Completed : platform::IoStatus::TimedOut, copied};
    }

    int bytes_read = 0;
    void ClosePort(platform::SerialHandle) override {}

private:
    FuzzInput& input;
};

void FuzzFindFrame(FuzzInput& input) {
    const int longest_frame = input.Below(tavro::REPLY_BUFFER_SIZE + 1);
    const int length = static_cast<int>(input.Left());
    auto run = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    input.Copy(run.get(), length);

    const tavro::FrameSearch found = tavro::FindFrame(run.get(), length, longest_frame);
    if (found.start < 0 || found.start > length || found.length < 0 || found.start + found.length > length) {
        __builtin_trap();
    }
    if (found.length == 0) {
        const bool at_start_byte = found.start == length || run[static_cast<size_t>(found.start)] == tavro::FRAME_START;
        if (found.missing < 1 || !at_start_byte) {
            __builtin_trap();
        }
        return;
    }
    if (found.length > longest_frame || found.length < tavro::FRAME_OVERHEAD) {
        __builtin_trap();
    }
    const uint8_t* frame = run.get() + found.start;
    std::vector<uint8_t> rebuilt(static_cast<size_t>(found.length));
    const int payload_length = found.length - tavro::FRAME_OVERHEAD;
    std::memcpy(rebuilt.data(), frame + 3, static_cast<size_t>(payload_length));
    if (tavro::BuildFrame(rebuilt.data(), payload_length) != found.length ||
        std::memcmp(rebuilt.data(), frame, rebuilt.size()) != 0) {
        __builtin_trap();
    }
}

class CountingSink final : public tavro::PenDataSink {
public:
    void Keep(const uint8_t*, int length) override {
        if (length <= 0) {
            __builtin_trap();
        }
        kept += length;
    }
    int kept = 0;
};

void FuzzGatherReply(FuzzInput& input) {
    const int capacity = 1 + input.Below(tavro::REPLY_BUFFER_SIZE);
    const bool during_capture = (input.Byte() & 1) != 0;
    ScriptedSerialBackend backend(input);
    tavro::SerialByteChannel channel(backend);
    if (channel.Open("COM1/baud=9600/parity=N/stop=1/data=8") == platform::IoStatus::Completed) {
        CountingSink pen_data;
        const platform::WakeSignal never_set;
        const tavro::LinkClock::time_point now = tavro::LinkClock::now();
        const tavro::ReplyDeadlines deadlines{now + std::chrono::seconds(5), now + std::chrono::seconds(10)};
        auto reply = std::make_unique<uint8_t[]>(static_cast<size_t>(capacity));
        auto stream = std::make_unique<tavro::SerialPenStream>();
        const platform::IoResult gathered =
            during_capture
                ? tavro::GatherCaptureReply(channel, *stream, reply.get(), capacity, deadlines, 0, pen_data, never_set)
                : tavro::GatherSerialReply(channel, reply.get(), capacity, deadlines, never_set);
        if (gathered.count < 0 || gathered.count > capacity || pen_data.kept > backend.bytes_read) {
            __builtin_trap();
        }
    }
    channel.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if ((input.Byte() & 1) != 0) {
        FuzzFindFrame(input);
    } else {
        FuzzGatherReply(input);
    }
    return 0;
}
