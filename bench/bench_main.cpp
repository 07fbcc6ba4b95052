// tavro_bench: the driver's speed against the paced pad simulator on both
// links, each figure against its physical floor and its goal. Prints;
// asserts nothing. --quick measures fewer calls and shorter streams.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bridge_bench.h"
#include "command_bench.h"
#include "figures.h"
#include "ink_bench.h"
#include "load_bench.h"

int main(int argc, char** argv) {
    const bool quick = argc == 2 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 2 || (argc == 2 && !quick)) {
        std::fprintf(stderr, "usage: tavro_bench [--quick]\n");
        return 2;
    }
    const BenchScale& scale = quick ? QUICK_SCALE : FULL_SCALE;
    const std::vector<LinkChoice> links = {
        {LinkKind::Serial, 19200},
        {LinkKind::Serial, 115200},
        {LinkKind::Hid, 0},
    };
    std::printf(
        "tavro_bench%s: %d calls a command, %lld s streams; floors: serial the bytes' wire time at 8N1, hid "
        "1 ms a report\n",
        quick ? " --quick" : "", scale.command_calls, static_cast<long long>(scale.stream_time.count()));
    RunCommandBenchmarks(links, scale);
    RunInkBenchmarks(links, scale);
    RunBridgeBenchmark(scale);
    RunLoadBenchmarks(scale);
    PrintFigureTable();
    return 0;
}
