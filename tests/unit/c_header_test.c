/* The public header must compile as C and declare what a C host calls. */
#include "tavro_opos.h"

static void TAVRO_CALL on_pen_data(const uint8_t *data, int32_t count, int32_t user_value) {
    (void)data;
    (void)count;
    (void)user_value;
}

int main(void) {
    /* clang-format off */
    TavroResultCode (TAVRO_CALL *open_function)(const char *, const char *) = Pay_Open;
    TavroResultCode (TAVRO_CALL *capture_function)(CaptureCallback, int32_t) = Tavro_StartCapture;
    /* clang-format on */
    CaptureCallback callback = on_pen_data;
    (void)open_function;
    (void)capture_function;
    (void)callback;
    return RESULT_SUCCESS == 1 && RESULT_NOT_OPEN == 201 && RESULT_CAPTURE_ACTIVE == 205 ? 0 : 1;
}
