/* The public header must compile as C and declare what a C host calls. Hosts
 * were compiled against these values and signatures, so a change to any of
 * them breaks this build rather than a host at run time. */
#include "tavro_opos.h"

_Static_assert(sizeof(TavroResultCode) == 1, "a result is one byte");
_Static_assert((TavroResultCode)-1 > 0, "a result is unsigned");

_Static_assert(RESULT_FAILURE == 0, "RESULT_FAILURE");
_Static_assert(RESULT_SUCCESS == 1, "RESULT_SUCCESS");
_Static_assert(RESULT_PAD_E1 == 99, "RESULT_PAD_E1");
_Static_assert(RESULT_PAD_EC == 100, "RESULT_PAD_EC");
_Static_assert(RESULT_PAD_6A_EE == 101, "RESULT_PAD_6A_EE");
_Static_assert(RESULT_PAD_C1_ED == 102, "RESULT_PAD_C1_ED");
_Static_assert(RESULT_PAD_81 == 103, "RESULT_PAD_81");
_Static_assert(RESULT_PAD_E8 == 104, "RESULT_PAD_E8");
_Static_assert(RESULT_PAD_18 == 105, "RESULT_PAD_18");
_Static_assert(RESULT_PAD_19 == 106, "RESULT_PAD_19");
_Static_assert(RESULT_PAD_03 == 107, "RESULT_PAD_03");
_Static_assert(RESULT_PAD_04 == 108, "RESULT_PAD_04");
_Static_assert(RESULT_PAD_05 == 109, "RESULT_PAD_05");
_Static_assert(RESULT_PAD_0D == 110, "RESULT_PAD_0D");
_Static_assert(RESULT_NOT_OPEN == 201, "RESULT_NOT_OPEN");
_Static_assert(RESULT_CAPTURE_ACTIVE == 205, "RESULT_CAPTURE_ACTIVE");

_Static_assert(TAVRO_VERSION_BUFFER_SIZE == 505, "the version buffer hosts allocate");
_Static_assert(TAVRO_MAX_CAPTURE_CHUNK == 256, "the largest block of pen data a callback receives");

_Static_assert(TAVRO_EXPORT_PAY_OPEN == 1, "TAVRO_EXPORT_PAY_OPEN");
_Static_assert(TAVRO_EXPORT_PAY_GET_VERSION == 2, "TAVRO_EXPORT_PAY_GET_VERSION");
_Static_assert(TAVRO_EXPORT_PAY_CLOSE == 3, "TAVRO_EXPORT_PAY_CLOSE");
_Static_assert(TAVRO_EXPORT_START_CAPTURE == 4, "TAVRO_EXPORT_START_CAPTURE");
_Static_assert(TAVRO_EXPORT_CLEAR_SIGNATURE == 5, "TAVRO_EXPORT_CLEAR_SIGNATURE");
_Static_assert(TAVRO_EXPORT_EXIT_CAPTURE == 6, "TAVRO_EXPORT_EXIT_CAPTURE");
_Static_assert(TAVRO_EXPORT_GET_DROPPED_PEN_BYTES == 7, "TAVRO_EXPORT_GET_DROPPED_PEN_BYTES");
_Static_assert(TAVRO_EXPORT_GET_LINK_STATE == 8, "TAVRO_EXPORT_GET_LINK_STATE");
_Static_assert(TAVRO_REASON_BUFFER_SIZE == 1024, "the reason buffer hosts allocate");

static void TAVRO_CALL on_pen_data(const uint8_t *data, int32_t count, int32_t user_value) {
    (void)data;
    (void)count;
    (void)user_value;
}

/* Each export assigned to a pointer of the exact type a host declares: a
 * change of a parameter, the result or the calling convention fails here. */
int main(void) {
    /* clang-format off */
    TavroResultCode (TAVRO_CALL *open_function)(const char *, const char *) = Pay_Open;
    TavroResultCode (TAVRO_CALL *version_function)(uint8_t *, int32_t *) = Pay_GetVersion;
    TavroResultCode (TAVRO_CALL *close_function)(void) = Pay_Close;
    TavroResultCode (TAVRO_CALL *capture_function)(CaptureCallback, int32_t) = Tavro_StartCapture;
    TavroResultCode (TAVRO_CALL *clear_function)(void) = Tavro_ClearSignature;
    TavroResultCode (TAVRO_CALL *exit_function)(void) = Tavro_ExitCapture;
    TavroResultCode (TAVRO_CALL *dropped_function)(uint32_t *) = Tavro_GetDroppedPenBytes;
    TavroResultCode (TAVRO_CALL *link_state_function)(int32_t *) = Tavro_GetLinkState;
    TavroResultCode (TAVRO_CALL *reason_function)(int32_t, char *, int32_t, int32_t *) = Tavro_GetFailureReason;
    /* clang-format on */
    CaptureCallback callback = on_pen_data;
    (void)open_function;
    (void)link_state_function;
    (void)reason_function;
    (void)version_function;
    (void)close_function;
    (void)capture_function;
    (void)clear_function;
    (void)exit_function;
    (void)dropped_function;
    (void)callback;
    return 0;
}
