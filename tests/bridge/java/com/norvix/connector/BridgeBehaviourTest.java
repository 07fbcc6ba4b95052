package com.norvix.connector;

import static java.nio.charset.StandardCharsets.US_ASCII;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.BooleanSupplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The bridge against the scripted test driver, in this JVM. The system
 * properties tavro.driver and tavro.driver_without_clear name the scripted
 * driver library and a build of it that lacks Tavro_ClearSignature.
 */
final class BridgeBehaviourTest {
    private static final long CAPTURE_END_MS = 10_000;
    private static final long OPEN_CLOSE_LOOP_MS = 3_000;
    private static final long CALLS_WAIT_MS = 10_000;

    private static String driver;
    private static String driverWithoutClear;
    @TempDir
    static Path workDirectory;

    @BeforeAll
    static void findDrivers() {
        driver = TestSupport.requiredProperty("tavro.driver");
        driverWithoutClear = TestSupport.requiredProperty("tavro.driver_without_clear");
    }

    @AfterEach
    void closeThePad() {
        TavroConnector.Tavro_Closej();
    }

    private static boolean open(DriverScript script, String library) {
        return TavroConnector.Tavro_Openj(script.path(), "RS232", library);
    }

    private static void checkGoodOpenWorks() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        assertTrue(open(script, driver), "a good open after a failed one fails");
        assertEquals("TEST", TavroConnector.Tavro_GetVersionj(), "version after reopening");
        TavroConnector.Tavro_Closej();
    }

    @Test
    @DisplayName("open passes the texts, loads the driver, close unloads it")
    void openAndClose() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        assertTrue(open(script, driver), "open fails");
        assertEquals(List.of("Pay_Open RS232"), script.log(), "calls after open");
        assertTrue(TestSupport.isLoaded(driver), "the driver is not loaded after open");
        TavroConnector.Tavro_Closej();
        assertEquals(List.of("Pay_Open RS232", "Pay_Close"), script.log(), "calls after close");
        assertFalse(TestSupport.isLoaded(driver), "the driver is still loaded after close");
    }

    @Test
    @DisplayName("a path that does not load fails, a good open follows")
    void pathsThatDoNotLoad() throws Exception {
        final Path textFile = Files.writeString(workDirectory.resolve("not-a-library.so"), "text");
        final String[] paths = {workDirectory.resolve("missing.so").toString(), textFile.toString(),
                workDirectory.toString(), ""};
        for (String path : paths) {
            final DriverScript script = new DriverScript(workDirectory);
            assertFalse(open(script, path), "open succeeds with \"" + path + "\"");
            checkGoodOpenWorks();
        }
    }

    @Test
    @DisplayName("a driver without one export fails")
    void driverMissingAnExport() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        assertFalse(open(script, driverWithoutClear), "open succeeds without Tavro_ClearSignature");
        assertEquals(List.of(), script.log(), "calls into an incomplete driver");
        assertFalse(TestSupport.isLoaded(driverWithoutClear), "the incomplete driver stays loaded");
        checkGoodOpenWorks();
    }

    @ParameterizedTest(name = "a refused Pay_Open ({0}) fails and unloads")
    @ValueSource(ints = {0, 2, 99, 205})
    void refusedOpen(int code) throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "open " + code);
        assertFalse(open(script, driver), "open succeeds when Pay_Open returns " + code);
        assertEquals(List.of("Pay_Open RS232"), script.log(), "calls after Pay_Open " + code);
        assertFalse(TestSupport.isLoaded(driver), "the driver stays loaded after Pay_Open " + code);
        checkGoodOpenWorks();
    }

    private record VersionCase(String scriptLine, String expected) {}

    private static Stream<VersionCase> versionCases() {
        final byte[] long130 = new byte[130];
        for (int index = 0; index < long130.length; index++) {
            long130[index] = (byte) ('a' + index % 26);
        }
        final String first127 = new String(long130, 0, 127, US_ASCII);
        return Stream.of(
            new VersionCase("version 1 " + DriverScript.hex("TAVRO 2.1".getBytes(US_ASCII)), "TAVRO 2.1"),
            new VersionCase("version 0 414243", ""),
            new VersionCase("version 99 414243", ""),
            new VersionCase("version 1", ""),
            new VersionCase("version 1 " + DriverScript.hex(long130), first127),
            new VersionCase("version 1 4142004344", "AB"),
            new VersionCase("version 1 " + DriverScript.hex(byteRange(1, 127)), latin1(byteRange(1, 127))),
            new VersionCase("version 1 " + DriverScript.hex(byteRange(128, 127)), latin1(byteRange(128, 127))),
            new VersionCase("version 1 " + DriverScript.hex(byteRange(255, 1)), "\u00ff"),
            new VersionCase("version 1 41f09f988042", "A\u00f0\u009f\u0098\u0080B"),
            new VersionCase("version 1 41e282", "A\u00e2\u0082"));
    }

    @ParameterizedTest(name = "version text: {0}")
    @MethodSource("versionCases")
    void versionTexts(VersionCase versionCase) throws Exception {
        final DriverScript script = new DriverScript(workDirectory, versionCase.scriptLine);
        assertTrue(open(script, driver), "open fails");
        assertEquals(versionCase.expected, TavroConnector.Tavro_GetVersionj(), versionCase.scriptLine);
    }

    /** The bytes first, first + 1, ... (count of them). */
    private static byte[] byteRange(int first, int count) {
        final byte[] bytes = new byte[count];
        for (int index = 0; index < count; index++) {
            bytes[index] = (byte) (first + index);
        }
        return bytes;
    }

    /** Each byte as the character of its code, as the bridge reads the version. */
    private static String latin1(byte[] bytes) {
        return new String(bytes, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    @Test
    @DisplayName("calls without an open pad")
    void callsWithoutOpen() throws Exception {
        TavroConnector.Tavro_Closej();
        assertEquals("", TavroConnector.Tavro_GetVersionj(), "version");
        assertEquals((byte) -55, TavroConnector.startCapturej(), "startCapturej");
        assertEquals(TavroConnector.CAPTURE_NOT_OPEN, TavroConnector.startCapturej(), "startCapturej");
        assertFalse(TavroConnector.exitCapturej(), "exitCapturej succeeds");
        assertFalse(TavroConnector.clearSignaturej(), "clearSignaturej succeeds");
        checkGoodOpenWorks();
    }

    private record ResultCase(int exitCode, int clearCode, boolean exitExpected, boolean clearExpected) {}

    private static Stream<ResultCase> resultCases() {
        return Stream.of(
            new ResultCase(1, 1, true, true),
            new ResultCase(0, 0, false, false),
            new ResultCase(201, 201, false, true),
            new ResultCase(205, 99, false, true));
    }

    @ParameterizedTest(name = "exit and clear results: {0}")
    @MethodSource("resultCases")
    void exitAndClearResults(ResultCase resultCase) throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "exit " + resultCase.exitCode,
                "clear " + resultCase.clearCode);
        assertTrue(open(script, driver), "open fails");
        assertEquals(resultCase.exitExpected, TavroConnector.exitCapturej(),
                "exitCapturej with " + resultCase.exitCode);
        assertEquals(resultCase.clearExpected, TavroConnector.clearSignaturej(),
                "clearSignaturej with " + resultCase.clearCode);
    }

    private static byte[] bytes(int... values) {
        final byte[] result = new byte[values.length];
        for (int index = 0; index < values.length; index++) {
            result[index] = (byte) values[index];
        }
        return result;
    }

    private static byte[] countingBytes(int length) {
        final byte[] result = new byte[length];
        for (int index = 0; index < length; index++) {
            result[index] = (byte) (index + 56);
        }
        return result;
    }

    /** The pieces of bytes with these lengths, one after another. */
    private static List<byte[]> pieces(byte[] bytes, int... lengths) {
        final List<byte[]> result = new ArrayList<>();
        int offset = 0;
        for (int length : lengths) {
            result.add(Arrays.copyOfRange(bytes, offset, offset + length));
            offset += length;
        }
        assertEquals(bytes.length, offset, "the pieces' total");
        return result;
    }

    /** Block {@code index} of a stream, at least 2 bytes long: the index, then bytes counting on from it. */
    private static byte[] numberedBlock(int index, int length) {
        final byte[] block = new byte[length];
        block[0] = (byte) (index >> 8);
        block[1] = (byte) index;
        for (int offset = 2; offset < length; offset++) {
            block[offset] = (byte) (index + offset);
        }
        return block;
    }

    private static List<byte[]> numberedBlocks(int count, int length) {
        final List<byte[]> blocks = new ArrayList<>();
        for (int index = 0; index < count; index++) {
            blocks.add(numberedBlock(index, length));
        }
        return blocks;
    }

    /** Opens the pad on a script whose capture delivers blocks, and starts the capture. */
    private static TestSupport.CaptureThread startCapture(List<byte[]> blocks) throws Exception {
        final List<String> lines = new ArrayList<>();
        for (byte[] block : blocks) {
            lines.add("chunk " + DriverScript.hex(block));
        }
        final DriverScript script = new DriverScript(workDirectory, lines.toArray(new String[0]));
        assertTrue(open(script, driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        return capture;
    }

    private static void endCapture(TestSupport.CaptureThread capture, String what) throws Exception {
        assertTrue(TavroConnector.exitCapturej(), what + ": exitCapturej fails");
        assertEquals((byte) 1, capture.join(CAPTURE_END_MS), what + ": capture result");
    }

    /** Polls once into an array of arraySize places; checks the length returned and the values written. */
    private static void checkPoll(byte[] expected, int arraySize, String what) {
        final int sentinel = -7;
        final int[] array = new int[arraySize];
        Arrays.fill(array, sentinel);
        final int[] expectedArray = array.clone();
        for (int index = 0; index < Math.min(expected.length, arraySize); index++) {
            expectedArray[index] = expected[index] & 0xFF;
        }
        assertEquals((byte) expected.length, TavroConnector.getCaptureDataj(array), what + ": length");
        assertArrayEquals(expectedArray, array, what + ": values");
    }

    /** Polls the blocks expected, oldest first, and then finds nothing more queued. */
    private static void checkPolls(List<byte[]> expectedBlocks, int arraySize, String what) {
        for (int poll = 0; poll < expectedBlocks.size(); poll++) {
            checkPoll(expectedBlocks.get(poll), arraySize, what + ", block " + poll);
        }
        assertEquals(TavroConnector.NO_NEW_DATA, TavroConnector.getCaptureDataj(new int[arraySize]),
                what + ": poll after the last block");
    }

    /**
     * Blocks a capture delivers before the first poll, the array's size, and
     * the blocks the polls return, oldest first.
     */
    private record BlockCase(String name, List<byte[]> delivered, int arraySize, List<byte[]> polled) {
        @Override
        public String toString() {
            return name;
        }
    }

    private static Stream<BlockCase> blockCases() {
        final byte[] penPoint = bytes(0x90, 0x01, 0x02, 0x03, 0x04);
        final byte[] penUp = bytes(0x80, 0x11, 0x92, 0x13, 0xFF);
        final byte[] padEvent = bytes(0x7A, 0x05);
        return Stream.of(
            new BlockCase("two blocks: both, in order", List.of(penPoint, penUp), 16, List.of(penPoint, penUp)),
            new BlockCase("pad event", List.of(padEvent), 16, List.of(padEvent)),
            new BlockCase("empty block", List.of(bytes()), 16, List.of(bytes())),
            new BlockCase("200 bytes", List.of(countingBytes(200)), 256, List.of(countingBytes(200))),
            new BlockCase("200 bytes into 10 places", List.of(countingBytes(200)), 10, List.of(countingBytes(200))),
            new BlockCase("254 bytes stay whole", List.of(countingBytes(254)), 256, List.of(countingBytes(254))),
            new BlockCase("255 bytes: 250 and 5", List.of(countingBytes(255)), 256,
                    pieces(countingBytes(255), 250, 5)),
            new BlockCase("256 bytes: 250 and 6", List.of(countingBytes(256)), 256,
                    pieces(countingBytes(256), 250, 6)),
            new BlockCase("600 bytes: 250, 250 and 100", List.of(countingBytes(600)), 256,
                    pieces(countingBytes(600), 250, 250, 100)));
    }

    @ParameterizedTest(name = "capture blocks reach the poller, oldest first: {0}")
    @MethodSource("blockCases")
    void captureBlocks(BlockCase blockCase) throws Exception {
        final TestSupport.CaptureThread capture = startCapture(blockCase.delivered);
        checkPolls(blockCase.polled, blockCase.arraySize, blockCase.name);
        endCapture(capture, blockCase.name);
    }

    /** A capture's blocks: count blocks of length bytes each. */
    private record StreamCase(String name, int count, int length) {
        @Override
        public String toString() {
            return name;
        }
    }

    private static Stream<StreamCase> streamCases() {
        return Stream.of(
            new StreamCase("pen reports one at a time", 30 * 200, 5),
            new StreamCase("blocks of 50 pen reports", 30 * 1000 / 250, 250),
            new StreamCase("pad events", 30 * 200, 2));
    }

    /**
     * 30 seconds of writing, delivered before the first poll, all arrive in
     * order: the pad streams about 1,000 bytes a second in up to 200 blocks.
     */
    @ParameterizedTest(name = "a late poller gets 30 s of writing: {0}")
    @MethodSource("streamCases")
    void latePollerGetsEverything(StreamCase streamCase) throws Exception {
        final List<byte[]> blocks = numberedBlocks(streamCase.count, streamCase.length);
        final TestSupport.CaptureThread capture = startCapture(blocks);
        checkPolls(blocks, 256, streamCase.name);
        assertEquals(0L, TavroConnector.getDroppedCaptureBytesj(), streamCase.name + ": dropped bytes");
        endCapture(capture, streamCase.name);
    }

    /**
     * 200 blocks of 250 bytes overfill the queue's 32,000 bytes: the oldest
     * 72 give way. The rest, and the count, outlive the close; the next open
     * starts afresh.
     */
    @Test
    @DisplayName("a full queue drops the oldest blocks")
    void fullQueueDropsTheOldest() throws Exception {
        final List<byte[]> blocks = numberedBlocks(200, 250);
        final TestSupport.CaptureThread capture = startCapture(blocks);
        endCapture(capture, "full queue");
        assertEquals(72L * 250, TavroConnector.getDroppedCaptureBytesj(), "dropped bytes");
        TavroConnector.Tavro_Closej();
        assertEquals(72L * 250, TavroConnector.getDroppedCaptureBytesj(), "dropped bytes after close");
        checkPolls(blocks.subList(72, 200), 256, "full queue");

        assertTrue(open(new DriverScript(workDirectory), driver), "open after the close fails");
        assertEquals(0L, TavroConnector.getDroppedCaptureBytesj(), "dropped bytes after the next open");
    }

    /** A failed second open keeps the first one's queue, and so does the close; the next open empties it. */
    @Test
    @DisplayName("the queue across opens and closes")
    void queueAcrossOpens() throws Exception {
        final List<byte[]> blocks = numberedBlocks(3, 5);
        final TestSupport.CaptureThread capture = startCapture(blocks);
        assertFalse(open(new DriverScript(workDirectory), driver), "a second open succeeds");
        checkPoll(blocks.get(0), 16, "after the second open");
        endCapture(capture, "first open");
        TavroConnector.Tavro_Closej();
        checkPoll(blocks.get(1), 16, "after the close");
        assertTrue(open(new DriverScript(workDirectory), driver), "open after the close fails");
        checkPolls(List.of(), 16, "after the next open");
    }

    @Test
    @DisplayName("startCapturej passes the driver's result")
    void captureResult() throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "capture 205");
        assertTrue(open(script, driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        assertTrue(TavroConnector.exitCapturej(), "exitCapturej fails");
        assertEquals((byte) -51, capture.join(CAPTURE_END_MS), "capture result 205");
    }

    @Test
    @DisplayName("a second open fails and the first keeps working")
    void openTwice() throws Exception {
        final DriverScript first = new DriverScript(workDirectory, "version 1 4f4e45");
        final DriverScript second = new DriverScript(workDirectory, "version 1 54574f");
        assertTrue(open(first, driver), "first open fails");
        assertFalse(open(second, driver), "second open succeeds");
        assertEquals("ONE", TavroConnector.Tavro_GetVersionj(), "version after the second open");
        assertEquals(List.of("Pay_Open RS232", "Pay_GetVersion"), first.log(), "calls");
        assertEquals(List.of(), second.log(), "calls for the second open");
        TavroConnector.Tavro_Closej();
        assertFalse(TestSupport.isLoaded(driver), "the driver is still loaded after close");
        checkGoodOpenWorks();
    }

    @Test
    @DisplayName("close during a capture ends it")
    void closeDuringCapture() throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "chunk 7a01");
        assertTrue(open(script, driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        TavroConnector.Tavro_Closej();
        assertEquals((byte) 1, capture.join(CAPTURE_END_MS), "capture result");
        assertFalse(TestSupport.isLoaded(driver), "the driver is still loaded after close");
        assertEquals((byte) 2, TavroConnector.getCaptureDataj(new int[4]), "the block after close");
    }

    /** One of the calls looped beside open and close, and whether a result is one it may give. */
    private record LoopedCall(String name, BooleanSupplier callGivesValidResult) {}

    /** Counts the calls a thread has finished, for others to wait on. */
    private static final class CallCount {
        private long finished;

        synchronized void add() {
            finished++;
            notifyAll();
        }

        synchronized long get() {
            return finished;
        }

        synchronized void awaitAtLeast(long count, String what) throws InterruptedException {
            final long deadline = System.currentTimeMillis() + CALLS_WAIT_MS;
            while (finished < count) {
                final long left = deadline - System.currentTimeMillis();
                assertTrue(left > 0, what + " made no call for " + CALLS_WAIT_MS + " ms");
                wait(left);
            }
        }
    }

    /**
     * Tavro_Openj and Tavro_Closej in a loop while every other call loops on
     * a thread of its own. Each open stays until every thread has made a
     * call that began after it, so each call also runs against a loaded
     * driver; the closes meet the calls wherever they are.
     */
    @Test
    @DisplayName("open and close beside the other calls on other threads")
    void openAndCloseBesideOtherCalls() throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "chunk 7a01");
        final int[] block = new int[256];
        final LoopedCall[] calls = {
            new LoopedCall("Tavro_GetVersionj", () -> {
                final String version = TavroConnector.Tavro_GetVersionj();
                return version.equals("TEST") || version.isEmpty();
            }),
            // Either answer is right: the driver is loaded or not.
            new LoopedCall("clearSignaturej", () -> {
                TavroConnector.clearSignaturej();
                return true;
            }),
            new LoopedCall("exitCapturej", () -> {
                TavroConnector.exitCapturej();
                return true;
            }),
            new LoopedCall("startCapturej", () -> {
                final byte result = TavroConnector.startCapturej();
                return result == 1 || result == TavroConnector.CAPTURE_NOT_OPEN;
            }),
            new LoopedCall("getCaptureDataj", () -> {
                final byte length = TavroConnector.getCaptureDataj(block);
                return length == TavroConnector.NO_NEW_DATA || (length == 2 && block[0] == 0x7A);
            }),
        };
        final AtomicBoolean looping = new AtomicBoolean(true);
        final List<String> failures = Collections.synchronizedList(new ArrayList<>());
        final List<Thread> threads = new ArrayList<>();
        final List<CallCount> counts = new ArrayList<>();
        for (LoopedCall call : calls) {
            final CallCount count = new CallCount();
            counts.add(count);
            threads.add(new Thread(() -> {
                while (looping.get()) {
                    if (!call.callGivesValidResult.getAsBoolean()) {
                        failures.add(call.name + " gave an impossible result");
                    }
                    count.add();
                }
            }, call.name));
        }
        threads.forEach(Thread::start);
        int cycles = 0;
        try {
            final long end = System.currentTimeMillis() + OPEN_CLOSE_LOOP_MS;
            while (System.currentTimeMillis() < end && failures.isEmpty()) {
                assertTrue(open(script, driver), "open " + cycles + " fails");
                for (int index = 0; index < calls.length; index++) {
                    counts.get(index).awaitAtLeast(counts.get(index).get() + 2, calls[index].name);
                }
                TavroConnector.Tavro_Closej();
                cycles++;
            }
        } finally {
            looping.set(false);
            TavroConnector.Tavro_Closej();
            for (Thread thread : threads) {
                thread.join(CAPTURE_END_MS);
                assertFalse(thread.isAlive(), thread.getName() + " did not end");
            }
        }
        assertEquals(List.of(), failures, "failures");
        assertFalse(TestSupport.isLoaded(driver), "the driver is still loaded after close");
        System.out.println(cycles + " opens and closes");
    }
}
