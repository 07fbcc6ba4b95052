/*
 * Tavro_OPOS: driver for the Tavro signature pad.
 *
 * A host opens a link to the pad once (Pay_Open), then sends commands
 * (Pay_GetVersion, Tavro_ClearSignature) and runs captures
 * (Tavro_StartCapture on one thread, ended by Tavro_ExitCapture or Pay_Close
 * from another), and closes the link with Pay_Close.
 *
 * The link's parameters come from "cfg_TavroPad_Interface.xml" in the
 * directory the library was loaded from. Every function returns a
 * TavroResultCode byte; no exception crosses the API, and nothing is logged
 * unless the environment variable TAVRO_LOG asks for a trace (README.md,
 * "Trace": TAVRO_LOG=stderr|syslog|FILE, TAVRO_LOG_LEVEL=error|info|frames|
 * pen; pen coordinates only at the level pen). Why a call failed can be
 * asked afterwards (Tavro_GetFailureReason).
 * Any thread may call any function: calls that need the link take turns in
 * the order they were made, and a running capture gives the link up after
 * its current read.
 *
 * Once loaded, the library stays loaded until the process ends: unloading
 * it (dlclose, FreeLibrary) changes nothing, an open link stays open and a
 * running capture goes on, and loading it again finds the same driver.
 * A child made by fork() does not hold the serial port's lock.
 */
#ifndef TAVRO_OPOS_H
#define TAVRO_OPOS_H

#include <stdint.h>

#if defined(_WIN32)
#define TAVRO_CALL __stdcall
#if defined(TAVRO_BUILDING_DRIVER)
#define TAVRO_API __declspec(dllexport)
#else
#define TAVRO_API __declspec(dllimport)
#endif
#else
#define TAVRO_CALL
#if defined(TAVRO_BUILDING_DRIVER)
#define TAVRO_API __attribute__((visibility("default")))
#else
#define TAVRO_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t TavroResultCode;

enum {
    RESULT_FAILURE = 0,
    RESULT_SUCCESS = 1,
    /* The pad refused a command; the name gives the pad's refusal byte. */
    RESULT_PAD_E1 = 99,
    RESULT_PAD_EC = 100,
    RESULT_PAD_6A_EE = 101,
    RESULT_PAD_C1_ED = 102,
    RESULT_PAD_81 = 103,
    RESULT_PAD_E8 = 104,
    RESULT_PAD_18 = 105,
    RESULT_PAD_19 = 106,
    RESULT_PAD_03 = 107,
    RESULT_PAD_04 = 108,
    RESULT_PAD_05 = 109,
    RESULT_PAD_0D = 110,
    RESULT_NOT_OPEN = 201,
    RESULT_CAPTURE_ACTIVE = 205
};

/* Room Pay_GetVersion needs in the caller's version buffer. */
#define TAVRO_VERSION_BUFFER_SIZE 505

/* The configuration file, read from the directory of the driver library. */
#define TAVRO_CONFIG_FILE_NAME "cfg_TavroPad_Interface.xml"

/* No block of pen data handed to a CaptureCallback is larger. */
#define TAVRO_MAX_CAPTURE_CHUNK 256

/*
 * Receives pen data during a capture, on the capturing thread.
 * data:  raw 5-byte pen reports (byte 0 is 0x80 pen up or 0x90 pen point),
 *        or, with count 2, a pad event (0x7A and one event byte).
 *        Valid only during the call; copy what you keep.
 * count: number of bytes, 1 to TAVRO_MAX_CAPTURE_CHUNK (pen reports come in
 *        whole reports, at most 250 bytes a block).
 * user_value: the value given to Tavro_StartCapture.
 */
typedef void(TAVRO_CALL *CaptureCallback)(const uint8_t *data, int32_t count, int32_t user_value);

/* Opens the link named by interface_type ("USBHID" or "RS232", exact case)
 * and proves it by reading the pad's version. reserved_text is not read.
 * Returns 1, 0 on failure, or RESULT_CAPTURE_ACTIVE during a capture. */
TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char *reserved_text, const char *interface_type);

/* Reads the pad's version text into version_text (room for
 * TAVRO_VERSION_BUFFER_SIZE bytes, no terminating zero is written) and its
 * length into version_length. Returns 0 at once, sending nothing, when
 * either pointer is null. */
TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t *version_text, int32_t *version_length);

