// Speed of the driver's exports against simulated pads. Prints; asserts
// nothing. A goal counts as met when the largest time is within it.

#include "capture_bench.h"
#include "command_during_capture_bench.h"
#include "hid_bench.h"
#include "serial_bench.h"

int main() {
    RunSerialBenchmarks();
    RunHidBenchmarks();
    RunCommandDuringCaptureBenchmarks();
    RunCaptureBenchmarks();
    return 0;
}
