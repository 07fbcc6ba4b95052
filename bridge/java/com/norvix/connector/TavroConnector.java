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
 * Meanwhile the bridge queues the pen data as it arrives, and another thread
 * takes it with {@link #getCaptureDataj}, one block per call, oldest first,
 * or with {@link #getTimedCaptureDataj}, which also tells when the block
 * arrived.
 * The queue holds 32 seconds of writing (32,000 bytes in up to 6,400 blocks),
 * so a poller that drains it once a second loses nothing. When it is full the
 * oldest block gives way; {@link #getDroppedCaptureBytesj} counts what was
 * lost.
 *
 * <p>The queue and the count of lost bytes outlive {@link #Tavro_Closej}, so
 * that the data of a capture can be taken after it ended. A
 * {@link #Tavro_Openj} that finds no pad open in this process empties the
 * queue and sets the count to 0.
 *
 * <p>Every method may be called from any thread at any time: the driver stays
 * loaded while a call runs in it, and the bridge passes the driver one command
 * at a time (the version, a clear, an exit or a close), beside a capture.
 * {@link #Tavro_Closej} ends a running capture before it unloads the driver.
 *
 * <p>Only one process of the machine has the pad open at a time: a second
 * opener waits up to 200 ms and then gets {@code false}. The claim ends with
 * {@link #Tavro_Closej} or when the holding process ends. On Linux the claim
 * is a lock on a file in {@code /run/tavro} (or {@code $TAVRO_CLAIM_DIR}) that
 * only the pad's users may open, so no other user can block it.
 *
 * <p>The method names do not follow Java's conventions because they are
 * fixed: the native library exports each method under its JNI name
 * ({@code Java_com_norvix_connector_TavroConnector_Tavro_1Openj} and so on),
 * which is made of the class's and the method's names, and the hosts that
 * already call these names keep working only while they stay as they are.
 */
public final class TavroConnector {
    /** {@link #startCapturej} when no pad is open (the driver's code 201). */
    public static final byte CAPTURE_NOT_OPEN = (byte) 201;
    /** {@link #getCaptureDataj} when no pen data is queued. */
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
     * open in this process (that one stays open, with its queued pen data).
     * Unless a pad is open in this process already, it empties the queue of
     * pen data and sets the count of lost bytes to 0, whether or not the open
     * then succeeds.
     *
     * @param reservedText passed to the driver's {@code Pay_Open} as it is; the driver ignores it
     * @param interfaceType the link to the pad: "RS232" or "USBHID"
     * @param driverLibraryPath the path of the driver library ({@code libTavro_OPOS.so} or
     *     {@code Tavro_OPOS.dll}) to load
     * @return true when the pad is open and claimed for this process
     */
    public static native boolean Tavro_Openj(String reservedText, String interfaceType, String driverLibraryPath);

    /**
     * Closes the pad, ends a running capture and unloads the driver library.
     * Does nothing when no pad is open. Pen data still queued stays there
     * for {@link #getCaptureDataj}.
     */
    public static native void Tavro_Closej();

    /**
     * The pad's version text (at most 127 bytes, up to the first zero byte),
     * or "" when it cannot be read or no pad is open. Each byte becomes the
     * character of that code (ISO 8859-1), so that whatever the pad sends,
     * {@code getBytes(StandardCharsets.ISO_8859_1)} gives its bytes back.
     *
     * @return the version text, or "" when there is none
     */
    public static native String Tavro_GetVersionj();

    /**
     * Runs a capture until it is ended from another thread, and returns the
     * driver's result code as a byte: {@link #CAPTURE_NOT_OPEN} when no pad is
     * open; otherwise the code the pad's answer to the start maps to, both when
     * the pad refused the start (99 to 110 as bytes, or 0 without an answer)
     * and when a capture ran and ended (0 for a plain acknowledgement).
     *
     * @return the driver's result code as a byte ({@code & 0xFF} gives the code)
     */
    public static native byte startCapturej();

    /**
     * Takes the oldest queued block of pen data. The block's bytes go into
     * array as values 0..255, as many as fit (256 places always suffice); the
     * places after them keep their values. A block is 5-byte pen reports
     * (byte 0 is 0x90 for a pen point, 0x80 for pen up), at most 254 bytes
     * (the bridge splits a longer delivery of the driver into blocks of at
     * most 250 bytes), or a 2-byte pad event (122 and the event byte).
     *
     * @param array where the block's bytes go, one value 0..255 a place
     * @return the block's length in bytes as a byte ({@code & 0xFF} gives it:
     *     200 reads as -56), {@link #NO_NEW_DATA} when no block is queued, 0
     *     for an empty block. A length never reads as {@link #NO_NEW_DATA}.
     */
    public static native byte getCaptureDataj(int[] array);

    /**
     * Takes the oldest queued block of pen data as {@link #getCaptureDataj}
     * does, and tells when it arrived: the time in milliseconds (to the
     * microsecond) from the start of the capture that delivered it, when
     * {@link #startCapturej} was called, to the moment the driver handed it to
     * the bridge, on the host's monotonic clock. The bridge takes the time
     * as the block arrives, not when it is polled, so a poller that comes
     * late still learns when each block came. It is the host's receive time:
     * the pad's reports carry no clock of their own. The blocks of a longer
     * delivery that the bridge splits share its time. Both methods take from
     * the same queue.
     *
     * @param array where the block's bytes go, one value 0..255 a place, as
     *     for {@link #getCaptureDataj}
     * @param receiveTime its first place gets the block's receive time in ms;
     *     it keeps its value when no block is queued or the array is empty
     * @return as {@link #getCaptureDataj}: the block's length as a byte,
     *     {@link #NO_NEW_DATA} when no block is queued
     */
    public static native byte getTimedCaptureDataj(int[] array, double[] receiveTime);

    /**
     * The number of bytes of pen data lost because the queue was full, since
     * the last {@link #Tavro_Openj} that found no pad open in this process.
     *
     * @return the count of bytes lost
     */
    public static native long getDroppedCaptureBytesj();

    /**
     * Ends the running capture.
     *
     * @return true when the driver reports success
     */
    public static native boolean exitCapturej();

    /**
     * Clears the signature on the pad.
     *
     * @return true unless the driver reports a plain failure or no pad is open
     */
    public static native boolean clearSignaturej();
}
