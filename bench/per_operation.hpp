// What the operation benchmarks share: each iteration takes `operation_count`
// operations, and ns_per_op reports the time of one; the throughput of a
// binary operation over independent operands x[i], y[i] of an operand set.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

inline constexpr int operation_count = 1024;

inline void per_op(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * operation_count);
  state.counters["ns_per_op"] = benchmark::Counter(
      operation_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Operands<T>::get() holds x and y, operation_count each.
template <class Op, class T, template <class> class Operands>
void binary_throughput(benchmark::State& state) {
  const auto& in = Operands<T>::get();
  std::vector<T> out(operation_count);
  for (auto _ : state) {
    for (int i = 0; i < operation_count; ++i) out[i] = Op::apply(in.x[i], in.y[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_op(state);
}

}  // namespace bench
