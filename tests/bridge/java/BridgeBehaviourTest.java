import static java.nio.charset.StandardCharsets.US_ASCII;

import com.norvix.connector.TavroConnector;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The bridge against the scripted test driver, one case after another in
 * this JVM. Arguments: the scripted driver library, and a build of it that
 * lacks Tavro_ClearSignature. Exits with 1 when a case fails.
 */
public final class BridgeBehaviourTest {
    private static final long CAPTURE_END_MS = 10_000;

    private interface Check {
        void run() throws Exception;
    }

    private record Case(String name, Check check) {}

    private static String driver;
    private static String driverWithoutClear;
    private static Path workDirectory;

    public static void main(String[] args) throws Exception {
        driver = args[0];
        driverWithoutClear = args[1];
        workDirectory = Files.createTempDirectory("bridge-behaviour");
        final List<Case> cases = List.of(
                new Case("open passes the texts, loads the driver, close unloads it", BridgeBehaviourTest::openAndClose),
                new Case("a path that does not load fails, a good open follows", BridgeBehaviourTest::pathsThatDoNotLoad),
                new Case("a driver without one export fails", BridgeBehaviourTest::driverMissingAnExport),
                new Case("a refused Pay_Open fails and unloads", BridgeBehaviourTest::refusedOpen),
                new Case("version texts", BridgeBehaviourTest::versionTexts),
                new Case("calls without an open pad", BridgeBehaviourTest::callsWithoutOpen),
                new Case("exit and clear results", BridgeBehaviourTest::exitAndClearResults),
                new Case("capture blocks reach the poller", BridgeBehaviourTest::captureBlocks),
                new Case("startCapturej passes the driver's result", BridgeBehaviourTest::captureResult),
                new Case("a second open fails and the first keeps working", BridgeBehaviourTest::openTwice),
                new Case("close during a capture ends it", BridgeBehaviourTest::closeDuringCapture));
        int failures = 0;
        for (Case testCase : cases) {
            try {
                testCase.check.run();
                System.out.println("PASS " + testCase.name);
            } catch (Throwable failure) {
                failures++;
                System.out.println("FAIL " + testCase.name + ": " + failure);
                failure.printStackTrace(System.out);
            } finally {
                TavroConnector.Tavro_Closej();
            }
        }
        TestSupport.deleteTree(workDirectory);
        System.out.println(failures == 0 ? "all passed" : failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }

    private static boolean open(DriverScript script, String library) {
        return TavroConnector.Tavro_Openj(script.path(), "RS232", library);
    }

    private static void checkGoodOpenWorks() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        TestSupport.check(open(script, driver), "a good open after a failed one fails");
        TestSupport.checkEqual("TEST", TavroConnector.Tavro_GetVersionj(), "version after reopening");
        TavroConnector.Tavro_Closej();
    }

