// Time of one Elapse in the situations that bound the frame's cost.
#include <benchmark/benchmark.h>

#include "bench/scripts.h"

namespace cabsignal::bench {
namespace {

Session s;

// At rest in standby, nothing selected, no rain.
void BM_Standby(benchmark::State& state) {
    s.Boot();
    for (auto _ : state) benchmark::DoNotOptimize(s.Frame(20));
}
BENCHMARK(BM_Standby);

// ATO cruising at line speed towards a station far away, the driver acknowledging the
// vigilance cycle.
void BM_AtoCruise(benchmark::State& state) {
    s.Boot();
    AtoService service(s, 3.0e6);
    service.Begin(80);
    for (int i = 0; i < 4000; ++i) {
        service.Act();
        s.Frame(20);
    }
    for (auto _ : state) {
        service.Act();
        benchmark::DoNotOptimize(s.Frame(20));
    }
    state.counters["atorun"] = ato.atorun;
    state.counters["km/h"] = s.st.speed;
}
BENCHMARK(BM_AtoCruise);

// The ATO braking along its stopping curve to the platform: the same approach replayed.
void BM_BrakingToStop(benchmark::State& state) {
    s.Boot();
    AtoService service(s, 1500.0);
    service.Begin(80);
    // Run until the stop is 400 m ahead, then keep that moment to replay it.
    for (int i = 0; i < 20000 && ato.thisstop - s.st.location > 400.0; ++i) {
        service.Act();
        s.Frame(20);
    }
    CoreSnapshot core;
    core.Take();
    const Session start = s;
    for (auto _ : state) {
        if (s.st.speed == 0.0f) {
            state.PauseTiming();
            s = start;
            core.Restore();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(s.Frame(20));
    }
}
BENCHMARK(BM_BrakingToStop);

// Wiper continuous in heavy rain, at rest.
void BM_WiperInRain(benchmark::State& state) {
    s.Boot();
    s.Rain(100);
    s.WiperTo(2);
    for (auto _ : state) benchmark::DoNotOptimize(s.Frame(20));
}
BENCHMARK(BM_WiperInRain);

// Frames 500 ms apart with the wiper continuous: every frame makes the catch-up limit of
// 20 steps.
void BM_WiperCatchUp(benchmark::State& state) {
    s.Boot();
    s.Rain(100);
    s.WiperTo(2);
    for (auto _ : state) benchmark::DoNotOptimize(s.Frame(500));
}
BENCHMARK(BM_WiperCatchUp);

}  // namespace
}  // namespace cabsignal::bench

BENCHMARK_MAIN();
