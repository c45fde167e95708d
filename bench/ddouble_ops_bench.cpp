// Micro-benchmarks of the portable double-double `ddouble::dd` (binary64
// arithmetic with fused multiply-adds) next to the same operations in the
// 80-bit extended format (long double) and in the x87 double-double `quad`:
// +, *, /, square root, and the step x = x·y + z.
//
// throughput: 1024 independent operations on arrays of operands per
//             iteration, so consecutive operations overlap in the pipeline.
// latency:    1024 dependent operations per iteration, each needing the
//             previous result: +, * and / chain through their left operand,
//             the square root through its argument (r = √r, which stays in
//             [1, 2): no special case, no subnormal), the step through x
//             (y in [0.4, 0.6], so x stays bounded).
//
// The counter ns_per_op is the time of one operation, or of one step x·y + z
// (shown with an SI prefix: "12.3n" is 12.3 ns).  Run with
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ddouble.hpp"
#include "bench/per_operation.hpp"
#include "quadruple_precision.hpp"

namespace {

using ddouble::dd;
using quadruple_precision::quad;
constexpr int count = bench::operation_count;
using bench::per_op;

template <class T>
T from_pair(double hi, double lo);
template <>
dd from_pair<dd>(double hi, double lo) {
  return {hi, lo};
}
template <>
quad from_pair<quad>(double hi, double lo) {
  return quad(hi, lo);
}
template <>
long double from_pair<long double>(double hi, double lo) {
  return static_cast<long double>(hi) + lo;
}

// Operands: x, y in [0.5, 2) for the arithmetic, factors close to 1 for the
// product and quotient chains, and y in [0.4, 0.6], z in [0.5, 2) for the
// step; each with a random trailing part (normalised).
template <class T>
struct operands {
  std::vector<T> x, y, near_one, step_y, step_z;
  operands() {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto with_tail = [&](double lo, double hi) {
      const dd v = ddouble::fast_two_sum(lo + (hi - lo) * unit(rng), 0x1p-54 * unit(rng));
      return from_pair<T>(v.hi, v.lo);
    };
    for (int i = 0; i < count; ++i) {
      x.push_back(with_tail(0.5, 2.0));
      y.push_back(with_tail(0.5, 2.0));
      near_one.push_back(with_tail(0.999, 1.001));
      step_y.push_back(with_tail(0.4, 0.6));
      step_z.push_back(with_tail(0.5, 2.0));
    }
  }
  static const operands& get() {
    static const operands instance;
    return instance;
  }
};

dd sqrt_of(const dd& a) { return ddouble::sqrt(a); }
quad sqrt_of(quad a) { return quadruple_precision::sqrt(a); }
long double sqrt_of(long double a) { return sqrtl(a); }

struct add_op {
  template <class T>
  static T apply(const T& a, const T& b) {
    return a + b;
  }
};
struct mul_op {
  template <class T>
  static T apply(const T& a, const T& b) {
    return a * b;
  }
};
struct div_op {
  template <class T>
  static T apply(const T& a, const T& b) {
    return a / b;
  }
};

template <class Op, class T>
void binary_throughput(benchmark::State& state) {
  bench::binary_throughput<Op, T, operands>(state);
}

template <class Op, class T>
void binary_latency(benchmark::State& state) {
  const auto& in = operands<T>::get();
  const std::vector<T>& factors = std::is_same_v<Op, add_op> ? in.y : in.near_one;
  for (auto _ : state) {
    T acc = in.x[0];
    for (int i = 0; i < count; ++i) acc = Op::apply(acc, factors[i]);
    benchmark::DoNotOptimize(acc);
  }
  per_op(state);
}

template <class T>
void sqrt_throughput(benchmark::State& state) {
  const auto& in = operands<T>::get();
  std::vector<T> out(count);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) out[i] = sqrt_of(in.x[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_op(state);
}

template <class T>
void sqrt_latency(benchmark::State& state) {
  const auto& in = operands<T>::get();
  int start = 0;
  for (auto _ : state) {
    T r = in.y[start] + in.y[start];  // in [1, 4)
    start = (start + 1) % count;
    for (int i = 0; i < count; ++i) r = sqrt_of(r);
    benchmark::DoNotOptimize(r);
  }
  per_op(state);
}

template <class T>
void step_throughput(benchmark::State& state) {
  const auto& in = operands<T>::get();
  std::vector<T> out(count);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) out[i] = in.x[i] * in.step_y[i] + in.step_z[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_op(state);
}

template <class T>
void step_latency(benchmark::State& state) {
  const auto& in = operands<T>::get();
  for (auto _ : state) {
    T x = in.x[0];
    for (int i = 0; i < count; ++i) x = x * in.step_y[i] + in.step_z[i];
    benchmark::DoNotOptimize(x);
  }
  per_op(state);
}

using bench_fn = void (*)(benchmark::State&);
void register_three(const std::string& name, bench_fn for_dd, bench_fn for_quad, bench_fn for_long_double) {
  benchmark::RegisterBenchmark((name + "/dd").c_str(), for_dd);
  benchmark::RegisterBenchmark((name + "/quad").c_str(), for_quad);
  benchmark::RegisterBenchmark((name + "/long_double").c_str(), for_long_double);
}

template <class Op>
void register_binary(const std::string& name) {
  register_three(name + "/throughput", binary_throughput<Op, dd>, binary_throughput<Op, quad>,
                 binary_throughput<Op, long double>);
  register_three(name + "/latency", binary_latency<Op, dd>, binary_latency<Op, quad>,
                 binary_latency<Op, long double>);
}

}  // namespace

int main(int argc, char** argv) {
  register_binary<add_op>("add");
  register_binary<mul_op>("mul");
  register_binary<div_op>("div");
  register_three("sqrt/throughput", sqrt_throughput<dd>, sqrt_throughput<quad>, sqrt_throughput<long double>);
  register_three("sqrt/latency", sqrt_latency<dd>, sqrt_latency<quad>, sqrt_latency<long double>);
  register_three("x*y+z/throughput", step_throughput<dd>, step_throughput<quad>, step_throughput<long double>);
  register_three("x*y+z/latency", step_latency<dd>, step_latency<quad>, step_latency<long double>);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
