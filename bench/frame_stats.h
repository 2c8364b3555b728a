// Per-frame figures of a Google Benchmark run, as counters: mean, p50, p99 and max, in microseconds.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void report_frames(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    state.counters["mean_us"] = sum / double(micros.size());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["max_us"] = micros.back();
}
