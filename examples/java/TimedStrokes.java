import java.util.ArrayList;
import java.util.List;

/**
 * The strokes of a capture, built from the blocks of pen data the bridge
 * gives with their receive times: runs of pen points between pen-ups, each
 * point with the time its report arrived, and each stroke's pen-up time.
 *
 * <p>A block is whole 5-byte pen reports or a 2-byte pad event, which holds
 * no pen data. A report whose first byte is neither a pen point (0x90) nor
 * a pen-up (0x80) is skipped, and so is a pen-up while the pen is up.
 */
final class TimedStrokes {
    private static final int REPORT_LENGTH = 5;
    private static final int PEN_POINT = 0x90;
    private static final int PEN_UP = 0x80;
    private static final int PAD_EVENT_LENGTH = 2;

    /** A pen point in the pad's units (0..1023), and when its report arrived, in ms since the capture began. */
    record Point(int x, int y, double timeMs) {}

    /** Pen-down to pen-up; penUpMs is null while the pen is down, and when the capture ended so. */
    static final class Stroke {
        final List<Point> points = new ArrayList<>();
        Double penUpMs;
    }

    private final List<Stroke> strokes = new ArrayList<>();
    private Stroke open;

    /** Takes the block's first length values (0..255 each), received at receiveMs. */
    void addBlock(int[] block, int length, double receiveMs) {
        if (length == PAD_EVENT_LENGTH) {
            return;
        }
        for (int offset = 0; offset + REPORT_LENGTH <= length; offset += REPORT_LENGTH) {
            addReport(block, offset, receiveMs);
        }
    }

    private void addReport(int[] block, int offset, double receiveMs) {
        if (block[offset] == PEN_POINT) {
            if (open == null) {
                open = new Stroke();
                strokes.add(open);
            }
            // x: 7 low bits in byte 2, 3 high bits in bits 3..5 of byte 1;
            // y: 7 low bits in byte 3, 3 high bits in bits 0..2 of byte 1.
            final int x = (block[offset + 2] & 0x7F) | ((block[offset + 1] & 0x38) << 4);
            final int y = (block[offset + 3] & 0x7F) | ((block[offset + 1] & 0x07) << 7);
            open.points.add(new Point(x, y, receiveMs));
        } else if (block[offset] == PEN_UP && open != null) {
            open.penUpMs = receiveMs;
            open = null;
        }
    }

    /** Every stroke so far, in the order they came. */
    List<Stroke> strokes() {
        return strokes;
    }

    int pointCount() {
        int count = 0;
        for (Stroke stroke : strokes) {
            count += stroke.points.size();
        }
        return count;
    }
}
