package com.norvix.connector;

/**
 * Java access to the Tavro signature pad.
 *
 * <p>The native library {@code com_norvix_connector_TavroConnector} (found on
 * {@code java.library.path}) loads the pad's driver library from the path given
 * to {@link #Tavro_Openj} and forwards the calls to it. All methods are static:
 * there is one pad link per process, and no object to create.
 *
 * <p>A capture runs in {@link #startCapturej}, which blocks its thread until
 * {@link #exitCapturej} or {@link #Tavro_Closej} is called from another thread.
 * Meanwhile another thread polls {@link #getCaptureDataj} every few
 * milliseconds for the pen data. Apart from the capture, call one method at a
 * time.
 *
 * <p>Only one process of the machine has the pad open at a time: a second
 * opener waits up to 200 ms and then gets {@code false}. The claim ends with
 * {@link #Tavro_Closej} or when the holding process ends.
 */
public final class TavroConnector {
    /** {@link #startCapturej} when no pad is open (the driver's code 201). */
    public static final byte CAPTURE_NOT_OPEN = (byte) 201;
    /** {@link #getCaptureDataj} when no new pen data arrived since the last poll. */
    public static final byte NO_NEW_DATA = -1;

    static {
        System.loadLibrary("com_norvix_connector_TavroConnector");
    }

    private TavroConnector() {}

    /**
     * Loads the driver library, opens the pad on the link named by
     * interfaceType ("RS232" or "USBHID") and claims it for this process.
     * False when the library cannot be loaded or lacks a function, the pad
     * does not answer, another process holds the pad, or a pad is already
     * open in this process (that one stays open).
     */
    public static native boolean Tavro_Openj(String reservedText, String interfaceType, String driverLibraryPath);

    /** Closes the pad, ends a running capture and unloads the driver library. Does nothing when no pad is open. */
    public static native void Tavro_Closej();

    /** The pad's version text (at most 127 bytes), or "" when it cannot be read or no pad is open. */
    public static native String Tavro_GetVersionj();

    /**
     * Runs a capture until it is ended from another thread, and returns the
     * driver's result code as a byte: {@link #CAPTURE_NOT_OPEN} when no pad is
     * open; otherwise the code the pad's answer to the start maps to, both when
     * the pad refused the start (99 to 110 as bytes, or 0 without an answer)
     * and when a capture ran and ended (0 for a plain acknowledgement).
     */
    public static native byte startCapturej();

    /**
     * Takes the latest block of pen data that arrived since the last call.
     * The block's bytes go into array as values 0..255, as many as fit: 5-byte
     * pen reports (byte 0 is 0x90 for a pen point, 0x80 for pen up), or a
     * 2-byte pad event (122 and the event byte). A block that arrived before
     * an unread one is lost.
     *
     * @return the block's length in bytes as a byte (200 reads as -56),
     *     {@link #NO_NEW_DATA} when nothing arrived, 0 when an empty block
     *     arrived (0 again until the next block). A 255-byte block also reads
     *     as -1: check the array when a capture can deliver that much.
     */
    public static native byte getCaptureDataj(int[] array);

    /** Ends the running capture; true when the driver reports success. */
    public static native boolean exitCapturej();

    /** Clears the signature on the pad; true unless the driver reports a plain failure or no pad is open. */
    public static native boolean clearSignaturej();
}
