// The main of a benchmark program: the registered benchmarks run inside an
// application object, and a scratch folder they leave is removed afterwards.
#pragma once

#include <filesystem>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace zenfa::bench {

template <typename App = QCoreApplication>
int runBenchmarks(int argc, char** argv, const std::filesystem::path& scratch = {}) {
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!scratch.empty()) std::filesystem::remove_all(scratch);
    return 0;
}

}  // namespace zenfa::bench
