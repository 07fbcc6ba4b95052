/* A program an integrator builds against the installed driver: opens the
 * serial link that the configuration beside the library names, prints the
 * pad's version text and closes. Exits 0 only when both calls succeed. */
#include <stdio.h>
#include <tavro_opos.h>

int main(void) {
    if (Pay_Open(NULL, "RS232") != RESULT_SUCCESS) {
        fprintf(stderr, "consumer: Pay_Open failed\n");
        return 1;
    }
    uint8_t text[TAVRO_VERSION_BUFFER_SIZE];
    int32_t length = 0;
    const TavroResultCode result = Pay_GetVersion(text, &length);
    Pay_Close();
    if (result != RESULT_SUCCESS) {
        fprintf(stderr, "consumer: Pay_GetVersion returned %d\n", result);
        return 1;
    }
    printf("%.*s\n", (int)length, (const char *)text);
    return 0;
}
