import com.norvix.connector.TavroConnector;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * Captures a signature from the Tavro pad for a number of seconds, prints
 * the pen points as they arrive and writes the strokes as an SVG file.
 *
 * <p>Usage: SignatureCapture DRIVER_LIBRARY [SECONDS [SVG_FILE [INTERFACE]]]
 * with SECONDS 10, SVG_FILE signature.svg and INTERFACE RS232 unless given.
 */
public final class SignatureCapture {
    private static final int PAD_SIZE = 1024;
    private static final int REPORT_LENGTH = 5;
    private static final int PEN_POINT = 0x90;
    private static final int PEN_UP = 0x80;
    private static final int PAD_EVENT_LENGTH = 2;
    private static final long POLL_PAUSE_MS = 50;
    private static final long CAPTURE_END_WAIT_MS = 2000;

    private record Point(int x, int y) {}

    // Only the poll thread touches the strokes until it has been joined.
    private final List<List<Point>> strokes = new ArrayList<>();
    private List<Point> stroke = null;
    private volatile boolean polling = true;

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: SignatureCapture DRIVER_LIBRARY [SECONDS [SVG_FILE [INTERFACE]]]");
            System.exit(2);
        }
        final String driver = args[0];
        final int seconds = args.length > 1 ? Integer.parseInt(args[1]) : 10;
        final Path svgFile = Path.of(args.length > 2 ? args[2] : "signature.svg");
        final String interfaceType = args.length > 3 ? args[3] : "RS232";

        if (!TavroConnector.Tavro_Openj("", interfaceType, driver)) {
            System.err.println("the pad cannot be opened (" + interfaceType + ", " + driver + ")");
            System.exit(1);
        }
        System.out.println("pad version: " + TavroConnector.Tavro_GetVersionj());
        final SignatureCapture capture = new SignatureCapture();
        capture.run(seconds);
        TavroConnector.Tavro_Closej();
        capture.writeSvg(svgFile);
        System.out.println("signature written to " + svgFile);
    }

    private void run(int seconds) throws InterruptedException {
        final byte[] captureResult = new byte[1];
        final Thread captureThread = new Thread(() -> captureResult[0] = TavroConnector.startCapturej(), "capture");
        final Thread pollThread = new Thread(this::poll, "poll");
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
        polling = false;
        pollThread.join();
        System.out.println("capture ended with code " + (captureResult[0] & 0xFF));
        final long droppedBytes = TavroConnector.getDroppedCaptureBytesj();
        if (droppedBytes != 0) {
            System.out.println(droppedBytes + " bytes of pen data were lost: the poll fell behind");
        }
    }

    // Takes every queued block, then pauses. Once the capture has ended it
    // takes the last blocks and stops.
    private void poll() {
        final int[] block = new int[256];
        while (true) {
            final boolean captureEnded = !polling;
            for (byte result = TavroConnector.getCaptureDataj(block); result != TavroConnector.NO_NEW_DATA;
                    result = TavroConnector.getCaptureDataj(block)) {
                handleBlock(block, result & 0xFF);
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

    private void handleBlock(int[] block, int length) {
        if (length == PAD_EVENT_LENGTH) {
            System.out.println("pad event " + block[1]);
            return;
        }
        for (int offset = 0; offset + REPORT_LENGTH <= length; offset += REPORT_LENGTH) {
            if (block[offset] == PEN_POINT) {
                final int x = (block[offset + 2] & 0x7F) | ((block[offset + 1] & 0x38) << 4);
                final int y = (block[offset + 3] & 0x7F) | ((block[offset + 1] & 0x07) << 7);
                addPoint(new Point(x, y));
                System.out.println("point " + x + " " + y);
            } else if (block[offset] == PEN_UP) {
                stroke = null;
                System.out.println("pen up");
            }
        }
    }

    private void addPoint(Point point) {
        if (stroke == null) {
            stroke = new ArrayList<>();
            strokes.add(stroke);
        }
        stroke.add(point);
    }

    private void writeSvg(Path file) throws IOException {
        final StringBuilder svg = new StringBuilder();
        svg.append("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ")
                .append(PAD_SIZE).append(' ').append(PAD_SIZE).append("\">\n");
        for (List<Point> points : strokes) {
            svg.append("  <polyline fill=\"none\" stroke=\"black\" stroke-width=\"4\" points=\"");
            for (Point point : points) {
                svg.append(point.x).append(',').append(point.y).append(' ');
            }
            svg.append("\"/>\n");
        }
        svg.append("</svg>\n");
        Files.writeString(file, svg.toString(), StandardCharsets.UTF_8);
    }
}
