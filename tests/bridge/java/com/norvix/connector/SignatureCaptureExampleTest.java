package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The Java example (examples/java) run as a program against the real driver
 * and the pad simulator: the capture record it writes is one tavro verify
 * calls valid and the schema in the repository accepts, and it holds the
 * points padsim sent, with times no earlier than padsim sent them.
 *
 * <p>The system properties name padsim (tavro.padsim), libTavro_OPOS.so
 * (tavro.driver), tavro (tavro.tavro), the example's jar
 * (tavro.example_jar) and the record's schema (tavro.record_schema).
 */
final class SignatureCaptureExampleTest {
    private static final long PROGRAM_WAIT_S = 60;
    // padsim sends 200 samples a second; the pen stays away for the first
    // 2 s, as pen data in the first half second of a capture would be read
    // with the start's reply. The signature is sent by 3.5 s; the example
    // captures for 8.
    private static final int SAMPLES_PER_SECOND = 200;
    private static final int LEAD_IN_SAMPLES = 400;
    private static final int CAPTURE_SECONDS = 8;

    @TempDir
    static Path padDirectory;
    private static String driver;
    private static Process padsim;
    // "x y" a point and "up" a pen-up, as padsim sends them, and the sample
    // (of 200 a second) each is sent at.
    private static final List<String> expected = new ArrayList<>();
    private static final List<Integer> expectedSamples = new ArrayList<>();

    @BeforeAll
    static void startPadsim() throws Exception {
        driver = Files.copy(Path.of(TestSupport.requiredProperty("tavro.driver")),
                padDirectory.resolve("libTavro_OPOS.so"), StandardCopyOption.REPLACE_EXISTING).toString();
        final Path recording = Files.write(padDirectory.resolve("signature.txt"), recordSignature());
        padsim = new ProcessBuilder(TestSupport.requiredProperty("tavro.padsim"), "--serial", "--baud", "115200",
                "--write-config", padDirectory.toString(), "--recording", recording.toString())
                .redirectError(ProcessBuilder.Redirect.INHERIT)
                .start();
        final BufferedReader output =
                new BufferedReader(new InputStreamReader(padsim.getInputStream(), StandardCharsets.UTF_8));
        for (String line = output.readLine(); line != null; line = output.readLine()) {
            if (line.startsWith("padsim: serving on ")) {
                return;
            }
        }
        fail("padsim ended without serving");
    }

    @AfterAll
    static void stopPadsim() throws InterruptedException {
        if (padsim != null) {
            padsim.destroy();
            padsim.waitFor();
        }
    }

    /**
     * A lead-in with the pen away, a stroke that ends with a pen-up, a pause,
     * and a stroke still down when the capture ends.
     */
    private static List<String> recordSignature() {
        final List<String> lines = new ArrayList<>();
        for (int sample = 0; sample < LEAD_IN_SAMPLES; sample++) {
            lines.add("up");
        }
        for (int point = 0; point < 150; point++) {
            addSample(lines, (100 + 5 * point) + " " + (900 - 4 * point));
        }
        addSample(lines, "up");
        for (int sample = 0; sample < 20; sample++) {
            lines.add("up");
        }
        for (int point = 0; point < 100; point++) {
            addSample(lines, (1023 - 3 * point) + " " + (point * 7));
        }
        return lines;
    }

    private static void addSample(List<String> lines, String sample) {
        expectedSamples.add(lines.size());
        lines.add(sample);
        expected.add(sample);
    }

    /** Runs the command; its output, after checking that it ended with status 0. */
    private static String run(String what, List<String> command) throws Exception {
        final Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        final String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(PROGRAM_WAIT_S, TimeUnit.SECONDS), what + " did not end");
        assertEquals(0, process.exitValue(), what + " failed: " + output);
        return output;
    }

    // The record's strokes, one line a point ("x y t") or pen-up ("up t",
    // "up null"), printed by Python's own JSON reader.
    private static final String PRINT_STROKES = String.join("\n",
            "import json, sys",
            "record = json.load(open(sys.argv[1]))",
            "for stroke in record['strokes']:",
            "    for x, y, t in stroke['points']:",
            "        print(x, y, t)",
            "    print('up', 'null' if stroke['pen_up_ms'] is None else stroke['pen_up_ms'])");

    private static final String CHECK_SCHEMA = String.join("\n",
            "import json, sys, jsonschema",
            "schema = json.load(open(sys.argv[1]))",
            "jsonschema.Draft202012Validator.check_schema(schema)",
            "error = jsonschema.exceptions.best_match(",
            "    jsonschema.Draft202012Validator(schema).iter_errors(json.load(open(sys.argv[2]))))",
            "print('valid' if error is None else error.message)");

    @Test
    @DisplayName("the example's capture record is valid, in the schema and holds what padsim sent")
    void exampleWritesAValidRecord() throws Exception {
        final Path svg = padDirectory.resolve("signature.svg");
        final Path record = padDirectory.resolve("signature-record.json");
        final String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        final String classPath =
                TestSupport.requiredProperty("tavro.example_jar") + ":" + System.getProperty("java.class.path");
        run("the example", List.of(java, "-Xcheck:jni", "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", classPath, "SignatureCapture", driver, Integer.toString(CAPTURE_SECONDS), svg.toString(),
                "RS232", record.toString()));

        final String verdict = run("tavro verify", List.of(TestSupport.requiredProperty("tavro.tavro"), "verify",
                record.toString()));
        assertTrue(verdict.contains("valid"), "tavro verify: " + verdict);
        assertEquals("valid\n", run("the schema check", List.of("python3", "-c", CHECK_SCHEMA,
                TestSupport.requiredProperty("tavro.record_schema"), record.toString())), "the schema check");

        final List<String> lines = run("reading the record", List.of("python3", "-c", PRINT_STROKES,
                record.toString())).lines().toList();
        final List<String> kept = new ArrayList<>();
        double previousMs = 0;
        for (int index = 0; index < lines.size(); index++) {
            final String[] words = lines.get(index).split(" ");
            final boolean penUp = words[0].equals("up");
            kept.add(penUp ? "up" : words[0] + " " + words[1]);
            if (penUp && words[1].equals("null")) {
                continue;
            }
            final double timeMs = Double.parseDouble(words[penUp ? 1 : 2]);
            assertTrue(timeMs >= previousMs, "line " + index + " came before the one above it: " + lines);
            if (index < expectedSamples.size()) {
                final double sentMs = expectedSamples.get(index) * 1000.0 / SAMPLES_PER_SECOND;
                assertTrue(timeMs >= sentMs, "line " + index + " received at " + timeMs
                        + " ms, before padsim sent it at " + sentMs + " ms after the start");
            }
            previousMs = timeMs;
        }
        final List<String> expectedLines = new ArrayList<>(expected);
        expectedLines.add("up");
        assertEquals(expectedLines, kept, "the record's points and pen-ups");
        assertEquals("up null", lines.get(lines.size() - 1), "the last stroke, still down at the end");
        assertTrue(Files.readString(record).contains("\"link\": \"RS232\", \"version_text\": \"TAVRO-SIM 1.0\""),
                "the record's device");
    }
}
