#include "doctor/pen_data_count.h"

#include "capture/pen_decoder.h"

namespace tavro_tool {

void PenDataCount::Add(const uint8_t* data, size_t count, Clock::time_point arrived) {
    if (count == 0) {
        return;
    }
    first = first.value_or(arrived);
    last = arrived;
    partial.insert(partial.end(), data, data + count);
    size_t at = 0;
    while (partial.size() - at >= static_cast<size_t>(tavro::PEN_REPORT_SIZE)) {
        const std::optional<tavro::DecodedPenReport> report = tavro::DecodePenReport(partial.data() + at);
        if (!report) {
            ++damaged_bytes;
            ++at;
            continue;
        }
        ++(report->pen_down ? points : pen_ups);
        at += tavro::PEN_REPORT_SIZE;
    }
    partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(at));
}

void PenDataCount::Finish() {
    damaged_bytes += partial.size();
    partial.clear();
}

std::chrono::microseconds PenDataCount::Span() const {
    return first ? std::chrono::duration_cast<std::chrono::microseconds>(*last - *first) : std::chrono::microseconds(0);
}

}  // namespace tavro_tool
