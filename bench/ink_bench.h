#pragma once

// Pen data at 200 reports a second on each link: the latency from a report
// leaving the pad to the callback, the capturing thread's CPU time per 1000
// reports and the allocations it makes once the first report arrived.

#include <vector>

#include "bench_scale.h"
#include "pad_session.h"

void RunInkBenchmarks(const std::vector<LinkChoice>& links, const BenchScale& scale);
