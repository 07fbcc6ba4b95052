#pragma once

// Times the command exports over the simulated pad on a serial line and
// prints the results.
void RunSerialBenchmarks();
