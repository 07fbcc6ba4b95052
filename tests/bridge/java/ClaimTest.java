import com.norvix.connector.TavroConnector;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * The claim on the pad across two JVMs. "ClaimTest DRIVER" runs the test;
 * it starts copies of itself as "ClaimTest holder DRIVER SCRIPT", which open
 * the pad, print "opened", and close it when a line arrives on their input.
 */
public final class ClaimTest {
    private static final long CLAIM_WAIT_FLOOR_MS = 150;

    public static void main(String[] args) throws Exception {
        if (args[0].equals("holder")) {
            hold(args[1], args[2]);
            return;
        }
        run(args[0]);
    }

    private static void hold(String driver, String scriptPath) throws IOException {
        System.out.println(TavroConnector.Tavro_Openj(scriptPath, "RS232", driver) ? "opened" : "open failed");
        System.out.flush();
        new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)).readLine();
        TavroConnector.Tavro_Closej();
        System.out.println("closed");
    }

    private static final class Holder {
        final Process process;
        final BufferedReader output;

        Holder(String driver, DriverScript script) throws IOException {
            final String java = ProcessHandle.current().info().command().orElseThrow();
            process = new ProcessBuilder(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
                    "-cp", System.getProperty("java.class.path"), "ClaimTest", "holder", driver, script.path())
                    .redirectError(ProcessBuilder.Redirect.INHERIT)
                    .start();
            output = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            TestSupport.checkEqual("opened", output.readLine(), "the holder's open");
        }

        void close() throws IOException, InterruptedException {
            final Writer input = new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8);
            input.write("close\n");
            input.flush();
            TestSupport.checkEqual("closed", output.readLine(), "the holder's close");
            TestSupport.checkEqual(0, process.waitFor(), "the holder's exit status");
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
        TestSupport.check(!opened, "a second process opens the claimed pad");
        TestSupport.check(waitedMs >= CLAIM_WAIT_FLOOR_MS, "gave up after " + waitedMs + " ms");
        TestSupport.checkEqual(List.of("Pay_Open RS232", "Pay_Close"), script.log(), "calls of the refused opener");
        TestSupport.check(!TestSupport.isLoaded(driver), "the refused opener keeps the driver loaded");
    }

    private static void checkOpens(String driver, DriverScript script) {
        TestSupport.check(TavroConnector.Tavro_Openj(script.path(), "RS232", driver), "open fails");
        TavroConnector.Tavro_Closej();
    }

    private static void run(String driver) throws Exception {
        final Path directory = Files.createTempDirectory("bridge-claim");
        try {
            final Holder closing = new Holder(driver, new DriverScript(directory));
            checkOpenRefused(driver, new DriverScript(directory));
            closing.close();
            checkOpens(driver, new DriverScript(directory));

            final Holder killed = new Holder(driver, new DriverScript(directory));
            checkOpenRefused(driver, new DriverScript(directory));
            killed.kill();
            checkOpens(driver, new DriverScript(directory));
        } catch (Throwable failure) {
            failure.printStackTrace(System.out);
            System.exit(1);
        } finally {
            TestSupport.deleteTree(directory);
        }
        System.out.println("all passed");
    }
}
