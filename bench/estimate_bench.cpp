// The cost of the error estimate: scatter() against scatter_with_errors() on
// the largest lens (a = 56, f = 1, 512 shells, X = 703.7) and a mid lens
// (a = 8, f = 1, 128 shells), 1801 angles, in the physical model.
//
//   build/bench/estimate_bench --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one line)
#include <benchmark/benchmark.h>

#include "orbisca/error_estimate.hpp"

namespace {

orbisca::sphere lens_of(int which) {
  return which == 0 ? orbisca::sphere::graded_lens(orbisca::number::decimal("56"), orbisca::number::decimal("1"), 9,
                                                    orbisca::number::decimal("0.5"))
                    : orbisca::sphere::graded_lens(orbisca::number::decimal("8"), orbisca::number::decimal("1"), 7,
                                                    orbisca::number::decimal("0.5"));
}

template <class R>
void plain_run(benchmark::State& state) {
  const orbisca::sphere body = lens_of(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orbisca::scatter<R>(body, {}));
}

template <class R>
void run_with_errors(benchmark::State& state) {
  const orbisca::sphere body = lens_of(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orbisca::scatter_with_errors<R>(body, {}));
}

}  // namespace

BENCHMARK(plain_run<ddouble::dd>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(run_with_errors<ddouble::dd>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#if ORBISCA_HAVE_X87
BENCHMARK(plain_run<quadruple_precision::quad>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(run_with_errors<quadruple_precision::quad>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_run<long double>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(run_with_errors<long double>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
