#pragma once

// The simulated pads the service benchmark drives, each with the driver's
// exports for the service, wrapped so that the benchmark sees when the
// driver hands each report to its callback.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loader/driver_exports.h"

using BenchClock = std::chrono::steady_clock;

inline int64_t BenchNow() { return BenchClock::now().time_since_epoch().count(); }

// When each numbered report reached a point on its way, by sequence number;
// 0 while it has not.
using Arrivals = std::vector<std::atomic<int64_t>>;

// A pen report whose coordinates carry a sequence number: x its low ten
// bits, y the next ten.
std::vector<uint8_t> NumberedReport(int sequence);
int SequenceOf(int x, int y);

class BenchPad {
public:
    virtual ~BenchPad() = default;
    virtual const char* Name() const = 0;
    // The pad sends one report now.
    virtual void Send(const std::vector<uint8_t>& report) = 0;
    // The exports for the service; every report they deliver to the
    // service's callback is stamped in deliveries first.
    virtual driver_loader::DriverExports Exports() = 0;
    virtual std::string Link() const = 0;
};

// Where the wrapped callback stamps deliveries; set before a capture.
void RecordDeliveriesIn(Arrivals* deliveries);

// A pad on a pseudo-terminal served to a private copy of the driver
// library; nullptr when it cannot be set up.
std::unique_ptr<BenchPad> MakeSerialBenchPad();
// A simulated HID pad served to a driver built in the benchmark; nullptr
// when it cannot be set up.
std::unique_ptr<BenchPad> MakeHidBenchPad();
