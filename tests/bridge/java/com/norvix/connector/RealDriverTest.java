package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.api.io.TempDir;

/**
 * The bridge with the real driver library against the pad simulator on a
 * pseudo-terminal. The system properties tavro.padsim and tavro.driver name
 * the padsim program and libTavro_OPOS.so. The driver is copied into a
 * fresh directory where padsim writes the interface file, since the driver
 * reads it from where it was loaded. The tests share that padsim, in order.
 *
 * <p>padsim sends a recorded signature of two strokes; a poller that takes
 * the queued pen data only once a second must receive every point of it, in
 * order.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
final class RealDriverTest {
    private static final long WAIT_MS = 30_000;
    private static final long POLL_PAUSE_MS = 1_000;
    private static final int REPORT_LENGTH = 5;
    private static final int PEN_POINT = 0x90;
    private static final int PEN_UP = 0x80;
    // padsim sends 200 samples a second. Pen data in the first half second
    // after the start of a capture would be read with the start's reply: the
    // pen stays away for 2 s.
    private static final int LEAD_IN_SAMPLES = 400;
    private static final int PAUSE_SAMPLES = 60;

    @TempDir
    static Path padDirectory;
    private static String driver;
    private static final List<String> expected = new ArrayList<>();
    private static Process padsim;

    @BeforeAll
    static void startPadsim() throws Exception {
        driver = Files.copy(Path.of(TestSupport.requiredProperty("tavro.driver")),
                padDirectory.resolve("libTavro_OPOS.so"), StandardCopyOption.REPLACE_EXISTING).toString();
        final Path recording = Files.write(padDirectory.resolve("signature.txt"), recordSignature(expected));
        padsim = new ProcessBuilder(TestSupport.requiredProperty("tavro.padsim"), "--serial", "--write-config",
                padDirectory.toString(), "--recording", recording.toString())
                .redirectError(ProcessBuilder.Redirect.INHERIT)
                .start();
        awaitServing(padsim);
    }

    @AfterAll
    static void stopPadsim() throws InterruptedException {
        if (padsim != null) {
            padsim.destroy();
            padsim.waitFor();
        }
    }

    @AfterEach
    void closeThePad() {
        TavroConnector.Tavro_Closej();
    }

    /**
     * The recording's lines for padsim: a lead-in with the pen away, two
     * strokes with a pause between them. Adds the pen data they send to
     * expected, as poll() writes it down.
     */
    private static List<String> recordSignature(List<String> expected) {
        final List<String> lines = new ArrayList<>();
        for (int sample = 0; sample < LEAD_IN_SAMPLES; sample++) {
            lines.add("up");
        }
        for (int point = 0; point < 300; point++) {
            addPoint(100 + 2 * point, 300 + point, lines, expected);
        }
        addPenUp(lines, expected);
        for (int sample = 1; sample < PAUSE_SAMPLES; sample++) {
            lines.add("up");
        }
        for (int point = 0; point < 200; point++) {
            addPoint(900 - 3 * point, 800 - 2 * point, lines, expected);
        }
        addPenUp(lines, expected);
        return lines;
    }

    private static void addPoint(int x, int y, List<String> lines, List<String> expected) {
        lines.add(x + " " + y);
        expected.add("point " + x + " " + y);
    }

    private static void addPenUp(List<String> lines, List<String> expected) {
        lines.add("up");
        expected.add("up");
    }

    private static void awaitServing(Process padsim) throws Exception {
        final BufferedReader output =
                new BufferedReader(new InputStreamReader(padsim.getInputStream(), StandardCharsets.UTF_8));
        for (String line = output.readLine(); line != null; line = output.readLine()) {
            System.out.println(line);
            if (line.startsWith("padsim: serving on ")) {
                return;
            }
        }
        fail("padsim ended without serving");
    }

    /** The pen data polled so far, one entry a pen report, for the test's thread to wait on. */
    private static final class PolledPenData {
        private final List<String> reports = new ArrayList<>();

        synchronized void add(String report) {
            reports.add(report);
            notifyAll();
        }

        /** The reports once there are count of them, or after WAIT_MS. */
        synchronized List<String> awaitCount(int count) throws InterruptedException {
            final long deadline = System.currentTimeMillis() + WAIT_MS;
            for (long left = WAIT_MS; reports.size() < count && left > 0;
                    left = deadline - System.currentTimeMillis()) {
                wait(left);
            }
            return List.copyOf(reports);
        }
    }

    @Test
    @Order(1)
    @DisplayName("a poller that takes the pen data once a second gets all of it; commands work during the capture")
    void captureThroughTheBridge() throws Exception {
        assertTrue(TavroConnector.Tavro_Openj("", "RS232", driver), "open fails");
        final String version = TavroConnector.Tavro_GetVersionj();
        System.out.println("version: " + version);
        assertFalse(version.isEmpty(), "the version is empty");

        final PolledPenData polled = new PolledPenData();
        final Thread poller = new Thread(() -> poll(polled), "poller");
        poller.setDaemon(true);
        poller.start();
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();

        assertEquals(expected, polled.awaitCount(expected.size()), "the pen data polled");
        // The recording has been sent: the pad is quiet while the commands
        // go to it, as pen data arriving during a command would be read as
        // its reply.
        assertTrue(TavroConnector.clearSignaturej(), "clearSignaturej during the capture fails");
        assertEquals("TAVRO-SIM 1.0", TavroConnector.Tavro_GetVersionj(), "version during the capture");
        assertTrue(TavroConnector.exitCapturej(), "exitCapturej fails");
        // A capture that ends normally reports the mapping of the pad's
        // acknowledgement of the start, which carries no refusal code.
        assertEquals((byte) 0, capture.join(WAIT_MS), "capture result");
        assertEquals(0L, TavroConnector.getDroppedCaptureBytesj(), "dropped bytes");
        poller.interrupt();
        poller.join();
        TavroConnector.Tavro_Closej();
    }

    /**
     * Opens and closes the pad through the bridge again and again: the
     * driver, loaded once, leaves no descriptor behind: none is open after
     * the cycles that was not open before them. The JVM may close one of its
     * own meanwhile, so the count alone would prove nothing. The threads are
     * printed, not checked, since the JVM starts and ends its own.
     */
    @Test
    @Order(2)
    @DisplayName("open and close 100 times leave no descriptor behind")
    void cycleOpenAndClose() throws Exception {
        final int cycles = 100;
        assertTrue(TavroConnector.Tavro_Openj("", "RS232", driver), "open fails");
        TavroConnector.Tavro_Closej();
        final List<String> descriptors = descriptorsOpen();
        final long threads = entriesOf("/proc/self/task");
        for (int cycle = 0; cycle < cycles; cycle++) {
            assertTrue(TavroConnector.Tavro_Openj("", "RS232", driver), "open fails in cycle " + cycle);
            TavroConnector.Tavro_Closej();
        }
        final List<String> after = descriptorsOpen();
        System.out.println(cycles + " open/close cycles: descriptors " + descriptors.size() + " -> " + after.size()
                + ", threads " + threads + " -> " + entriesOf("/proc/self/task"));
        after.removeAll(descriptors);
        assertEquals(List.of(), after, "descriptors opened by the cycles and left open");
    }

    /**
     * Each open descriptor as its number and what it names, "fd -> target",
     * leaving out the listing's own, whose number depends on what is free.
     */
    private static List<String> descriptorsOpen() throws Exception {
        final Path directory = Path.of("/proc/self/fd");
        final Path listing = directory.toRealPath();
        final List<String> open = new ArrayList<>();
        try (Stream<Path> entries = Files.list(directory)) {
            for (Path entry : (Iterable<Path>) entries::iterator) {
                try {
                    final Path target = Files.readSymbolicLink(entry);
                    if (!target.equals(listing)) {
                        open.add(entry.getFileName() + " -> " + target);
                    }
                } catch (NoSuchFileException closedMeanwhile) {
                    // Closed while the directory was read: not open.
                }
            }
        }
        return open;
    }

    private static long entriesOf(String directory) throws Exception {
        try (Stream<Path> entries = Files.list(Path.of(directory))) {
            return entries.count();
        }
    }

    /** Once a second, takes every queued block and writes its pen reports down. */
    private static void poll(PolledPenData polled) {
        final int[] block = new int[256];
        while (true) {
            for (byte result = TavroConnector.getCaptureDataj(block); result != TavroConnector.NO_NEW_DATA;
                    result = TavroConnector.getCaptureDataj(block)) {
                final int length = result & 0xFF;
                for (int offset = 0; offset + REPORT_LENGTH <= length; offset += REPORT_LENGTH) {
                    polled.add(describeReport(block, offset));
                }
            }
            try {
                Thread.sleep(POLL_PAUSE_MS);
            } catch (InterruptedException interrupted) {
                return;
            }
        }
    }

    private static String describeReport(int[] block, int offset) {
        if (block[offset] == PEN_UP) {
            return "up";
        }
        if (block[offset] != PEN_POINT) {
            return "report " + block[offset];
        }
        final int x = (block[offset + 2] & 0x7F) | ((block[offset + 1] & 0x38) << 4);
        final int y = (block[offset + 3] & 0x7F) | ((block[offset + 1] & 0x07) << 7);
        return "point " + x + " " + y;
    }
}
