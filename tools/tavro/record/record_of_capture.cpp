/*
 * Gathers the facts of a finished capture into a record, with its start and end as UTC text, and
 * seals its points.
 */
#include "record/record_of_capture.h"

#include <cstdio>
#include <ctime>

#include "record/record_proof.h"

namespace tavro_record {

std::string UtcText(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Splits the count into whole seconds and a remainder: 1500 ms gives 1 and 500, written as
    // "1970-01-01T00:00:01.500Z".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

CaptureRecord RecordOfCapture(const CaptureFacts& facts) {
    CaptureRecord record;
    record.device = facts.device;
    record.driver_version = facts.driver_version;
    record.start_utc = UtcText(facts.start);
    record.end_utc = UtcText(facts.end);
    record.strokes = facts.strokes;
    record.dropped_pen_bytes = facts.dropped_pen_bytes;
    // Comes after the strokes are copied, since the record is all that it is given to work from.
    SealPoints(record);
    return record;
}

}  // namespace tavro_record
