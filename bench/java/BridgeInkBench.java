import com.norvix.connector.TavroConnector;

/**
 * The pen data through the bridge, for tavro_bench: opens the pad on the
 * serial link with the driver library given, runs a capture, and takes the
 * queued pen data every 5 ms, as an application's poller would. Prints
 * "SEQUENCE NANOTIME" for each pen point of the pad's numbered signature
 * when it was taken (System.nanoTime, the clock tavro_bench reads), then
 * "end". Arguments: the driver library, how many reports to wait for, and
 * the most seconds to wait.
 */
public final class BridgeInkBench {
    private static final long POLL_INTERVAL_MS = 5;
    private static final int REPORT_LENGTH = 5;
    private static final int PEN_POINT = 0x90;
    private static final int AXIS_VALUES = 1024;

    public static void main(String[] args) throws Exception {
        final String driver = args[0];
        final int reports = Integer.parseInt(args[1]);
        final long deadline = System.nanoTime() + Long.parseLong(args[2]) * 1_000_000_000L;
        if (!TavroConnector.Tavro_Openj("", "RS232", driver)) {
            System.out.println("open failed");
            System.exit(1);
        }
        final Thread capture = new Thread(TavroConnector::startCapturej, "capture");
        capture.start();
        final long[] takenAt = new long[reports];
        int taken = 0;
        final int[] block = new int[256];
        while (taken < reports && System.nanoTime() < deadline) {
            for (byte result = TavroConnector.getCaptureDataj(block); result != TavroConnector.NO_NEW_DATA;
                    result = TavroConnector.getCaptureDataj(block)) {
                final long now = System.nanoTime();
                final int length = result & 0xFF;
                for (int offset = 0; offset + REPORT_LENGTH <= length; offset += REPORT_LENGTH) {
                    final int sequence = sequenceOf(block, offset);
                    if (sequence >= 0 && sequence < reports && takenAt[sequence] == 0) {
                        takenAt[sequence] = now;
                        taken++;
                    }
                }
            }
            Thread.sleep(POLL_INTERVAL_MS);
        }
        TavroConnector.exitCapturej();
        capture.join();
        TavroConnector.Tavro_Closej();
        final StringBuilder out = new StringBuilder();
        for (int sequence = 0; sequence < reports; sequence++) {
            if (takenAt[sequence] != 0) {
                out.append(sequence).append(' ').append(takenAt[sequence]).append('\n');
            }
        }
        System.out.print(out);
        System.out.println("end");
    }

    private static int sequenceOf(int[] block, int offset) {
        if (block[offset] != PEN_POINT) {
            return -1;
        }
        final int x = (block[offset + 2] & 0x7F) | ((block[offset + 1] & 0x38) << 4);
        final int y = (block[offset + 3] & 0x7F) | ((block[offset + 1] & 0x07) << 7);
        return y * AXIS_VALUES + x;
    }
}
