#pragma once

// A pad's pen stream whose reports carry their sequence numbers (in x and
// y), and the times each report left the pad and reached the capture
// callback.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "call_timing.h"
#include "pad_model.h"
#include "tavro_opos.h"

inline constexpr int MOST_STREAM_REPORTS = 1 << 16;

// reports samples, pen down, numbered 0, 1, 2, ...
std::vector<padsim::PenSample> NumberedSignature(int reports);
// The sequence number of a 5-byte report of a numbered signature; -1 for
// any other report.
int SequenceOf(const uint8_t* report);

class PenStreamRecord {
public:
    void Reset();
    void Written(const uint8_t* report, padsim::Clock::time_point when);
    void Delivered(const uint8_t* report, padsim::Clock::time_point when);
    void DeliveredSequence(int sequence, padsim::Clock::time_point when);
    // From each of the first reports leaving the pad to its delivery, of
    // the reports that left while one of the spans ran.
    std::vector<Milliseconds> LatenciesDuring(int reports, const std::vector<padsim::Clock::time_point>& starts,
                                              const std::vector<padsim::Clock::time_point>& ends) const;
    // When the first of the first reports was delivered.
    padsim::Clock::time_point FirstDelivery(int reports) const;
    // Of the first reports, those never delivered.
    int Lost(int reports) const;
    int DeliveredCount() const { return delivered_count.load(); }

private:
    std::array<std::atomic<int64_t>, MOST_STREAM_REPORTS> written{};
    std::array<std::atomic<int64_t>, MOST_STREAM_REPORTS> delivered{};
    std::atomic<int> delivered_count{0};
};

// The record the capture callback writes to: one capture at a time.
PenStreamRecord& TheStreamRecord();
// The capture callback: records each report's delivery and, from its first
// call on, counts the capturing thread's allocations.
void TAVRO_CALL RecordDelivery(const uint8_t* data, int32_t count, int32_t user_value);
