/* Ends the virtual machine: writes the value given to QEMU's isa-debug-exit
 * port, which makes QEMU exit with status (value << 1) | 1. */

#include <stdio.h>
#include <stdlib.h>
#include <sys/io.h>

enum { DEBUG_EXIT_PORT = 0xf4 };

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s VALUE\n", argv[0]);
        return 2;
    }
    const unsigned char value = (unsigned char)strtoul(argv[1], NULL, 0);
    if (ioperm(DEBUG_EXIT_PORT, 1, 1) != 0) {
        perror("ioperm");
        return 1;
    }
    outb(value, DEBUG_EXIT_PORT);
    return 1;
}
