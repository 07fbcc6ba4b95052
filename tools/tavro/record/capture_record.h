#pragma once

// The capture record: one document per capture that keeps the raw points
// with their times, where they came from, and what proves them unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro_record {

inline constexpr const char* RECORD_FORMAT = "tavro-capture-record";
inline constexpr int RECORD_VERSION = 1;
// The pad's coordinates run from 0 to this on both axes.
inline constexpr int COORDINATE_MAX = 1023;
// What a point's time is: it is taken on the host, not by the pad.
inline constexpr const char* TIME_SOURCE = "host-receive-time";

// t_ms: monotonic ms since the capture began at which the point's report
// reached the driver's callback; kept to the microsecond.
struct TimedPoint {
    int x;
    int y;
    double t_ms;
};

// One pen-down to pen-up: the pen went down at the first point's time.
// pen_up_ms is empty when the capture ended with the pen down.
struct RecordStroke {
    std::vector<TimedPoint> points;
    std::optional<double> pen_up_ms;
};

// The pad and the link it was reached over. USB HID gives the ids, the
// serial link the port and baud rate. version_text holds the pad's bytes as
// they came. What the program that captured did not learn is left out (the
// service's downloads have the version only when its page read it).
struct DeviceIdentity {
    std::optional<std::string> link;
    std::optional<std::string> version_text;
    std::optional<std::string> usb_vid;
    std::optional<std::string> usb_pid;
    std::optional<std::string> serial_port;
    std::optional<long> baud_rate;
};

// The document that was signed: its file name and the SHA-256 of its bytes.
struct DocumentBinding {
    std::string name;
    std::string sha256;
};

// Who signed the record: the Ed25519 public key (PEM) and the SHA-256 of its
// DER form, as `openssl pkey -pubin -outform DER | sha256sum` prints it.
struct RecordSigner {
    std::string public_key_pem;
    std::string fingerprint;
};

// The defaults refuse a single tap: a tap gives a few points in one place
// within a few reports.
struct QualityRequirements {
    long points = 20;
    long strokes = 1;
    long extent = 100;       // pad units, the wider of the ink's width and height
    long duration_ms = 300;  // from the first point to the last
};

struct QualityCheck {
    QualityRequirements required;
    long points = 0;
    long strokes = 0;
    long extent = 0;
    double duration_ms = 0;
    // The first requirement not met, for people; "" when all are.
    std::string failure;

    bool Passed() const { return failure.empty(); }
};

struct CaptureRecord {
    DeviceIdentity device;
    std::string driver_version;
    std::string start_utc;  // ISO 8601 with ms, "Z"
    std::string end_utc;
    std::vector<RecordStroke> strokes;
    size_t point_count = 0;
    // Pen data the driver dropped; empty when the driver does not count it.
    std::optional<uint32_t> dropped_pen_bytes;
    std::string points_sha256;
    // What tavro capture --require checked, and what it found.
    std::optional<QualityCheck> quality;
    std::optional<DocumentBinding> document;
    std::optional<RecordSigner> signer;
    std::string signature;  // base64 Ed25519 signature; "" when unsigned
};

size_t CountPoints(const std::vector<RecordStroke>& strokes);

}  // namespace tavro_record
