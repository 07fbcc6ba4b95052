#pragma once

// Counts of the pen data a capture delivers, never the coordinates: whole
// reports (points and pen-ups) and the bytes that are no whole report. A
// report may arrive split over two deliveries; a byte that starts no report
// is damage, and the count goes on from the next byte. The rate is taken
// while the pen data flows: a pause between deliveries longer than PAUSE
// (the pen lifted, the signer thinking) is left out of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavro_tool {

class PenDataCount {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds PAUSE{100};

    void Add(const uint8_t* data, size_t count, Clock::time_point arrived);
    // The bytes of a report that never got whole count as damage.
    void Finish();

    size_t Points() const { return points; }
    size_t PenUps() const { return pen_ups; }
    size_t Reports() const { return points + pen_ups; }
    size_t DamagedBytes() const { return damaged_bytes; }
    // Reports a second while the data flowed; 0 before it has flowed.
    double FlowingRate() const;

private:
    std::vector<uint8_t> partial;
    size_t points = 0;
    size_t pen_ups = 0;
    size_t damaged_bytes = 0;
    // The deliveries that followed another within PAUSE: their reports and
    // the time since the delivery before.
    size_t flowing_reports = 0;
    Clock::duration flowing_time{0};
    std::optional<Clock::time_point> last;

    // Decodes what is held; the whole reports it found.
    size_t DecodeHeld();
};

}  // namespace tavro_tool
