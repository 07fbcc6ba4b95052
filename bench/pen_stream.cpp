/*
 * Matches the two ends of a pen report's journey by the number hidden in its coordinates. The side
 * that sends calls Written and the capture callback leads to Delivered; both decode the raw bytes
 * back to an index and stamp a slot there, where 0 means not yet. The slots are atomics, so the
 * sides can run on different threads. A slot keeps its first stamp, so Reset has to come before a
 * second stream.
 */
#include "pen_stream.h"

#include <cstdint>

#include "allocation_counter.h"
#include "capture/pen_decoder.h"

namespace {

// One row of x values: report 2500 gets x 452 and y 2, and 2 * 1024 + 452 gives 2500 back.
constexpr int AXIS_VALUES = 1024;

int64_t Ticks(padsim::Clock::time_point when) { return when.time_since_epoch().count(); }

padsim::Clock::time_point TimeOf(int64_t ticks) { return padsim::Clock::time_point(padsim::Clock::duration(ticks)); }

// Exchanges only against 0, so a repeated report leaves the first time in place.
void Stamp(std::atomic<int64_t>& slot, padsim::Clock::time_point when) {
    int64_t unset = 0;
    slot.compare_exchange_strong(unset, Ticks(when));
}

}  // namespace

std::vector<padsim::PenSample> NumberedSignature(int reports) {
    std::vector<padsim::PenSample> samples;
    for (int sequence = 0; sequence < reports; ++sequence) {
        samples.push_back(
            {true, static_cast<uint16_t>(sequence % AXIS_VALUES), static_cast<uint16_t>(sequence / AXIS_VALUES)});
    }
    return samples;
}

int SequenceOf(const uint8_t* report) {
    const std::optional<tavro::DecodedPenReport> decoded = tavro::DecodePenReport(report);
    if (!decoded || !decoded->pen_down) {
        return -1;
    }
    const int sequence = decoded->y * AXIS_VALUES + decoded->x;
    // Keeps the result usable as an index into the stamp arrays, whose last slot is 65535 (x 1023,
    // y 63).
    return sequence < MOST_STREAM_REPORTS ? sequence : -1;
}

void PenStreamRecord::Reset() {
    for (size_t at = 0; at < written.size(); ++at) {
        written[at].store(0);
        delivered[at].store(0);
    }
    delivered_count.store(0);
}

void PenStreamRecord::Written(const uint8_t* report, padsim::Clock::time_point when) {
    const int sequence = SequenceOf(report);
    if (sequence >= 0) {
        Stamp(written[static_cast<size_t>(sequence)], when);
    }
}

void PenStreamRecord::Delivered(const uint8_t* report, padsim::Clock::time_point when) {
    DeliveredSequence(SequenceOf(report), when);
}

void PenStreamRecord::DeliveredSequence(int sequence, padsim::Clock::time_point when) {
    if (sequence >= 0 && sequence < MOST_STREAM_REPORTS) {
        Stamp(delivered[static_cast<size_t>(sequence)], when);
        // Goes up for a repeated report too, so it can exceed the number of stamped slots.
        ++delivered_count;
    }
}

std::vector<Milliseconds> PenStreamRecord::LatenciesDuring(int reports,
                                                           const std::vector<padsim::Clock::time_point>& starts,
                                                           const std::vector<padsim::Clock::time_point>& ends) const {
    std::vector<Milliseconds> latencies;
    for (size_t at = 0; at < static_cast<size_t>(reports) && at < written.size(); ++at) {
        const int64_t left = written[at].load();
        const int64_t arrived = delivered[at].load();
        if (left == 0 || arrived == 0) {
            continue;
        }
        // A report belongs to a span by when it left, both limits included, even if it arrived
        // after the end. Each start needs an end at the same index.
        bool inside = false;
        for (size_t span = 0; span < starts.size() && !inside; ++span) {
            inside = TimeOf(left) >= starts[span] && TimeOf(left) <= ends[span];
        }
        if (inside) {
            latencies.emplace_back(padsim::Clock::duration(arrived - left));
        }
    }
    return latencies;
}

padsim::Clock::time_point PenStreamRecord::FirstDelivery(int reports) const {
    // Stays at the largest value when nothing was delivered, so the caller then gets a time far in
    // the future.
    int64_t first = INT64_MAX;
    for (size_t at = 0; at < static_cast<size_t>(reports) && at < delivered.size(); ++at) {
        const int64_t arrived = delivered[at].load();
        first = arrived != 0 && arrived < first ? arrived : first;
    }
    return TimeOf(first);
}

int PenStreamRecord::Lost(int reports) const {
    int lost = 0;
    for (size_t at = 0; at < static_cast<size_t>(reports) && at < written.size(); ++at) {
        // Looks only at deliveries, so a report that was never written counts as lost too.
        lost += delivered[at].load() == 0 ? 1 : 0;
    }
    return lost;
}

PenStreamRecord& TheStreamRecord() {
    static PenStreamRecord record;
    return record;
}

void TAVRO_CALL RecordDelivery(const uint8_t* data, int32_t count, int32_t) {
    CountAllocationsOnThisThread(true);
    // One time for the whole batch, taken before decoding so that the decoding adds nothing to the
    // latencies.
    const padsim::Clock::time_point now = padsim::Clock::now();
    if (count % tavro::PEN_REPORT_SIZE != 0) {
        return;
    }
    for (int32_t at = 0; at < count; at += tavro::PEN_REPORT_SIZE) {
        TheStreamRecord().Delivered(data + at, now);
    }
}
