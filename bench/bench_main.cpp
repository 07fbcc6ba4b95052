// Speed of the driver's exports against simulated pads. Prints; asserts
// nothing.

#include "capture_bench.h"
#include "hid_bench.h"
#include "serial_bench.h"

int main() {
    RunSerialBenchmarks();
    RunHidBenchmarks();
    RunCaptureBenchmarks();
    return 0;
}
