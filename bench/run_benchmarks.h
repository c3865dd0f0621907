#pragma once
// The end of a benchmark program's main: runs the benchmarks the arguments select and
// refuses an argument Google Benchmark does not know.

#include <benchmark/benchmark.h>

#include <functional>

// `run` runs the benchmarks (by default just that), so it can hold what they share.
inline int runBenchmarks(int argc, char **argv, const std::function<void()> &run = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (run)
        run();
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
