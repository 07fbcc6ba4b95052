// A capture allocates nothing once the pad has accepted its start: every
// allocation made on the capturing thread from the first delivery to the
// end of the capture is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "api/driver.h"
#include "config_file.h"
#include "own_driver.h"
#include "scripted_serial_backend.h"
#include "tavro_opos.h"

namespace {

// Set by the first callback and never cleared; being per thread, it leaves out what the test's own
// thread allocates.
thread_local bool counting = false;
std::atomic<int> allocations{0};
std::atomic<int> deliveries{0};

void* CountedAllocation(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    // malloc may return null for 0 bytes, but operator new must return a real pointer.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

// Runs as the capture callback, so it switches counting on for the thread that delivers the data.
void TAVRO_CALL StartCounting(const uint8_t*, int32_t, int32_t) {
    counting = true;
    ++deliveries;
}

}  // namespace

// These replace the operators for the whole program; memory comes from malloc in each form, so
// each delete can use free.
void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::AckReply;
using testing_support::ScriptedSerialBackend;

TEST(CaptureAllocations, NoneDuringASerialCapture) {
    const testing_support::ConfigDirectory directory;
    directory.Write(
        R"(<Interface><RS232 PortNumber="1" BaudRate="9600" ByteSize="8" StopBits="1" Parity="None"/></Interface>)");
    ScriptedSerialBackend port;
    tavro::Driver driver{testing_support::OwnPlatform(port, directory.Path())};
    port.SetResponder([](ScriptedSerialBackend& backend, const Bytes&) {
        backend.QueueRead(AckReply({'V'}));
        backend.QueueQuietRead();
    });
    ASSERT_EQ(driver.Open("RS232"), RESULT_SUCCESS);
    // Pen data split across reads, an invalid batch and failed reads: every
    // path of the loop. Out of step after the invalid batch, the 02 03 00 of
    // the next reads may begin a frame, which holds them until the reads
    // behind disprove it: those reads come in one delivery.
    port.SetResponder([](ScriptedSerialBackend& backend, const Bytes&) {
        backend.QueueRead(AckReply());
        backend.QueueQuietRead();
        for (int i = 0; i < 100; ++i) {
            backend.QueueRead({0x90, 0x01, 0x02, 0x03, 0x00, 0x90, 0x01});
            backend.QueueRead({0x02, 0x03, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00});
            backend.QueueRead({0x8C, 0x00, 0x00, 0x00, 0x00});
            backend.QueueReadFailure();
        }
    });
    std::thread capture([&driver] { driver.StartCapture(StartCounting, 0); });
    while (deliveries.load() < 100) {
        std::this_thread::yield();
    }
    driver.Close();
    capture.join();
    EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
