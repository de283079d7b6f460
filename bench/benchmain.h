#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks registered with BENCHMARK() under the Qt application the
// caller made first (QCoreApplication, or QApplication for widgets); the command
// line's --benchmark_* options apply.
inline int runRegisteredBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
