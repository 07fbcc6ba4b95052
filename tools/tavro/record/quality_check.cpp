/*
 * Measures a signature's points, strokes, extent and duration and compares them with required
 * minimums. CheckQuality fills in the measures and walks the REQUIREMENTS table to find the first
 * one that falls short, which it describes in the check's failure text. ParseQualityRequirements
 * uses the same table to turn the names in an option's text into fields, so a row serves both the
 * parsing and the comparison.
 */
#include "record/quality_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace tavro_record {
namespace {

struct Requirement {
    const char* name;
    long QualityRequirements::*field;
};

// The order must match the measured array in CheckQuality, which is read with the same index; the
// names are the ones --require accepts.
constexpr std::array<Requirement, 4> REQUIREMENTS = {{
    {"points", &QualityRequirements::points},
    {"strokes", &QualityRequirements::strokes},
    {"extent", &QualityRequirements::extent},
    {"duration", &QualityRequirements::duration_ms},
}};

long Extent(const std::vector<RecordStroke>& strokes) {
    int left = COORDINATE_MAX;
    int top = COORDINATE_MAX;
    int right = 0;
    int bottom = 0;
    for (const RecordStroke& stroke : strokes) {
        for (const TimedPoint& point : stroke.points) {
            left = std::min(left, point.x);
            top = std::min(top, point.y);
            right = std::max(right, point.x);
            bottom = std::max(bottom, point.y);
        }
    }
    // With no points left is still COORDINATE_MAX and right 0, which gives 0. Otherwise the longer
    // side counts: x from 100 to 400 and y from 50 to 150 give 300.
    return right < left ? 0 : std::max(right - left, bottom - top);
}

double Duration(const std::vector<RecordStroke>& strokes) {
    std::optional<double> first;
    double last = 0;
    for (const RecordStroke& stroke : strokes) {
        for (const TimedPoint& point : stroke.points) {
            // Keeps the first point's time while last moves on, so pauses between strokes count:
            // strokes over 10 to 200 ms and 500 to 900 ms last 890 ms.
            first = first.value_or(point.t_ms);
            last = point.t_ms;
        }
    }
    return first ? last - *first : 0;
}

// A measure as people read it, as tavro.js writes it too: to the
// microsecond, without trailing zeros (a count as it is, 1234567.25 ms
// rather than 1.23457e+06).
std::string MeasureText(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", std::round(value * 1000.0) / 1000.0);
    std::string shown = text;
    // The three decimals guarantee that the zeros end at the point at the latest, so 120 goes from
    // "120.000" to "120." to "120", and 12.5 becomes "12.5".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown;
}

}  // namespace

QualityCheck CheckQuality(const std::vector<RecordStroke>& strokes, const QualityRequirements& required) {
    QualityCheck check{required, static_cast<long>(CountPoints(strokes)), 0, Extent(strokes), Duration(strokes), ""};
    // A stroke without points is not counted, so empty strokes cannot help to meet the minimum.
    for (const RecordStroke& stroke : strokes) {
        check.strokes += stroke.points.empty() ? 0 : 1;
    }
    const std::array<std::pair<double, std::string>, 4> measured = {{
        {static_cast<double>(check.points), "points"},
        {static_cast<double>(check.strokes), "strokes"},
        {static_cast<double>(check.extent), "pad units across"},
        {check.duration_ms, "ms long"},
    }};
    for (size_t i = 0; i < REQUIREMENTS.size(); ++i) {
        const long needed = required.*REQUIREMENTS[i].field;
        // A measure equal to its minimum passes.
        if (measured[i].first < static_cast<double>(needed)) {
            check.failure = "the signature has " + MeasureText(measured[i].first) + " " + measured[i].second +
                            ", at least " + std::to_string(needed) + " needed";
            break;
        }
    }
    return check;
}

bool ParseQualityRequirements(const std::string& text, QualityRequirements& required, std::string& error) {
    // Names that the text leaves out keep their defaults. Items are stored as they are read, so
    // after a false result required may hold some of them.
    required = {};
    if (text == "default") {
        return true;
    }
    const std::string usage = "--require is default or points=N,strokes=N,extent=N,duration=MS, not '" + text + "'";
    if (text.empty()) {
        error = usage;
        return false;
    }
    std::istringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        const size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const auto found = std::find_if(REQUIREMENTS.begin(), REQUIREMENTS.end(),
                                        [&](const Requirement& requirement) { return name == requirement.name; });
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        // Nine digits at most keep the value within even a 32-bit long, so std::stol cannot throw;
        // digits only also rules out signs and spaces.
        if (found == REQUIREMENTS.end() || value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            error = usage;
            return false;
        }
        required.*found->field = std::stol(value);
    }
    return true;
}

}  // namespace tavro_record
