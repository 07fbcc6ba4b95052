import com.norvix.connector.TavroConnector;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The bridge with the real driver library against the pad simulator on a
 * pseudo-terminal. Arguments: the padsim program and libTavro_OPOS.so.
 * The driver is copied into a fresh directory where padsim writes the
 * interface file, since the driver reads it from where it was loaded.
 */
public final class RealDriverTest {
    private static final long WAIT_MS = 10_000;
    private static final int POINTS_WANTED = 10;
    private static final long QUIET_MS = 500;

    public static void main(String[] args) throws Exception {
        final Path directory = Files.createTempDirectory("bridge-real-driver");
        final Path driver = Files.copy(Path.of(args[1]), directory.resolve("libTavro_OPOS.so"),
                StandardCopyOption.REPLACE_EXISTING);
        final Process padsim = new ProcessBuilder(args[0], "--serial", "--write-config", directory.toString())
                .redirectError(ProcessBuilder.Redirect.INHERIT)
                .start();
        boolean passed = false;
        try {
            awaitServing(padsim);
            exercise(driver.toString());
            passed = true;
        } catch (Throwable failure) {
            failure.printStackTrace(System.out);
        } finally {
            TavroConnector.Tavro_Closej();
            padsim.destroy();
            padsim.waitFor();
            TestSupport.deleteTree(directory);
        }
        System.out.println(passed ? "all passed" : "failed");
        System.exit(passed ? 0 : 1);
    }

    private static void awaitServing(Process padsim) throws Exception {
        final BufferedReader output =
                new BufferedReader(new InputStreamReader(padsim.getInputStream(), StandardCharsets.UTF_8));
        for (String line = output.readLine(); line != null; line = output.readLine()) {
            System.out.println(line);
            if (line.startsWith("padsim: serving on ")) {
                return;
            }
        }
        throw new AssertionError("padsim ended without serving");
    }

    private static void exercise(String driver) throws Exception {
        TestSupport.check(TavroConnector.Tavro_Openj("", "RS232", driver), "open fails");
        final String version = TavroConnector.Tavro_GetVersionj();
        System.out.println("version: " + version);
        TestSupport.check(!version.isEmpty(), "the version is empty");

        final AtomicBoolean polling = new AtomicBoolean(true);
        final AtomicInteger points = new AtomicInteger();
        final AtomicInteger blocks = new AtomicInteger();
        final Thread poller = new Thread(() -> poll(polling, points, blocks), "poller");
        poller.setDaemon(true);
        poller.start();
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();

        final long deadline = System.currentTimeMillis() + WAIT_MS;
        while (points.get() < POINTS_WANTED && System.currentTimeMillis() < deadline) {
            Thread.sleep(5);
        }
        TestSupport.check(points.get() >= POINTS_WANTED, "only " + points.get() + " pen points arrived");
        // The commands go to the pad once the signer has lifted the pen: pen
        // data arriving during a command would be read as its reply.
        awaitQuietPad(blocks);
        TestSupport.check(TavroConnector.clearSignaturej(), "clearSignaturej during the capture fails");
        TestSupport.checkEqual("TAVRO-SIM 1.0", TavroConnector.Tavro_GetVersionj(), "version during the capture");
        TestSupport.check(TavroConnector.exitCapturej(), "exitCapturej fails");
        // A capture that ends normally reports the mapping of the pad's
        // acknowledgement of the start, which carries no refusal code.
        TestSupport.checkEqual((byte) 0, capture.join(WAIT_MS), "capture result");
        polling.set(false);
        poller.join();
        System.out.println(points.get() + " pen points");
        TavroConnector.Tavro_Closej();
    }

    /** Waits until no pen data has arrived for QUIET_MS. */
    private static void awaitQuietPad(AtomicInteger blocks) throws InterruptedException {
        final long deadline = System.currentTimeMillis() + WAIT_MS;
        int seen = blocks.get();
        long quietSince = System.currentTimeMillis();
        while (System.currentTimeMillis() - quietSince < QUIET_MS && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
            if (blocks.get() != seen) {
                seen = blocks.get();
                quietSince = System.currentTimeMillis();
            }
        }
    }

    /** Counts the blocks polled every 5 ms and the pen points in them. */
    private static void poll(AtomicBoolean polling, AtomicInteger points, AtomicInteger blocks) {
        final int[] block = new int[256];
        while (polling.get()) {
            final byte result = TavroConnector.getCaptureDataj(block);
            if (result != TavroConnector.NO_NEW_DATA) {
                blocks.incrementAndGet();
                final int length = result & 0xFF;
                for (int offset = 0; offset + 5 <= length; offset += 5) {
                    if (block[offset] == 0x90) {
                        points.incrementAndGet();
                    }
                }
            }
            try {
                Thread.sleep(5);
            } catch (InterruptedException interrupted) {
                return;
            }
        }
    }
}
