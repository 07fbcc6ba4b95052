/*
 * Parses the JSON text of a capture record and rebuilds the record from it, refusing whatever
 * departs from the expected shape. Small helpers check one kind of value each and throw Malformed
 * with the place of the fault. ReadMembers uses them for the capture itself, and ReadProof then
 * adds quality, binding and signature. ReadRecord catches these exceptions and the JSON library's
 * own and turns them into a message. Hashes and signatures are taken as text here and not
 * verified; that is VerifyRecord's work.
 */
#include "record/record_reader.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "record/json_text.h"
#include "record/record_json.h"

namespace tavro_record {
namespace {

using Json = nlohmann::json;

// A member that is not as the writer writes it; what names where.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Refuses extra members but does not ask for missing ones; Member does that. It also establishes
// that the value is an object, so callers run it before they look anything up.
void OnlyMembers(const Json& object, const std::string& where, const std::set<std::string>& allowed) {
    if (!object.is_object()) {
        throw Malformed(where + " is not an object");
    }
    for (const auto& item : object.items()) {
        if (allowed.count(item.key()) == 0) {
            throw Malformed(where + " has an unknown member '" + item.key() + "'");
        }
    }
}

// The reference points into the parsed tree and is good only while that tree lives. A member that
// is present with the value null is returned, not refused; the caller decides what null means.
const Json& Member(const Json& object, const std::string& where, const std::string& key) {
    if (!object.contains(key)) {
        throw Malformed(where + " has no '" + key + "'");
    }
    return object.at(key);
}

std::string Text(const Json& object, const std::string& where, const std::string& key) {
    const Json& value = Member(object, where, key);
    if (!value.is_string()) {
        throw Malformed(where + "." + key + " is not a string");
    }
    return value.get<std::string>();
}

// Only a missing member gives an empty result. One that is present but null or a number still
// throws, through Text.
std::optional<std::string> OptionalText(const Json& object, const std::string& where, const std::string& key) {
    return object.contains(key) ? std::optional(Text(object, where, key)) : std::nullopt;
}

// A number written as 5.0 is a floating one to the library and is refused. One too large for
// int64_t turns negative in the conversion, as 18446744073709551615 becomes -1, and fails the
// lower bound, which holds because the callers here pass a low of 0 or 1.
int64_t Whole(const Json& value, const std::string& where, int64_t low, int64_t high) {
    if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high) {
        throw Malformed(where + " is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value.get<int64_t>();
}

double Ms(const Json& value, const std::string& where) {
    // Three decimals at most: the canonical forms write three, and a value
    // they would round is not the value the record shows.
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
        std::stod(JsonMs(value.get<double>())) != value.get<double>()) {
        throw Malformed(where + " is not a time in ms with at most three decimals");
    }
    return value.get<double>();
}

// Compares parsed values and not text: spacing and the order of an object's members do not matter,
// the order of an array's elements does.
void Expect(const Json& object, const std::string& key, const Json& expected) {
    if (Member(object, "the record", key) != expected) {
        throw Malformed("the record's " + key + " is not " + expected.dump());
    }
}

TimedPoint ReadPoint(const Json& point, const std::string& where) {
    if (!point.is_array() || point.size() != 3) {
        throw Malformed(where + " is not [x, y, t]");
    }
    // The bounds also make the casts to int lossless.
    return {static_cast<int>(Whole(point[0], where + " x", 0, COORDINATE_MAX)),
            static_cast<int>(Whole(point[1], where + " y", 0, COORDINATE_MAX)), Ms(point[2], where + " t")};
}

RecordStroke ReadStroke(const Json& stroke, const std::string& where) {
    OnlyMembers(stroke, where, {"points", "pen_up_ms"});
    const Json& points = Member(stroke, where, "points");
    if (!points.is_array()) {
        throw Malformed(where + ".points is not an array");
    }
    RecordStroke read;
    // The index goes into the name, so a fault deep in a long record reads as
    // "strokes[2].points[7] t is not a time in ms with at most three decimals".
    for (size_t p = 0; p < points.size(); ++p) {
        read.points.push_back(ReadPoint(points[p], where + ".points[" + std::to_string(p) + "]"));
    }
    // The member must be there even when there is no pen-up time: null leaves pen_up_ms empty, a
    // missing member is an error.
    const Json& pen_up = Member(stroke, where, "pen_up_ms");
    if (!pen_up.is_null()) {
        read.pen_up_ms = Ms(pen_up, where + ".pen_up_ms");
    }
    return read;
}

// Each member may be missing and then stays empty, so an empty object is a device of which nothing
// is recorded.
DeviceIdentity ReadDevice(const Json& device) {
    const std::string where = "the record's device";
    OnlyMembers(device, where, {"link", "version_text", "usb_vid", "usb_pid", "serial_port", "baud_rate"});
    // Filled by position, so the order here has to follow the order of DeviceIdentity's members.
    // The two empty places, version_text and baud_rate, are filled below because they need more
    // than a plain string.
    DeviceIdentity read{OptionalText(device, where, "link"),        std::nullopt,
                        OptionalText(device, where, "usb_vid"),     OptionalText(device, where, "usb_pid"),
                        OptionalText(device, where, "serial_port"), std::nullopt};
    if (device.contains("version_text")) {
        // The string must exist before BytesFromJson can write into it. The text stands for raw
        // bytes, one a character, which is why a character above U+00FF cannot be taken.
        read.version_text.emplace();
        if (!BytesFromJson(Text(device, where, "version_text"), *read.version_text)) {
            throw Malformed(where + ".version_text holds a character above U+00FF");
        }
    }
    if (device.contains("baud_rate")) {
        // Zero is refused as a rate, and the upper bound fits a long even where that has 32 bits.
        read.baud_rate = static_cast<long>(Whole(device.at("baud_rate"), where + ".baud_rate", 1, INT32_MAX));
    }
    return read;
}

CaptureRecord ReadMembers(const Json& json) {
    // A member added to the record has to be added to this list too, or its records are refused.
    // The list includes quality, document, signer and signature, which may be missing and are left
    // to ReadProof.
    OnlyMembers(json, "the record",
                {"format", "version", "device", "driver_version", "start_utc", "end_utc", "coordinate_range", "time",
                 "channels", "strokes", "point_count", "stroke_count", "dropped_pen_bytes", "points_sha256", "document",
                 "signer", "signature", "quality"});
    // These five members are fixed: they are compared and not stored. Format and version go first,
    // so a record of another version is named as such before its device or strokes are looked at.
    Expect(json, "format", RECORD_FORMAT);
    Expect(json, "version", RECORD_VERSION);
    Expect(json, "coordinate_range", Json::parse(R"({"x": [0, 1023], "y": [0, 1023]})"));
    Expect(json, "time", Json::parse(R"({"source": "host-receive-time", "clock": "monotonic", "unit": "ms",
                                         "origin": "capture-start"})"));
    Expect(json, "channels", Json::parse(R"(["x", "y", "t"])"));
    CaptureRecord record;
    record.device = ReadDevice(Member(json, "the record", "device"));
    record.driver_version = Text(json, "the record", "driver_version");
    record.start_utc = Text(json, "the record", "start_utc");
    record.end_utc = Text(json, "the record", "end_utc");
    const Json& strokes = Member(json, "the record", "strokes");
    if (!strokes.is_array()) {
        throw Malformed("the record's strokes is not an array");
    }
    for (size_t s = 0; s < strokes.size(); ++s) {
        record.strokes.push_back(ReadStroke(strokes[s], "strokes[" + std::to_string(s) + "]"));
    }
    // Kept as written and not compared with the strokes, so that VerifyRecord can report a
    // difference as a Points finding. The stroke count below is not stored in the record, so it
    // has to be compared here.
    record.point_count =
        static_cast<size_t>(Whole(Member(json, "the record", "point_count"), "point_count", 0, INT32_MAX));
    if (static_cast<size_t>(Whole(Member(json, "the record", "stroke_count"), "stroke_count", 0, INT32_MAX)) !=
        record.strokes.size()) {
        throw Malformed("the record's stroke_count is not the number of its strokes");
    }
    // Null means that the number is not known and leaves the member empty, which is not the same
    // as 0, none dropped.
    const Json& dropped = Member(json, "the record", "dropped_pen_bytes");
    if (!dropped.is_null()) {
        record.dropped_pen_bytes = static_cast<uint32_t>(Whole(dropped, "dropped_pen_bytes", 0, UINT32_MAX));
    }
    record.points_sha256 = Text(json, "the record", "points_sha256");
    return record;
}

// The check as written; a failed one keeps a failure of its own words,
// since the record holds the measures, not the message.
QualityCheck ReadQuality(const Json& quality) {
    const std::string where = "the record's quality";
    OnlyMembers(quality, where, {"required", "measured", "passed"});
    const Json& required = Member(quality, where, "required");
    const Json& measured = Member(quality, where, "measured");
    // Both objects have the same four members. This refuses others, and the reads below refuse a
    // missing one.
    OnlyMembers(required, where + ".required", {"points", "strokes", "extent", "duration_ms"});
    OnlyMembers(measured, where + ".measured", {"points", "strokes", "extent", "duration_ms"});
    const auto whole = [&](const Json& object, const char* key) {
        return static_cast<long>(Whole(Member(object, where, key), where + "." + key, 0, INT32_MAX));
    };
    // Filled by position, the required measures first. The measured duration may have decimals and
    // goes through Ms, while the required one must be whole. The last member, the failure text,
    // stays empty for a check that passed.
    QualityCheck read{{whole(required, "points"), whole(required, "strokes"), whole(required, "extent"),
                       whole(required, "duration_ms")},
                      whole(measured, "points"),
                      whole(measured, "strokes"),
                      whole(measured, "extent"),
                      Ms(Member(measured, where, "duration_ms"), where + ".measured.duration_ms"),
                      ""};
    const Json& passed = Member(quality, where, "passed");
    if (!passed.is_boolean()) {
        throw Malformed(where + ".passed is not true or false");
    }
    // The result is taken as written and not worked out again from the measures.
    if (!passed.get<bool>()) {
        read.failure = "failed";
    }
    return read;
}

// Each group is read only when present. A group that is there must be complete, since Text throws
// for a member it lacks.
void ReadProof(const Json& json, CaptureRecord& record) {
    if (json.contains("quality")) {
        record.quality = ReadQuality(json.at("quality"));
    }
    if (json.contains("document")) {
        const Json& document = json.at("document");
        OnlyMembers(document, "the record's document", {"name", "sha256"});
        record.document = DocumentBinding{Text(document, "document", "name"), Text(document, "document", "sha256")};
    }
    if (json.contains("signer")) {
        const Json& signer = json.at("signer");
        OnlyMembers(signer, "the record's signer", {"algorithm", "public_key_pem", "fingerprint"});
        // Checked and then dropped: the record's signer holds only the key and its fingerprint.
        if (Text(signer, "signer", "algorithm") != "Ed25519") {
            throw Malformed("the record's signer.algorithm is not Ed25519");
        }
        record.signer = RecordSigner{Text(signer, "signer", "public_key_pem"), Text(signer, "signer", "fingerprint")};
    }
    if (json.contains("signature")) {
        record.signature = Text(json, "the record", "signature");
    }
    // Both or neither. A signer with an empty signature gives true != false and throws, a
    // signature without a signer gives false != true and throws too; with neither the two sides
    // are equal and the record is simply unsigned.
    if (record.signer.has_value() != !record.signature.empty()) {
        throw Malformed("the record has a signer without a signature or a signature without a signer");
    }
}

}  // namespace

bool ReadRecord(const std::string& text, CaptureRecord& record, std::string& error) {
    try {
        const Json json = Json::parse(text);
        // Built aside and moved over only after ReadProof has succeeded, so on false the caller's
        // record is unchanged.
        CaptureRecord read = ReadMembers(json);
        ReadProof(json, read);
        record = std::move(read);
        return true;
    } catch (const Json::exception& failure) {
        error = std::string("not JSON: ") + failure.what();
    } catch (const Malformed& failure) {
        error = failure.what();
    }
    return false;
}

}  // namespace tavro_record
