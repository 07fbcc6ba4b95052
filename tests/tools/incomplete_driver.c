/* A library with only two of the driver's six exports, Pay_Open and
 * Pay_Close: tavro names the first export it lacks. */

#include "tavro_opos.h"

TAVRO_API TavroResultCode TAVRO_CALL Pay_Open(const char *reserved_text, const char *interface_type) {
    (void)reserved_text;
    (void)interface_type;
    return RESULT_FAILURE;
}

TAVRO_API TavroResultCode TAVRO_CALL Pay_Close(void) { return RESULT_FAILURE; }
