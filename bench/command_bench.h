#pragma once

// Command latency on each link, outside a capture and during one, against
// the time the command and its reply take on the wire.

#include <vector>

#include "bench_scale.h"
#include "pad_session.h"

void RunCommandBenchmarks(const std::vector<LinkChoice>& links, const BenchScale& scale);
