import com.norvix.connector.TavroConnector;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/** Checks and helpers shared by the bridge's test programs. */
final class TestSupport {
    private TestSupport() {}

    static void check(boolean condition, String what) {
        if (!condition) {
            throw new AssertionError(what);
        }
    }

    static void checkEqual(Object expected, Object actual, String what) {
        if (!expected.equals(actual)) {
            throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
        }
    }

    /** Whether the library at path is mapped into this process now. */
    static boolean isLoaded(String path) throws IOException {
        final String realPath = Path.of(path).toRealPath().toString();
        try (Stream<String> maps = Files.lines(Path.of("/proc/self/maps"))) {
            return maps.anyMatch(line -> line.endsWith(" " + realPath));
        }
    }

    static void deleteTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        }
    }

    /** Runs startCapturej on a thread of its own; join() gives its result. */
    static final class CaptureThread {
        private final Thread thread;
        private volatile byte result;

        CaptureThread() {
            thread = new Thread(() -> result = TavroConnector.startCapturej(), "capture");
            thread.start();
        }

        byte join(long timeoutMs) throws InterruptedException {
            thread.join(timeoutMs);
            check(!thread.isAlive(), "the capture did not end within " + timeoutMs + " ms");
            return result;
        }
    }
}
