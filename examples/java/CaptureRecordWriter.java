import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.time.Instant;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Writes a capture as the capture record that {@code tavro capture --json}
 * writes (tools/tavro/record/capture-record.schema.json, version 1), so that
 * {@code tavro verify} checks it: the points with their receive times, the
 * strokes, and the SHA-256 over the points' canonical form, which is the
 * strokes as compact JSON with every time in ms with exactly three decimals.
 *
 * <p>What this program does not learn is left out of "device", as the schema
 * allows: the bridge gives the link and the pad's version text, not the
 * configuration's ids, port or baud rate.
 */
final class CaptureRecordWriter {
    private static final DateTimeFormatter UTC =
            DateTimeFormatter.ofPattern("uuuu-MM-dd'T'HH:mm:ss.SSS'Z'", Locale.ROOT).withZone(ZoneOffset.UTC);

    /**
     * What the record says of one capture.
     *
     * @param link "RS232" or "USBHID"
     * @param versionText the pad's version text from Tavro_GetVersionj, "" when it was not read
     * @param driverVersion the version of the driver library
     * @param start when startCapturej was called
     * @param end when the capture ended
     * @param droppedPenBytes the bytes the bridge's queue lost (getDroppedCaptureBytesj)
     * @param strokes the capture's strokes with their times
     */
    record Capture(String link, String versionText, String driverVersion, Instant start, Instant end,
            long droppedPenBytes, TimedStrokes strokes) {}

    private CaptureRecordWriter() {}

    /** The record as JSON text, laid out as tavro writes it. */
    static String recordJson(Capture capture) {
        final List<String> strokes = new ArrayList<>();
        for (TimedStrokes.Stroke stroke : capture.strokes.strokes()) {
            strokes.add(strokeJson(stroke, ", ", ": "));
        }
        final String strokesJson = strokes.isEmpty() ? "[]" : "[\n    " + String.join(",\n    ", strokes) + "\n  ]";
        final String[][] members = {
            {"format", text("tavro-capture-record")},
            {"version", "1"},
            {"device", deviceJson(capture)},
            {"driver_version", text(capture.driverVersion)},
            {"start_utc", text(utc(capture.start))},
            {"end_utc", text(utc(capture.end))},
            {"coordinate_range", "{\"x\": [0, 1023], \"y\": [0, 1023]}"},
            {"time", "{\"source\": \"host-receive-time\", \"clock\": \"monotonic\", \"unit\": \"ms\", "
                    + "\"origin\": \"capture-start\"}"},
            {"channels", "[\"x\", \"y\", \"t\"]"},
            {"strokes", strokesJson},
            {"point_count", Integer.toString(capture.strokes.pointCount())},
            {"stroke_count", Integer.toString(capture.strokes.strokes().size())},
            {"dropped_pen_bytes", Long.toString(capture.droppedPenBytes)},
            {"points_sha256", text(sha256Hex(canonicalPoints(capture.strokes)))},
        };
        final StringBuilder json = new StringBuilder("{");
        for (int index = 0; index < members.length; index++) {
            json.append(index == 0 ? "\n  " : ",\n  ")
                    .append(text(members[index][0]))
                    .append(": ")
                    .append(members[index][1]);
        }
        return json.append("\n}\n").toString();
    }

    /** The strokes as compact JSON: the text the record's points_sha256 is taken over. */
    static String canonicalPoints(TimedStrokes strokes) {
        final List<String> items = new ArrayList<>();
        for (TimedStrokes.Stroke stroke : strokes.strokes()) {
            items.add(strokeJson(stroke, ",", ":"));
        }
        return "[" + String.join(",", items) + "]";
    }

    private static String strokeJson(TimedStrokes.Stroke stroke, String item, String key) {
        final List<String> points = new ArrayList<>();
        for (TimedStrokes.Point point : stroke.points) {
            points.add("[" + point.x() + item + point.y() + item + ms(point.timeMs()) + "]");
        }
        final String penUp = stroke.penUpMs == null ? "null" : ms(stroke.penUpMs);
        return "{\"points\"" + key + "[" + String.join(item, points) + "]" + item + "\"pen_up_ms\"" + key + penUp
                + "}";
    }

    private static String deviceJson(Capture capture) {
        final StringBuilder device = new StringBuilder("{\"link\": ").append(text(capture.link));
        if (!capture.versionText.isEmpty()) {
            device.append(", \"version_text\": ").append(text(capture.versionText));
        }
        return device.append('}').toString();
    }

    /** ms with exactly three decimals, rounded to the microsecond. */
    static String ms(double timeMs) {
        final long microseconds = Math.round(timeMs * 1000);
        return microseconds / 1000 + "." + String.format(Locale.ROOT, "%03d", microseconds % 1000);
    }

    private static String utc(Instant time) {
        return UTC.format(time.truncatedTo(ChronoUnit.MILLIS));
    }

    /**
     * A JSON string. Characters from U+0080 to U+00FF (the version text's
     * bytes above 127) and control characters are written as \\u00XX, as
     * tavro writes the version text, so the record shows the pad's bytes.
     */
    static String text(String value) {
        final StringBuilder json = new StringBuilder("\"");
        for (char c : value.toCharArray()) {
            if (c == '"' || c == '\\') {
                json.append('\\').append(c);
            } else if (c < 0x20 || (c >= 0x7F && c <= 0xFF)) {
                json.append(String.format(Locale.ROOT, "\\u%04x", (int) c));
            } else {
                json.append(c);
            }
        }
        return json.append('"').toString();
    }

    private static String sha256Hex(String text) {
        try {
            final byte[] digest = MessageDigest.getInstance("SHA-256").digest(text.getBytes(StandardCharsets.UTF_8));
            final StringBuilder hex = new StringBuilder();
            for (byte value : digest) {
                hex.append(String.format(Locale.ROOT, "%02x", value & 0xFF));
            }
            return hex.toString();
        } catch (NoSuchAlgorithmException missing) {
            throw new IllegalStateException("every Java platform has SHA-256", missing);
        }
    }
}
