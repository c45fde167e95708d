// What one rounded step of the evaluation model costs on this machine: an x87
// operation whose result is stored into a binary64 (the only way to round an
// x87 value to binary64 is a store to memory and a reload for the next use),
// next to the same operation kept in the 80-bit register.
//
// chain:       each operation needs the previous result (latency).
// independent: eight interleaved chains (throughput).
#include <benchmark/benchmark.h>

namespace {

constexpr int count = 4096;

// x = x*y + z in extended, the result rounded to binary64 at each step.
void rounded_chain(benchmark::State& state) {
  volatile double seed = 1.0000001, factor = 0.9999999, term = 1e-9;
  for (auto _ : state) {
    double x = seed;
    const double y = factor, z = term;
    for (int i = 0; i < count; ++i) x = static_cast<long double>(x) * y + z;
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same two operations without the rounding store.
void extended_chain(benchmark::State& state) {
  volatile double seed = 1.0000001, factor = 0.9999999, term = 1e-9;
  for (auto _ : state) {
    long double x = seed;
    const long double y = factor, z = term;
    for (int i = 0; i < count; ++i) x = x * y + z;
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Eight independent rounded chains, interleaved.
void rounded_independent(benchmark::State& state) {
  volatile double seed = 1.0000001, factor = 0.9999999, term = 1e-9;
  for (auto _ : state) {
    double x[8];
    for (double& v : x) v = seed;
    const double y = factor, z = term;
    for (int i = 0; i < count / 8; ++i)
      for (double& v : x) v = static_cast<long double>(v) * y + z;
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same eight chains kept in 80-bit registers.
void extended_independent(benchmark::State& state) {
  volatile double seed = 1.0000001, factor = 0.9999999, term = 1e-9;
  for (auto _ : state) {
    long double x[8];
    for (long double& v : x) v = seed;
    const long double y = factor, z = term;
    for (int i = 0; i < count / 8; ++i)
      for (long double& v : x) v = v * y + z;
    benchmark::DoNotOptimize(x);
  }
  state.counters["ns_per_step"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(rounded_chain);
BENCHMARK(extended_chain);
BENCHMARK(rounded_independent);
BENCHMARK(extended_independent);

}  // namespace

BENCHMARK_MAIN();
