/*
 * Builds the JSON text of a capture record by joining strings, in a spaced layout for storage and
 * a compact one for hashing and signing. RecordMembers sets the order of the members for both,
 * taking nested values from the smaller builders, and Object joins names and values. Changing a
 * name, the order or a number's format here changes the canonical bytes, and hashes and signatures
 * made over the earlier bytes no longer match.
 */
#include "record/record_json.h"

#include <utility>

#include "record/json_text.h"

namespace tavro_record {

size_t CountPoints(const std::vector<RecordStroke>& strokes) {
    size_t count = 0;
    for (const RecordStroke& stroke : strokes) {
        count += stroke.points.size();
    }
    return count;
}

namespace {

// How members and items are separated: compact for the canonical forms,
// with a space after each for people.
struct Layout {
    const char* item;
    const char* key;
    // Affects only the list of strokes; the line breaks between the record's own members come from
    // RecordJson.
    bool one_stroke_a_line;
};

constexpr Layout CANONICAL{",", ":", false};
constexpr Layout STORED{", ", ": ", true};

using Members = std::vector<std::pair<std::string, std::string>>;

// Only the keys are escaped here: each value must already be JSON text, so strings go through
// JsonText or JsonBytes first. No members give "{}".
std::string Object(const Members& members, const Layout& layout) {
    std::string json = "{";
    for (const auto& [key, value] : members) {
        // The text starts as "{", so a length above 1 means that a member precedes and a separator
        // is due: {"x":1,"y":2} in the canonical layout.
        json += (json.size() > 1 ? layout.item : "") + JsonText(key) + layout.key + value;
    }
    return json + "}";
}

std::string StrokeJson(const RecordStroke& stroke, const Layout& layout) {
    std::string points = "[";
    for (const TimedPoint& point : stroke.points) {
        // The same length test as in Object. A point at 10, 20 and 12.345 ms becomes
        // [10,20,12.345] in the canonical layout.
        points += (points.size() > 1 ? layout.item : "") + std::string("[") + std::to_string(point.x) + layout.item +
                  std::to_string(point.y) + layout.item + JsonMs(point.t_ms) + "]";
    }
    points += "]";
    // A stroke with no pen-up time says null instead of dropping the member, so strokes have the
    // same shape throughout.
    const std::string pen_up = stroke.pen_up_ms ? JsonMs(*stroke.pen_up_ms) : "null";
    return Object({{"points", points}, {"pen_up_ms", pen_up}}, layout);
}

std::string StrokesJson(const std::vector<RecordStroke>& strokes, const Layout& layout) {
    const std::string before = layout.one_stroke_a_line ? "\n    " : "";
    std::string json = "[";
    for (size_t s = 0; s < strokes.size(); ++s) {
        json += (s == 0 ? "" : layout.item) + before + StrokeJson(strokes[s], layout);
    }
    // The closing bracket moves to its own line only after strokes; an empty list is "[]" in both
    // layouts.
    return json + (layout.one_stroke_a_line && !strokes.empty() ? "\n  ]" : "]");
}

// Fields that are not set are left out, not written as null, so a device with nothing known gives
// "{}".
std::string DeviceJson(const DeviceIdentity& device, const Layout& layout) {
    Members members;
    if (device.link) {
        members.emplace_back("link", JsonText(*device.link));
    }
    if (device.version_text) {
        // Written byte by byte, unlike its neighbours, so that BytesFromJson can restore the exact
        // bytes whether or not they form valid UTF-8.
        members.emplace_back("version_text", JsonBytes(*device.version_text));
    }
    if (device.usb_vid) {
        members.emplace_back("usb_vid", JsonText(*device.usb_vid));
    }
    if (device.usb_pid) {
        members.emplace_back("usb_pid", JsonText(*device.usb_pid));
    }
    if (device.serial_port) {
        members.emplace_back("serial_port", JsonText(*device.serial_port));
    }
    if (device.baud_rate) {
        members.emplace_back("baud_rate", std::to_string(*device.baud_rate));
    }
    return Object(members, layout);
}

std::string RangeJson(const Layout& layout) {
    const std::string axis = std::string("[0") + layout.item + std::to_string(COORDINATE_MAX) + "]";
    return Object({{"x", axis}, {"y", axis}}, layout);
}

std::string TimeJson(const Layout& layout) {
    return Object({{"source", JsonText(TIME_SOURCE)},
                   {"clock", JsonText("monotonic")},
                   {"unit", JsonText("ms")},
                   {"origin", JsonText("capture-start")}},
                  layout);
}

// The required duration is a whole number while the measured one has three decimals. The failure
// text is not written, only whether the check passed.
std::string QualityJson(const QualityCheck& quality, const Layout& layout) {
    const QualityRequirements& required = quality.required;
    return Object({{"required", Object({{"points", std::to_string(required.points)},
                                        {"strokes", std::to_string(required.strokes)},
                                        {"extent", std::to_string(required.extent)},
                                        {"duration_ms", std::to_string(required.duration_ms)}},
                                       layout)},
                   {"measured", Object({{"points", std::to_string(quality.points)},
                                        {"strokes", std::to_string(quality.strokes)},
                                        {"extent", std::to_string(quality.extent)},
                                        {"duration_ms", JsonMs(quality.duration_ms)}},
                                       layout)},
                   {"passed", quality.Passed() ? "true" : "false"}},
                  layout);
}

Members RecordMembers(const CaptureRecord& record, const Layout& layout) {
    // point_count and points_sha256 are copied from the record, not worked out here, so they must
    // be set beforehand. stroke_count is the length of the list and includes empty strokes, which
    // CheckQuality leaves out of its count.
    Members members = {
        {"format", JsonText(RECORD_FORMAT)},
        {"version", std::to_string(RECORD_VERSION)},
        {"device", DeviceJson(record.device, layout)},
        {"driver_version", JsonText(record.driver_version)},
        {"start_utc", JsonText(record.start_utc)},
        {"end_utc", JsonText(record.end_utc)},
        {"coordinate_range", RangeJson(layout)},
        {"time", TimeJson(layout)},
        {"channels", std::string("[\"x\"") + layout.item + "\"y\"" + layout.item + "\"t\"]"},
        {"strokes", StrokesJson(record.strokes, layout)},
        {"point_count", std::to_string(record.point_count)},
        {"stroke_count", std::to_string(record.strokes.size())},
        {"dropped_pen_bytes", record.dropped_pen_bytes ? std::to_string(*record.dropped_pen_bytes) : "null"},
        {"points_sha256", JsonText(record.points_sha256)},
    };
    // The quality, document and signer members are absent when unset, whereas dropped_pen_bytes
    // above stays as null; the two cases give different canonical bytes.
    if (record.quality) {
        members.emplace_back("quality", QualityJson(*record.quality, layout));
    }
    if (record.document) {
        members.emplace_back("document", Object({{"name", JsonText(record.document->name)},
                                                 {"sha256", JsonText(record.document->sha256)}},
                                                layout));
    }
    if (record.signer) {
        members.emplace_back("signer", Object({{"algorithm", JsonText("Ed25519")},
                                               {"public_key_pem", JsonText(record.signer->public_key_pem)},
                                               {"fingerprint", JsonText(record.signer->fingerprint)}},
                                              layout));
    }
    return members;
}

}  // namespace

std::string RecordJson(const CaptureRecord& record) {
    Members members = RecordMembers(record, STORED);
    // An empty signature stands for an unsigned record, which gets no such member.
    if (!record.signature.empty()) {
        members.emplace_back("signature", JsonText(record.signature));
    }
    std::string json = "{";
    for (size_t m = 0; m < members.size(); ++m) {
        // Joined here and not by Object, whose separators have no line breaks.
        json += (m == 0 ? "\n  " : ",\n  ") + JsonText(members[m].first) + ": " + members[m].second;
    }
    return json + "\n}\n";
}

// One stroke with a single point at 10, 20 and 0 ms and no pen-up time gives
// [{"points":[[10,20,0.000]],"pen_up_ms":null}].
std::string CanonicalPoints(const std::vector<RecordStroke>& strokes) { return StrokesJson(strokes, CANONICAL); }

// The signer's key and fingerprint are among these bytes, so the signer must be set before
// signing; adding the signature afterwards leaves them unchanged.
std::string CanonicalRecord(const CaptureRecord& record) { return Object(RecordMembers(record, CANONICAL), CANONICAL); }

}  // namespace tavro_record
