// The harness must never be the slow part of a run. Each iteration runs the whole demo line
// (load, 72,000 frames at 60 per second, unload) through the real library, once with no output
// and once with the per-frame CSV trace written to a file. `realtime_x` is simulated seconds per
// wall-clock second: the requirement is 10,000 without a trace and 2,000 with it, also with every
// panel and sound channel in the trace (--channels all).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "sim/run/channel_list.h"
#include "sim/run/run.h"
#include "sim/scenario/scenario.h"

namespace {

const cabsim::Scenario& Demo() {
    static const cabsim::Scenario s = cabsim::ReadScenario(CABSIM_SPEED_SCENARIO);
    return s;
}

void RunDemo(benchmark::State& state, bool trace, bool allChannels = false, bool chart = false) {
    const cabsim::Scenario& s = Demo();
    cabsim::RunOptions opts;
    opts.library = CABSIM_SPEED_LIBRARY;
    opts.chart = chart;
    if (allChannels) {
        std::string error;
        cabsim::ParseChannelList("all", opts.csvChannels, error);
    }
    double simulated = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        std::FILE* csv = trace ? std::tmpfile() : nullptr;
        opts.csv = csv;
        cabsim::Results res;
        std::string error;
        if (!cabsim::Run(s, opts, res, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (csv != nullptr) std::fclose(csv);
        simulated += res.endTime;
        frames += res.frames;
        benchmark::DoNotOptimize(res.topSpeed);
    }
    state.counters["realtime_x"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_DemoNoTrace(benchmark::State& state) { RunDemo(state, false); }
void BM_DemoCsvTrace(benchmark::State& state) { RunDemo(state, true); }
// All 512 panel and sound entries as columns: 534 per row, about 2.3 KB per frame.
void BM_DemoCsvAllChannels(benchmark::State& state) { RunDemo(state, true, true); }
// The points and the change log that the HTML report is written from, without the file.
void BM_DemoReportData(benchmark::State& state) { RunDemo(state, false, false, true); }

BENCHMARK(BM_DemoNoTrace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoCsvTrace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoCsvAllChannels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoReportData)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
