#pragma once

// The pad streaming as fast as the link carries (1000 reports a second on
// USB HID, 2000 on the serial link at 115200 baud) while commands run: the
// reports lost and the commands left unanswered.

#include <vector>

#include "bench_scale.h"
#include "pad_session.h"

void RunLoadBenchmarks(const BenchScale& scale);
