package com.norvix.connector;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * getFailureReasonj with broken setups. The system properties tavro.driver
 * and tavro.scripted_driver name libTavro_OPOS.so and the scripted test
 * driver. Each case copies the real driver into a directory of its own,
 * where its configuration is whatever the case writes.
 */
final class FailureReasonTest {
    private static final String CONFIG_FILE = "cfg_TavroPad_Interface.xml";

    private static Path realDriver;
    private static String scriptedDriver;
    @TempDir
    Path directory;

    @BeforeAll
    static void findDrivers() {
        realDriver = Path.of(TestSupport.requiredProperty("tavro.driver"));
        scriptedDriver = TestSupport.requiredProperty("tavro.scripted_driver");
    }

    @AfterEach
    void closeThePad() {
        TavroConnector.Tavro_Closej();
    }

    /** A broken setup: the configuration beside the driver's copy ("" for none) and the open's texts. */
    private record BrokenSetup(String name, String config, String interfaceType, boolean libraryThere,
            String expectedCode) {
        @Override
        public String toString() {
            return name;
        }
    }

    private static Stream<BrokenSetup> brokenSetups() {
        return Stream.of(
            new BrokenSetup("no configuration beside the driver", "", "RS232", true, "config_missing"),
            new BrokenSetup("a configuration that names a missing port",
                "<Interface><RS232 PortNumber=\"1\" BaudRate=\"115200\" ByteSize=\"8\" StopBits=\"1\" "
                    + "Parity=\"None\" Device=\"/nonexistent/tty-of-no-pad\"/></Interface>",
                "RS232", true, "port_missing"),
            new BrokenSetup("an interface type the driver does not know", "", "COM1", true, "bad_argument"),
            new BrokenSetup("no driver library at the path", "", "RS232", false, "system_error"),
            new BrokenSetup("no interface type", "", null, true, "bad_argument"));
    }

    @ParameterizedTest(name = "a failed open says why: {0}")
    @MethodSource("brokenSetups")
    void failedOpenSaysWhy(BrokenSetup setup) throws Exception {
        // Where there is no library, a path beyond ASCII: the reason names it as it is.
        final Path library = setup.libraryThere() ? directory.resolve("libTavro_OPOS.so")
                : directory.resolve("n\u00e4he").resolve("libTavro_OPOS.so");
        if (setup.libraryThere()) {
            Files.copy(realDriver, library);
        }
        if (!setup.config().isEmpty()) {
            Files.writeString(directory.resolve(CONFIG_FILE), setup.config());
        }
        assertFalse(TavroConnector.Tavro_Openj("", setup.interfaceType(), library.toString()), "the open succeeds");
        final String reason = TavroConnector.getFailureReasonj(TavroConnector.EXPORT_PAY_OPEN);
        assertTrue(reason.startsWith(setup.expectedCode() + ": "), "the reason: " + reason);
        if (!setup.libraryThere()) {
            assertTrue(reason.contains(library.toString()), "the reason names no path: " + reason);
        }
    }

    @Test
    @DisplayName("commands with no pad open say so, and a good open clears the open's reason")
    void commandsWithoutAnOpenPad() throws Exception {
        assertFalse(TavroConnector.Tavro_Openj("", "RS232", directory.resolve("missing.so").toString()));
        assertEquals("", TavroConnector.Tavro_GetVersionj());
        assertFalse(TavroConnector.exitCapturej());
        assertFalse(TavroConnector.clearSignaturej());
        final int[] exports = {TavroConnector.EXPORT_PAY_GET_VERSION, TavroConnector.EXPORT_EXIT_CAPTURE,
            TavroConnector.EXPORT_CLEAR_SIGNATURE};
        for (int export : exports) {
            final String reason = TavroConnector.getFailureReasonj(export);
            assertTrue(reason.startsWith("not_open: "), "export " + export + ": " + reason);
        }
        assertEquals("", TavroConnector.getFailureReasonj(0), "an export the class does not call");

        final DriverScript script = new DriverScript(directory);
        assertTrue(TavroConnector.Tavro_Openj(script.path(), "RS232", scriptedDriver), "a good open fails");
        assertEquals("", TavroConnector.getFailureReasonj(TavroConnector.EXPORT_PAY_OPEN));
        assertFalse(TavroConnector.Tavro_Openj(script.path(), "RS232", scriptedDriver), "a second open succeeds");
        assertTrue(TavroConnector.getFailureReasonj(TavroConnector.EXPORT_PAY_OPEN).startsWith("port_busy: "));
    }
}
