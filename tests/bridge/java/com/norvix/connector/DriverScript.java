package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * A script file for the scripted test driver, and the log the driver writes
 * next to it. Its path goes to the driver as the reserved text of Tavro_Openj.
 */
final class DriverScript {
    private static final long LOG_WAIT_MS = 10_000;

    private final Path path;
    private final Path log;

    DriverScript(Path directory, String... lines) throws IOException {
        path = Files.createTempFile(directory, "script", ".txt");
        log = Path.of(path + ".log");
        rewrite(lines);
    }

    String path() {
        return path.toString();
    }

    void rewrite(String... lines) throws IOException {
        Files.write(path, List.of(lines), StandardCharsets.UTF_8);
    }

    /** The calls the driver logged so far, oldest first. */
    List<String> log() throws IOException {
        return Files.exists(log) ? Files.readAllLines(log, StandardCharsets.UTF_8) : List.of();
    }

    void awaitLog(String line) throws IOException, InterruptedException {
        final long deadline = System.currentTimeMillis() + LOG_WAIT_MS;
        while (!log().contains(line)) {
            if (System.currentTimeMillis() > deadline) {
                fail("the driver never logged \"" + line + "\"; log: " + log());
            }
            Thread.sleep(2);
        }
    }

    static String hex(byte[] bytes) {
        final StringBuilder text = new StringBuilder();
        for (byte value : bytes) {
            text.append(String.format("%02x", value & 0xFF));
        }
        return text.toString();
    }
}
