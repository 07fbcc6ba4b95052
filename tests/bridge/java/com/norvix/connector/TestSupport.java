package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertFalse;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;

/** Helpers shared by the bridge's tests. */
final class TestSupport {
    private TestSupport() {}

    /** Whether the library at path is mapped into this process now. */
    static boolean isLoaded(String path) throws IOException {
        final String realPath = Path.of(path).toRealPath().toString();
        try (Stream<String> maps = Files.lines(Path.of("/proc/self/maps"))) {
            return maps.anyMatch(line -> line.endsWith(" " + realPath));
        }
    }

    /** The value of a system property the test's command line must set. */
    static String requiredProperty(String name) {
        final String value = System.getProperty(name);
        if (value == null) {
            throw new IllegalStateException("the test needs -D" + name + "=...");
        }
        return value;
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
            assertFalse(thread.isAlive(), "the capture did not end within " + timeoutMs + " ms");
            return result;
        }
    }
}
