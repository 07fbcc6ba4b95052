#pragma once

// Measures, over both links, how soon a command called during a running
// capture, while the pad streams pen data, reaches the pad, and prints the
// results.
void RunCommandDuringCaptureBenchmarks();
