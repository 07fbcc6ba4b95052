#pragma once

// Times the command exports over a simulated HID pad and prints the results.
void RunHidBenchmarks();
