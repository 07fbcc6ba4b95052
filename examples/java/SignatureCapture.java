import com.norvix.connector.TavroConnector;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Instant;

/**
 * Captures a signature from the Tavro pad for a number of seconds, prints
 * the pen points as they arrive, writes the strokes as an SVG file and the
 * capture as a capture record that {@code tavro verify} checks.
 *
 * <p>Usage: SignatureCapture DRIVER_LIBRARY [SECONDS [SVG_FILE [INTERFACE [RECORD_FILE]]]]
 * with SECONDS 10, SVG_FILE signature.svg, INTERFACE RS232 and RECORD_FILE
 * signature-record.json unless given.
 */
public final class SignatureCapture {
    private static final int PAD_SIZE = 1024;
    private static final int PAD_EVENT_LENGTH = 2;
    private static final long POLL_PAUSE_MS = 50;
    private static final long CAPTURE_END_WAIT_MS = 2000;
    private static final String DRIVER_FILE_NAME = "libTavro_OPOS.so";

    // Only the poll thread touches the strokes until it has been joined.
    private final TimedStrokes strokes = new TimedStrokes();
    private volatile boolean polling = true;
    private Instant start;
    private Instant end;

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println(
                    "usage: SignatureCapture DRIVER_LIBRARY [SECONDS [SVG_FILE [INTERFACE [RECORD_FILE]]]]");
            System.exit(2);
        }
        final String driver = args[0];
        final int seconds = args.length > 1 ? Integer.parseInt(args[1]) : 10;
        final Path svgFile = Path.of(args.length > 2 ? args[2] : "signature.svg");
        final String interfaceType = args.length > 3 ? args[3] : "RS232";
        final Path recordFile = Path.of(args.length > 4 ? args[4] : "signature-record.json");

        if (!TavroConnector.Tavro_Openj("", interfaceType, driver)) {
            System.err.println("the pad cannot be opened (" + interfaceType + ", " + driver + ")");
            System.exit(1);
        }
        final String version = TavroConnector.Tavro_GetVersionj();
        System.out.println("pad version: " + version);
        final SignatureCapture capture = new SignatureCapture();
        capture.run(seconds);
        TavroConnector.Tavro_Closej();
        capture.writeSvg(svgFile);
        System.out.println("signature written to " + svgFile);
        final CaptureRecordWriter.Capture record = new CaptureRecordWriter.Capture(interfaceType, version,
                driverVersion(driver), capture.start, capture.end, TavroConnector.getDroppedCaptureBytesj(),
                capture.strokes);
        Files.writeString(recordFile, CaptureRecordWriter.recordJson(record), StandardCharsets.UTF_8);
        System.out.println("capture record written to " + recordFile);
    }

    /** The version in the driver's real file name (libTavro_OPOS.so.1.0.0 gives 1.0.0), else "unknown". */
    private static String driverVersion(String driver) throws IOException {
        final String name = Path.of(driver).toRealPath().getFileName().toString();
        final String prefix = DRIVER_FILE_NAME + ".";
        return name.startsWith(prefix) && name.length() > prefix.length() ? name.substring(prefix.length())
                                                                           : "unknown";
    }

    private void run(int seconds) throws InterruptedException {
        final byte[] captureResult = new byte[1];
        final Thread captureThread = new Thread(() -> captureResult[0] = TavroConnector.startCapturej(), "capture");
        final Thread pollThread = new Thread(this::poll, "poll");
        start = Instant.now();
        captureThread.start();
        pollThread.start();
        System.out.println("sign on the pad for " + seconds + " s");
        Thread.sleep(seconds * 1000L);
        if (!TavroConnector.exitCapturej()) {
            System.err.println("the pad did not confirm the end of the capture");
        }
        captureThread.join(CAPTURE_END_WAIT_MS);
        if (captureThread.isAlive()) {
            // Closing the pad ends any capture.
            TavroConnector.Tavro_Closej();
            captureThread.join();
        }
        end = Instant.now();
        polling = false;
        pollThread.join();
        System.out.println("capture ended with code " + (captureResult[0] & 0xFF));
        final long droppedBytes = TavroConnector.getDroppedCaptureBytesj();
        if (droppedBytes != 0) {
            System.out.println(droppedBytes + " bytes of pen data were lost: the poll fell behind");
        }
    }

    // Takes every queued block with the time the bridge received it, then
    // pauses. Once the capture has ended it takes the last blocks and stops.
    private void poll() {
        final int[] block = new int[256];
        final double[] receiveTime = new double[1];
        while (true) {
            final boolean captureEnded = !polling;
            for (byte result = TavroConnector.getTimedCaptureDataj(block, receiveTime);
                    result != TavroConnector.NO_NEW_DATA;
                    result = TavroConnector.getTimedCaptureDataj(block, receiveTime)) {
                handleBlock(block, result & 0xFF, receiveTime[0]);
            }
            if (captureEnded) {
                return;
            }
            try {
                Thread.sleep(POLL_PAUSE_MS);
            } catch (InterruptedException interrupted) {
                return;
            }
        }
    }

    private void handleBlock(int[] block, int length, double receiveMs) {
        if (length == PAD_EVENT_LENGTH) {
            System.out.println("pad event " + block[1]);
            return;
        }
        final int pointsBefore = strokes.pointCount();
        strokes.addBlock(block, length, receiveMs);
        System.out.println((strokes.pointCount() - pointsBefore) + " pen points at " + receiveMs + " ms");
    }

    private void writeSvg(Path file) throws IOException {
        final StringBuilder svg = new StringBuilder();
        svg.append("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ")
                .append(PAD_SIZE).append(' ').append(PAD_SIZE).append("\">\n");
        for (TimedStrokes.Stroke stroke : strokes.strokes()) {
            svg.append("  <polyline fill=\"none\" stroke=\"black\" stroke-width=\"4\" points=\"");
            for (TimedStrokes.Point point : stroke.points) {
                svg.append(point.x()).append(',').append(point.y()).append(' ');
            }
            svg.append("\"/>\n");
        }
        svg.append("</svg>\n");
        Files.writeString(file, svg.toString(), StandardCharsets.UTF_8);
    }
}
