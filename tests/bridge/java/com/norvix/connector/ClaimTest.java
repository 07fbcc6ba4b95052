package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The claim on the pad across two JVMs: this one, and a ClaimHolder in
 * another that holds the pad open. The system property tavro.driver names
 * the scripted driver library.
 */
final class ClaimTest {
    private static final long CLAIM_WAIT_FLOOR_MS = 150;

    private static final class Holder {
        final Process process;
        final BufferedReader output;

        Holder(String driver, DriverScript script) throws IOException {
            final String java = ProcessHandle.current().info().command().orElseThrow();
            process = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", System.getProperty("java.class.path"), ClaimHolder.class.getName(), driver, script.path())
                    .redirectError(ProcessBuilder.Redirect.INHERIT)
                    .start();
            output = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            assertEquals("opened", output.readLine(), "the holder's open");
        }

        void close() throws IOException, InterruptedException {
            final Writer input = new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8);
            input.write("close\n");
            input.flush();
            assertEquals("closed", output.readLine(), "the holder's close");
            assertEquals(0, process.waitFor(), "the holder's exit status");
        }

        void kill() throws InterruptedException {
            process.destroyForcibly();
            process.waitFor();
        }
    }

    private static void checkOpenRefused(String driver, DriverScript script) throws IOException {
        final long start = System.nanoTime();
        final boolean opened = TavroConnector.Tavro_Openj(script.path(), "RS232", driver);
        final long waitedMs = (System.nanoTime() - start) / 1_000_000;
        assertFalse(opened, "a second process opens the claimed pad");
        assertTrue(waitedMs >= CLAIM_WAIT_FLOOR_MS, "gave up after " + waitedMs + " ms");
        assertEquals(List.of("Pay_Open RS232", "Pay_Close"), script.log(), "calls of the refused opener");
        assertFalse(TestSupport.isLoaded(driver), "the refused opener keeps the driver loaded");
    }

    private static void checkOpens(String driver, DriverScript script) {
        assertTrue(TavroConnector.Tavro_Openj(script.path(), "RS232", driver), "open fails");
        TavroConnector.Tavro_Closej();
    }

    @Test
    @DisplayName("a second process waits for the claim, and gets it once the holder closes or dies")
    void claimAcrossProcesses(@TempDir Path directory) throws Exception {
        final String driver = TestSupport.requiredProperty("tavro.driver");
        try {
            final Holder closing = new Holder(driver, new DriverScript(directory));
            checkOpenRefused(driver, new DriverScript(directory));
            closing.close();
            checkOpens(driver, new DriverScript(directory));

            final Holder killed = new Holder(driver, new DriverScript(directory));
            checkOpenRefused(driver, new DriverScript(directory));
            killed.kill();
            checkOpens(driver, new DriverScript(directory));
        } finally {
            TavroConnector.Tavro_Closej();
        }
    }
}
