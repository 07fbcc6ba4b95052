#pragma once

// Measures captures over both links and prints the results: the latency
// from the pad sending a pen report to the callback receiving it, the CPU
// time of the capturing thread, and the allocations it makes.
void RunCaptureBenchmarks();
