/* A driver of the time before the failure reasons: the six exports and no
 * other, and a pad that never opens. tavro doctor then shows no reason. */

#include "tavro_opos.h"

TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char *reserved_text, const char *interface_type) {
    (void)reserved_text;
    (void)interface_type;
    return RESULT_FAILURE;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) { return RESULT_SUCCESS; }

TAVRO_API TavroResultCode TAVRO_CALL Pay_GetVersion(uint8_t *version_text, int32_t *version_length) {
    (void)version_text;
    (void)version_length;
    return RESULT_NOT_OPEN;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_StartCapture(CaptureCallback callback, int32_t user_value) {
    (void)callback;
    (void)user_value;
    return RESULT_NOT_OPEN;
}

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ClearSignature(void) { return RESULT_NOT_OPEN; }

TAVRO_API TavroResultCode TAVRO_CALL Tavro_ExitCapture(void) { return RESULT_NOT_OPEN; }
