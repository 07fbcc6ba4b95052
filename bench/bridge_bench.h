#pragma once

// Pen data through the Java bridge: a JVM polls the bridge's queue every
// 5 ms while the paced pad streams 200 reports a second on the serial link
// at 115200 baud; the latency from a report leaving the pad to the poller
// taking it, against the poll interval.

#include "bench_scale.h"

void RunBridgeBenchmark(const BenchScale& scale);