/* Closes the link and ends a running capture. Returns 1, or 0 when no link
 * was open. */
TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void);

/* Starts a capture and delivers pen data to callback until the capture is
 * ended by Tavro_ExitCapture or Pay_Close from another thread (or from inside
 * the callback). Blocks the calling thread meanwhile. Once the capture has
 * ended, the callback is called only for pen data the pad sent during it,
 * and the function returns as soon as the callback does.
 *
 * Called while another capture runs, it ends that capture as
 * Tavro_ExitCapture does (the pad is told to exit), waits until that
 * capture's Tavro_StartCapture has delivered its last pen data and returned,
 * and then starts its own. Several starts at once end one another's captures
 * the same way, each only after the pad was told to exit; the last to get
 * the link keeps its capture running. Called from inside a capture's callback, it
 * returns RESULT_CAPTURE_ACTIVE and the capture goes on.
 *
 * A null callback returns 0 at once, sending nothing to the pad. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value);

/* Clears the signature shown on the pad. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void);

/* Tells the pad to stop capturing and ends a running capture. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void);

/* Stores in dropped_bytes how many bytes of pen data the driver has had to
 * drop since it was loaded because capture callbacks fell more than about
 * two seconds behind the pad. Returns 1, or 0 for a null pointer. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetDroppedPenBytes(uint32_t *dropped_bytes);

/* The states of the link that Tavro_GetLinkState reports: no connection is
 * open; open, and its last read or exchange worked; open, but its last read
 * or exchange failed (the pad was unplugged or its port went away). */
#define TAVRO_LINK_CLOSED 0
#define TAVRO_LINK_UP 1
#define TAVRO_LINK_FAILED 2

/* Stores in link_state one of the TAVRO_LINK_ states. A capture goes on
 * reading after a read fails, as the pad may come back, so a host that wants
 * to end a capture when the pad is gone polls this; it is cheap and safe to
 * call from any thread, during a capture too. Returns 1, or 0 for a null
 * pointer. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetLinkState(int32_t *link_state);

/* Which export's last failure Tavro_GetFailureReason reports. */
#define TAVRO_EXPORT_PAY_OPEN 1
#define TAVRO_EXPORT_PAY_GET_VERSION 2
#define TAVRO_EXPORT_PAY_CLOSE 3
#define TAVRO_EXPORT_START_CAPTURE 4
#define TAVRO_EXPORT_CLEAR_SIGNATURE 5
#define TAVRO_EXPORT_EXIT_CAPTURE 6
#define TAVRO_EXPORT_GET_DROPPED_PEN_BYTES 7
#define TAVRO_EXPORT_GET_LINK_STATE 8

/* Room enough for any reason text, with its terminating zero. */
#define TAVRO_REASON_BUFFER_SIZE 1024

/* The driver keeps one reason per export: each call of an export clears that
 * export's reason when it starts, and a call that does not return 1 leaves
 * the reason of its failure; a call that returns 1 leaves the empty text.
 *
 * Copies the reason of export_id's last call into reason as UTF-8 with a
 * terminating zero, cut at a character boundary to fit reason_size - 1
 * bytes, and stores in reason_length the whole reason's length in bytes
 * without the zero (0 when the last call did not fail, or never ran).
 * Returns 1; 0 when reason or reason_length is null, reason_size < 1 or
 * export_id is not one of the TAVRO_EXPORT_ numbers.
 *
 * The text is "<code>: <sentence>". The code is a stable lower-case word a
 * host may map to its own words: config_missing, config_unreadable,
 * config_malformed, config_encoding, config_no_interface, config_no_setting,
 * bad_argument, port_missing, port_busy, permission_denied, hid_not_found,
 * no_answer, not_a_frame, pad_refused, link_lost, not_open, capture_active,
 * cancelled, system_error; codes are never renamed, new ones may come. The
 * sentence gives the facts of the failure (the file, the element, the
 * device path, the error text, the bytes that came back, the pad's refusal
 * byte); never pen data.
 *
 * Drivers older than the reasons lack this export: a host loads it
 * optionally, as it does Tavro_GetDroppedPenBytes. */
TAVRO_API TavroResultCode TAVRO_CALL Tavro_GetFailureReason(int32_t export_id, char *reason, int32_t reason_size,
                                                            int32_t *reason_length);

#ifdef __cplusplus
}
#endif

#endif