    private static void openAndClose() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        TestSupport.check(open(script, driver), "open fails");
        TestSupport.checkEqual(List.of("Pay_Open RS232"), script.log(), "calls after open");
        TestSupport.check(TestSupport.isLoaded(driver), "the driver is not loaded after open");
        TavroConnector.Tavro_Closej();
        TestSupport.checkEqual(List.of("Pay_Open RS232", "Pay_Close"), script.log(), "calls after close");
        TestSupport.check(!TestSupport.isLoaded(driver), "the driver is still loaded after close");
    }

    private static void pathsThatDoNotLoad() throws Exception {
        final Path textFile = Files.writeString(workDirectory.resolve("not-a-library.so"), "text");
        final String[] paths = {workDirectory.resolve("missing.so").toString(), textFile.toString(),
                workDirectory.toString(), ""};
        for (String path : paths) {
            final DriverScript script = new DriverScript(workDirectory);
            TestSupport.check(!open(script, path), "open succeeds with \"" + path + "\"");
            checkGoodOpenWorks();
        }
    }

    private static void driverMissingAnExport() throws Exception {
        final DriverScript script = new DriverScript(workDirectory);
        TestSupport.check(!open(script, driverWithoutClear), "open succeeds without Tavro_ClearSignature");
        TestSupport.checkEqual(List.of(), script.log(), "calls into an incomplete driver");
        TestSupport.check(!TestSupport.isLoaded(driverWithoutClear), "the incomplete driver stays loaded");
        checkGoodOpenWorks();
    }

    private static void refusedOpen() throws Exception {
        for (int code : new int[] {0, 2, 99, 205}) {
            final DriverScript script = new DriverScript(workDirectory, "open " + code);
            TestSupport.check(!open(script, driver), "open succeeds when Pay_Open returns " + code);
            TestSupport.checkEqual(List.of("Pay_Open RS232"), script.log(), "calls after Pay_Open " + code);
            TestSupport.check(!TestSupport.isLoaded(driver), "the driver stays loaded after Pay_Open " + code);
            checkGoodOpenWorks();
        }
    }

    private record VersionCase(String scriptLine, String expected) {}

    private static void versionTexts() throws Exception {
        final byte[] long130 = new byte[130];
        for (int index = 0; index < long130.length; index++) {
            long130[index] = (byte) ('a' + index % 26);
        }
        final String first127 = new String(long130, 0, 127, US_ASCII);
        final VersionCase[] cases = {
            new VersionCase("version 1 " + DriverScript.hex("TAVRO 2.1".getBytes(US_ASCII)), "TAVRO 2.1"),
            new VersionCase("version 0 414243", ""),
            new VersionCase("version 99 414243", ""),
            new VersionCase("version 1", ""),
            new VersionCase("version 1 " + DriverScript.hex(long130), first127),
            new VersionCase("version 1 4142004344", "AB"),
        };
        for (VersionCase versionCase : cases) {
            final DriverScript script = new DriverScript(workDirectory, versionCase.scriptLine);
            TestSupport.check(open(script, driver), "open fails");
            TestSupport.checkEqual(versionCase.expected, TavroConnector.Tavro_GetVersionj(), versionCase.scriptLine);
            TavroConnector.Tavro_Closej();
        }
    }

    private static void callsWithoutOpen() throws Exception {
        TavroConnector.Tavro_Closej();
        TestSupport.checkEqual("", TavroConnector.Tavro_GetVersionj(), "version");
        TestSupport.checkEqual((byte) -55, TavroConnector.startCapturej(), "startCapturej");
        TestSupport.checkEqual(TavroConnector.CAPTURE_NOT_OPEN, TavroConnector.startCapturej(), "startCapturej");
        TestSupport.check(!TavroConnector.exitCapturej(), "exitCapturej succeeds");
        TestSupport.check(!TavroConnector.clearSignaturej(), "clearSignaturej succeeds");
        checkGoodOpenWorks();
    }

    private record ResultCase(int exitCode, int clearCode, boolean exitExpected, boolean clearExpected) {}

    private static void exitAndClearResults() throws Exception {
        final ResultCase[] cases = {
            new ResultCase(1, 1, true, true),
            new ResultCase(0, 0, false, false),
            new ResultCase(201, 201, false, true),
            new ResultCase(205, 99, false, true),
        };
        for (ResultCase resultCase : cases) {
            final DriverScript script = new DriverScript(workDirectory, "exit " + resultCase.exitCode,
                    "clear " + resultCase.clearCode);
            TestSupport.check(open(script, driver), "open fails");
            TestSupport.checkEqual(resultCase.exitExpected, TavroConnector.exitCapturej(),
                    "exitCapturej with " + resultCase.exitCode);
            TestSupport.checkEqual(resultCase.clearExpected, TavroConnector.clearSignaturej(),
                    "clearSignaturej with " + resultCase.clearCode);
            TavroConnector.Tavro_Closej();
        }
    }

    /**
     * Blocks a capture delivers before the first poll, the array's size, what
     * the polls return, and the values the first poll leaves in the array.
     */
    private record BlockCase(String name, List<byte[]> blocks, int arraySize, int[] polls, byte[] firstPollData) {}

    private static byte[] bytes(int... values) {
        final byte[] result = new byte[values.length];
        for (int index = 0; index < values.length; index++) {
            result[index] = (byte) values[index];
        }
        return result;
    }

    private static byte[] countingBytes(int length) {
        final byte[] result = new byte[length];
        for (int index = 0; index < length; index++) {
            result[index] = (byte) (index + 56);
        }
        return result;
    }

    private static void captureBlocks() throws Exception {
        final byte[] penPoint = bytes(0x90, 0x01, 0x02, 0x03, 0x04);
        final byte[] penUp = bytes(0x80, 0x11, 0x92, 0x13, 0xFF);
        final BlockCase[] cases = {
            new BlockCase("two blocks: only the second", List.of(penPoint, penUp), 16, new int[] {5, -1}, penUp),
            new BlockCase("pad event", List.of(bytes(0x7A, 0x05)), 16, new int[] {2, -1}, bytes(0x7A, 0x05)),
            new BlockCase("empty block stays 0", List.of(bytes()), 16, new int[] {0, 0, 0}, bytes()),
            new BlockCase("200 bytes", List.of(countingBytes(200)), 256, new int[] {-56, -1}, countingBytes(200)),
            new BlockCase("255 bytes", List.of(countingBytes(255)), 256, new int[] {-1, -1}, countingBytes(255)),
            new BlockCase("200 bytes into 10 places", List.of(countingBytes(200)), 10, new int[] {-56, -1},
                    Arrays.copyOf(countingBytes(200), 10)),
        };
        for (BlockCase blockCase : cases) {
            final List<String> lines = new ArrayList<>();
            for (byte[] block : blockCase.blocks) {
                lines.add("chunk " + DriverScript.hex(block));
            }
            final DriverScript script = new DriverScript(workDirectory, lines.toArray(new String[0]));
            TestSupport.check(open(script, driver), "open fails");
            final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
            script.awaitLog("chunks delivered");

            final int sentinel = -7;
            final int[] array = new int[blockCase.arraySize];
            Arrays.fill(array, sentinel);
            final int[] expectedArray = new int[blockCase.arraySize];
            Arrays.fill(expectedArray, sentinel);
            for (int index = 0; index < blockCase.firstPollData.length; index++) {
                expectedArray[index] = blockCase.firstPollData[index] & 0xFF;
            }
            for (int poll = 0; poll < blockCase.polls.length; poll++) {
                TestSupport.checkEqual((byte) blockCase.polls[poll], TavroConnector.getCaptureDataj(array),
                        blockCase.name + ": poll " + poll);
                if (poll == 0) {
                    TestSupport.check(Arrays.equals(expectedArray, array),
                            blockCase.name + ": array " + Arrays.toString(array));
                }
            }
            TestSupport.check(TavroConnector.exitCapturej(), blockCase.name + ": exitCapturej fails");
            TestSupport.checkEqual((byte) 1, capture.join(CAPTURE_END_MS), blockCase.name + ": capture result");
            TavroConnector.Tavro_Closej();
        }
    }

    private static void captureResult() throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "capture 205");
        TestSupport.check(open(script, driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        TestSupport.check(TavroConnector.exitCapturej(), "exitCapturej fails");
        TestSupport.checkEqual((byte) -51, capture.join(CAPTURE_END_MS), "capture result 205");
    }

    private static void openTwice() throws Exception {
        final DriverScript first = new DriverScript(workDirectory, "version 1 4f4e45");
        final DriverScript second = new DriverScript(workDirectory, "version 1 54574f");
        TestSupport.check(open(first, driver), "first open fails");
        TestSupport.check(!open(second, driver), "second open succeeds");
        TestSupport.checkEqual("ONE", TavroConnector.Tavro_GetVersionj(), "version after the second open");
        TestSupport.checkEqual(List.of("Pay_Open RS232", "Pay_GetVersion"), first.log(), "calls");
        TestSupport.checkEqual(List.of(), second.log(), "calls for the second open");
        TavroConnector.Tavro_Closej();
        TestSupport.check(!TestSupport.isLoaded(driver), "the driver is still loaded after close");
        checkGoodOpenWorks();
    }

    private static void closeDuringCapture() throws Exception {
        final DriverScript script = new DriverScript(workDirectory, "chunk 7a01");
        TestSupport.check(open(script, driver), "open fails");
        final TestSupport.CaptureThread capture = new TestSupport.CaptureThread();
        script.awaitLog("chunks delivered");
        TavroConnector.Tavro_Closej();
        TestSupport.checkEqual((byte) 1, capture.join(CAPTURE_END_MS), "capture result");
        TestSupport.check(!TestSupport.isLoaded(driver), "the driver is still loaded after close");
        TestSupport.checkEqual((byte) 2, TavroConnector.getCaptureDataj(new int[4]), "the block after close");
    }
}
