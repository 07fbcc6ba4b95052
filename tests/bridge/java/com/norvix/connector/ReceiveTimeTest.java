package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The receive time getTimedCaptureDataj gives each block, against the
 * scripted test driver (the system property tavro.driver), whose capture
 * pauses between its deliveries as its script says. The times are checked
 * against bounds the script and the test fix: a block comes at least the
 * scripted pause after the one before, and no later than the test saw the
 * driver deliver it, however late the poll.
 */
final class ReceiveTimeTest {
    private static final long CAPTURE_END_MS = 10_000;
    // The poll comes this long after the last delivery: a time taken at the
    // poll would be at least this much too late.
    private static final long LATE_POLL_MS = 200;
    // What two readings of the clock in microseconds may lose to rounding.
    private static final double ROUNDING_MS = 0.01;

    private static String driver;
    @TempDir
    static Path workDirectory;

    @BeforeAll
    static void findDriver() {
        driver = TestSupport.requiredProperty("tavro.driver");
    }

    @AfterEach
    void closeThePad() {
        TavroConnector.Tavro_Closej();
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
            result[index] = (byte) index;
        }
        return result;
    }

    /** A block the driver delivers after a pause, and the blocks the bridge queues it as. */
    private record Delivery(int pauseBeforeMs, byte[] bytes, int blocks) {}

    private static Delivery after(int pauseBeforeMs, byte[] bytes) {
        return new Delivery(pauseBeforeMs, bytes, 1);
    }

    /** A capture's deliveries, oldest first. */
    private record TimingCase(String name, List<Delivery> deliveries) {
        @Override
        public String toString() {
            return name;
        }
    }

    private static Stream<TimingCase> timingCases() {
        final byte[] penPoint = bytes(0x90, 0x01, 0x02, 0x03, 0x04);
        final byte[] penUp = bytes(0x80, 0x00, 0x00, 0x00, 0x00);
        return Stream.of(
            new TimingCase("blocks apart in time keep their times",
                    List.of(after(0, penPoint), after(300, penPoint), after(150, penUp))),
            new TimingCase("the first block after a pause from the start",
                    List.of(after(250, penPoint))),
            new TimingCase("a pad event and an empty block are timed too",
                    List.of(after(0, bytes(0x7A, 0x05)), after(120, bytes()))),
            new TimingCase("the blocks of a split delivery share its time",
                    List.of(after(0, penPoint), new Delivery(100, countingBytes(600), 3), after(100, penUp))));
    }

    /** A polled block: its bytes and its receive time. */
    private record TimedBlock(byte[] bytes, double receiveMs) {}

    /** Every queued block, oldest first. */
    private static List<TimedBlock> pollAll() {
        final List<TimedBlock> polled = new ArrayList<>();
        final int[] array = new int[256];
        final double[] receiveTime = {-1};
        for (byte result = TavroConnector.getTimedCaptureDataj(array, receiveTime);
                result != TavroConnector.NO_NEW_DATA;
                result = TavroConnector.getTimedCaptureDataj(array, receiveTime)) {
            final byte[] block = new byte[result & 0xFF];
            for (int index = 0; index < block.length; index++) {
                block[index] = (byte) array[index];
            }
            polled.add(new TimedBlock(block, receiveTime[0]));
            receiveTime[0] = -1;
        }
        return polled;
    }

    private static DriverScript scriptOf(List<Delivery> deliveries) throws Exception {
        final List<String> lines = new ArrayList<>();
        for (Delivery delivery : deliveries) {
            lines.add("pause " + delivery.pauseBeforeMs);
            lines.add("chunk " + DriverScript.hex(delivery.bytes));
        }
        return new DriverScript(workDirectory, lines.toArray(new String[0]));
    }

    /** A capture of the deliveries that has delivered them, and how long it took at most. */
    private record DeliveredCapture(TestSupport.CaptureThread thread, double deliveredWithinMs) {}

    private static DeliveredCapture deliver(DriverScript script) throws Exception {
        assertTrue(TavroConnector.Tavro_Openj(script.path(), "RS232", driver), "open fails");
        final long beforeStart = System.nanoTime();
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        return new DeliveredCapture(capture, (System.nanoTime() - beforeStart) / 1e6);
    }

    private static void endCapture(TestSupport.CaptureThread capture, String what) throws Exception {
        assertTrue(TavroConnector.exitCapturej(), what + ": exitCapturej fails");
        assertEquals((byte) 1, capture.join(CAPTURE_END_MS), what + ": capture result");
    }

    @ParameterizedTest(name = "receive times: {0}")
    @MethodSource("timingCases")
    void receiveTimes(TimingCase timingCase) throws Exception {
        final DeliveredCapture capture = deliver(scriptOf(timingCase.deliveries));
        Thread.sleep(LATE_POLL_MS);
        final List<TimedBlock> polled = pollAll();
        endCapture(capture.thread, timingCase.name);

        int next = 0;
        double previousMs = 0;
        double sinceStartMs = 0;
        for (Delivery delivery : timingCase.deliveries) {
            sinceStartMs += delivery.pauseBeforeMs;
            final String what = timingCase.name + ", block " + next;
            assertTrue(next + delivery.blocks <= polled.size(), what + ": missing; polled " + polled.size());
            final double receiveMs = polled.get(next).receiveMs;
            assertTrue(receiveMs >= previousMs + delivery.pauseBeforeMs - ROUNDING_MS,
                    what + ": received at " + receiveMs + " ms, less than " + delivery.pauseBeforeMs
                            + " ms after the block before it at " + previousMs + " ms");
            assertTrue(receiveMs >= sinceStartMs - ROUNDING_MS,
                    what + ": received at " + receiveMs + " ms, before the pauses since the start");
            assertTrue(receiveMs <= capture.deliveredWithinMs + ROUNDING_MS,
                    what + ": received at " + receiveMs + " ms, after the test saw it delivered within "
                            + capture.deliveredWithinMs + " ms");
            final byte[] joined = new byte[delivery.bytes.length];
            int length = 0;
            for (int block = 0; block < delivery.blocks; block++, next++) {
                final TimedBlock piece = polled.get(next);
                assertEquals(receiveMs, piece.receiveMs, what + ": a piece of the delivery has another time");
                System.arraycopy(piece.bytes, 0, joined, length, piece.bytes.length);
                length += piece.bytes.length;
            }
            assertEquals(delivery.bytes.length, length, what + ": the delivery's length");
            assertArrayEquals(delivery.bytes, joined, what + ": the delivery's bytes");
            previousMs = receiveMs;
        }
        assertEquals(next, polled.size(), timingCase.name + ": blocks polled");
    }

    @Test
    @DisplayName("each capture's times count from its own start")
    void eachCaptureFromItsStart() throws Exception {
        final byte[] penPoint = bytes(0x90, 0x01, 0x02, 0x03, 0x04);
        final DeliveredCapture first = deliver(scriptOf(List.of(after(300, penPoint))));
        endCapture(first.thread, "first capture");
        TavroConnector.Tavro_Closej();
        final DeliveredCapture second = deliver(scriptOf(List.of(after(0, penPoint))));
        endCapture(second.thread, "second capture");
        final List<TimedBlock> polled = pollAll();
        assertEquals(1, polled.size(), "the open emptied the queue; the second capture's block");
        assertTrue(polled.get(0).receiveMs <= second.deliveredWithinMs + ROUNDING_MS,
                "the second capture's block at " + polled.get(0).receiveMs + " ms, after it was delivered within "
                        + second.deliveredWithinMs + " ms of its start");
    }

    /**
     * A start the driver refuses because a capture runs, made while the
     * running capture waits before its block (150 ms into a pause of 500):
     * the block still counts from its own capture's start.
     */
    @Test
    @DisplayName("a refused second start leaves the running capture's times")
    void refusedStartLeavesTheTimes() throws Exception {
        final int pauseMs = 500;
        final DriverScript script = scriptOf(List.of(after(pauseMs, bytes(0x7A, 0x01))));
        assertTrue(TavroConnector.Tavro_Openj(script.path(), "RS232", driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("Tavro_StartCapture");
        Thread.sleep(150);
        assertEquals((byte) 205, TavroConnector.startCapturej(), "the second start");
        script.awaitLog("chunks delivered");
        final List<TimedBlock> polled = pollAll();
        endCapture(capture, "refused second start");
        assertEquals(1, polled.size(), "blocks polled");
        assertTrue(polled.get(0).receiveMs >= pauseMs - ROUNDING_MS,
                "the block at " + polled.get(0).receiveMs + " ms, less than the " + pauseMs
                        + " ms its capture paused since its start");
    }

    @Test
    @DisplayName("both polls take from one queue; receiveTime stays when nothing is taken")
    void bothPollsShareTheQueue() throws Exception {
        final List<Delivery> deliveries = List.of(after(0, bytes(0x7A, 0x01)), after(100, bytes(0x7A, 0x02)),
                after(0, bytes(0x7A, 0x03)));
        final DeliveredCapture capture = deliver(scriptOf(deliveries));
        final int[] array = new int[4];
        assertEquals((byte) 2, TavroConnector.getCaptureDataj(array), "the first block, untimed");
        assertEquals(1, array[1], "the first block's event");
        final double[] noRoom = {};
        assertEquals((byte) 2, TavroConnector.getTimedCaptureDataj(array, noRoom), "the second, with no room");
        assertEquals(2, array[1], "the second block's event");
        assertEquals((byte) 2, TavroConnector.getTimedCaptureDataj(array, null), "the third, without an array");
        assertEquals(3, array[1], "the third block's event");
        final double[] receiveTime = {-7.5};
        assertEquals(TavroConnector.NO_NEW_DATA, TavroConnector.getTimedCaptureDataj(array, receiveTime),
                "a poll of the empty queue");
        assertEquals(-7.5, receiveTime[0], "receiveTime after a poll that took nothing");
        endCapture(capture.thread, "both polls");
    }
}
