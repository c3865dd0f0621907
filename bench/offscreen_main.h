#pragma once
// The main function of a benchmark that needs Qt's widgets: offscreen, in a QApplication.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

// `run` runs the benchmarks (by default just that), so it can hold what they share.
inline int offscreenBenchmarkMain(int argc, char **argv, const std::function<void()> &run = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
