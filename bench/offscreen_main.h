#pragma once
// The main function of a benchmark that needs Qt's widgets: offscreen, in a QApplication.

#include "run_benchmarks.h"

#include <QApplication>

inline int offscreenBenchmarkMain(int argc, char **argv, const std::function<void()> &run = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, run);
}
