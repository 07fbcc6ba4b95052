/*
 * Cuts the incoming bytes into pen reports and counts them, holding an unfinished tail for the
 * next delivery. Add must be called in order of arrival, and Finish once after the last delivery.
 */
#include "doctor/pen_data_count.h"

#include "capture/pen_decoder.h"

namespace tavro_tool {

void PenDataCount::Add(const uint8_t* data, size_t count, Clock::time_point arrived) {
    if (count == 0) {
        return;
    }
    partial.insert(partial.end(), data, data + count);
    const size_t reports = DecodeHeld();
    // With deliveries at 0, 20 and 300 ms, only the second adds its reports and its 20 ms; the
    // first only starts the clock.
    if (last && arrived - *last <= PAUSE) {
        flowing_reports += reports;
        flowing_time += arrived - *last;
    }
    last = arrived;
}

size_t PenDataCount::DecodeHeld() {
    size_t at = 0;
    size_t reports = 0;
    while (partial.size() - at >= static_cast<size_t>(tavro::PEN_REPORT_SIZE)) {
        const std::optional<tavro::DecodedPenReport> report = tavro::DecodePenReport(partial.data() + at);
        if (!report) {
            ++damaged_bytes;
            // Moves on by one byte, not a whole report, to find the next start after damage.
            ++at;
            continue;
        }
        ++(report->pen_down ? points : pen_ups);
        ++reports;
        at += tavro::PEN_REPORT_SIZE;
    }
    partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(at));
    return reports;
}

void PenDataCount::Finish() {
    damaged_bytes += partial.size();
    partial.clear();
}

double PenDataCount::FlowingRate() const {
    const double seconds = std::chrono::duration<double>(flowing_time).count();
    return seconds > 0 ? static_cast<double>(flowing_reports) / seconds : 0.0;
}

}  // namespace tavro_tool
