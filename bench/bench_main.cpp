// Speed of the driver's exports against simulated pads. Prints; asserts
// nothing.

#include "hid_bench.h"
#include "serial_bench.h"

int main() {
    RunSerialBenchmarks();
    RunHidBenchmarks();
    return 0;
}
