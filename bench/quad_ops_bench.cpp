// Micro-benchmarks of the double-double operations next to the same
// operations in the 80-bit extended format and in binary128 (__float128,
// software): +, -, *, /, square root and tangent.
//
// throughput: 1024 independent operations on arrays of operands per
//             iteration, so consecutive operations overlap in the pipeline.
// latency:    1024 dependent operations per iteration, each needing the
//             previous result.  +, -, * and / chain through their left
//             operand; sqrt and tan, whose result cannot feed their argument
//             without drifting, chain through the index of the next argument
//             (the low bits of the result, masked by a run-time zero), a link
//             of a few cycles whose own cost is the "link" line.
//
// arithmetic_only: the x87 operations of longadd, longsub, longmul and longdiv
// in the same order, with every intermediate kept in the 80-bit registers and
// only the two fields of the result stored.  Its results are not those of
// `quad` (nothing is rounded to binary64 on the way); it is the floor of the
// evaluation model, the arithmetic that every arrangement of the steps has to
// execute.
//
// The counter ns_per_op is the time of one operation (shown with an SI prefix:
// "12.3n" is 12.3 ns).  Run with
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// for medians.
#include <benchmark/benchmark.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/per_operation.hpp"
#include "quadruple_precision.hpp"

#ifdef ORBISCA_HAVE_QD
#include <qd/dd_real.h>
#endif

namespace {

using quadruple_precision::quad;
using f128 = __float128;
constexpr int count = bench::operation_count;
using bench::per_op;

// The arithmetic of the double-double operations without their rounding
// stores (see above).
struct arithmetic_only {
  double hi = 0.0, lo = 0.0;
  arithmetic_only() = default;
  explicit arithmetic_only(double v) : hi(v) {}
};
using ext = long double;
ext split_high(ext a) {
  const ext t = quadruple_precision::constant * a;
  return (a - t) + t;
}
struct unrounded_pair {
  ext hi, lo;
};
unrounded_pair product_unrounded(ext a, ext c) {
  const ext a1 = split_high(a), a2 = a - a1, c1 = split_high(c), c2 = c - c1;
  const ext hi = a * c;
  return {hi, (((a1 * c1 - hi) + a1 * c2) + c1 * a2) + c2 * a2};
}
arithmetic_only quick_two_sum_unrounded(ext z, ext zz) {
  arithmetic_only r;
  const ext hi = z + zz;
  r.hi = hi;
  r.lo = (z - hi) + zz;
  return r;
}
arithmetic_only operator+(arithmetic_only a, arithmetic_only c) {
  const ext z = ext(a.hi) + c.hi, q = ext(a.hi) - z;
  return quick_two_sum_unrounded(z, (((ext(c.hi) + q) + (ext(a.hi) - (q + z))) + a.lo) + c.lo);
}
arithmetic_only operator-(arithmetic_only a, arithmetic_only c) {
  const ext z = ext(a.hi) - c.hi, q = ext(a.hi) - z;
  return quick_two_sum_unrounded(z, (((q - c.hi) + (ext(a.hi) - (q + z))) + a.lo) - c.lo);
}
arithmetic_only operator*(arithmetic_only a, arithmetic_only c) {
  const unrounded_pair z = product_unrounded(a.hi, c.hi);
  return quick_two_sum_unrounded(z.hi, (((ext(a.hi) + a.lo) * c.lo) + (ext(a.lo) * c.hi)) + z.lo);
}
arithmetic_only operator/(arithmetic_only a, arithmetic_only c) {
  const ext z = ext(a.hi) / c.hi;
  const unrounded_pair q = product_unrounded(c.hi, z);
  return quick_two_sum_unrounded(z, ((((ext(a.hi) - q.hi) - q.lo) + a.lo) - ext(c.lo) * z) / (ext(c.hi) + c.lo));
}

template <class T>
T from_double(double hi, double lo) {
  return T(hi) + T(lo);
}
template <>
quad from_double<quad>(double hi, double lo) {
  return quadruple_precision::longadd(quad(hi, 0.0), quad(lo, 0.0));
}
template <>
arithmetic_only from_double<arithmetic_only>(double hi, double lo) {
  arithmetic_only v;
  v.hi = hi;
  v.lo = lo;
  return v;
}

// Operands: x in [0.5, 2) for the arithmetic, factors close to 1 for the
// product and quotient chains, arguments in (0.01, 800) for the tangent.
template <class T>
struct operands {
  std::vector<T> x, y, near_one, angle;
  operands() {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto with_tail = [&](double lo, double hi) {
      const double v = lo + (hi - lo) * unit(rng);
      return from_double<T>(v, v * 0x1p-54 * unit(rng));
    };
    for (int i = 0; i < count; ++i) {
      x.push_back(with_tail(0.5, 2.0));
      y.push_back(with_tail(0.5, 2.0));
      near_one.push_back(with_tail(0.999, 1.001));
      angle.push_back(with_tail(0.01, 800.0));
    }
  }
  static const operands& get() {
    static const operands instance;
    return instance;
  }
};

// The operations, for the three types.
quad sqrt_of(quad a) { return quadruple_precision::longsqrt(a); }
long double sqrt_of(long double a) { return sqrtl(a); }
f128 sqrt_of(f128 a) { return sqrtq(a); }
quad tan_of(quad a) { return quadruple_precision::longtan(a); }
long double tan_of(long double a) { return tanl(a); }
f128 tan_of(f128 a) { return tanq(a); }
#ifdef ORBISCA_HAVE_QD
dd_real sqrt_of(const dd_real& a) { return sqrt(a); }
dd_real tan_of(const dd_real& a) { return tan(a); }
#endif

struct add_op {
  template <class T>
  static T apply(T a, T b) {
    return a + b;
  }
};
struct sub_op {
  template <class T>
  static T apply(T a, T b) {
    return a - b;
  }
};
struct mul_op {
  template <class T>
  static T apply(T a, T b) {
    return a * b;
  }
};
// longmul_in_range: the product with t and lo of the split held, for leading
// parts inside its range (all operands here are).
struct mul_in_range_op {
  static quad apply(quad a, quad b) { return quadruple_precision::longmul_in_range(a, b); }
};
// A binary64 over a quad (l/x and 1/t in the recurrences of the lens).
struct dp_over_quad_op {
  static quad apply(quad a, quad b) { return a.hi / b; }
};
struct div_op {
  template <class T>
  static T apply(T a, T b) {
    return a / b;
  }
};
struct sqrt_op {
  template <class T>
  static T apply(T a) {
    return sqrt_of(a);
  }
};
struct tan_op {
  template <class T>
  static T apply(T a) {
    return tan_of(a);
  }
};
struct link_op {  // the bare dependency link of the unary chains
  template <class T>
  static T apply(T a) {
    return a;
  }
};

template <class T>
const std::vector<T>& unary_arguments(tan_op) {
  return operands<T>::get().angle;
}
template <class T>
const std::vector<T>& unary_arguments(sqrt_op) {
  return operands<T>::get().x;
}
template <class T>
const std::vector<T>& unary_arguments(link_op) {
  return operands<T>::get().x;
}

template <class Op, class T>
void binary_throughput(benchmark::State& state) {
  bench::binary_throughput<Op, T, operands>(state);
}

template <class Op, class T>
void binary_latency(benchmark::State& state) {
  const auto& in = operands<T>::get();
  const bool multiplicative = std::is_same_v<Op, mul_op> || std::is_same_v<Op, div_op> || std::is_same_v<Op, mul_in_range_op>;
  const std::vector<T>& factors = multiplicative ? in.near_one : in.y;
  for (auto _ : state) {
    T acc = in.x[0];
    for (int i = 0; i < count; ++i) acc = Op::apply(acc, factors[i]);
    benchmark::DoNotOptimize(acc);
  }
  per_op(state);
}

template <class Op, class T>
void unary_throughput(benchmark::State& state) {
  const auto& args = unary_arguments<T>(Op{});
  std::vector<T> out(count);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) out[i] = Op::apply(args[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_op(state);
}

template <class T>
std::uint64_t low_bits(const T& v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

template <class Op, class T>
void unary_latency(benchmark::State& state) {
  const auto& args = unary_arguments<T>(Op{});
  std::uint64_t mask = 0;
  benchmark::DoNotOptimize(mask);  // a zero the compiler cannot see
  for (auto _ : state) {
    T r = args[0];
    for (int i = 0; i < count; ++i) {
      const std::size_t next = (static_cast<std::size_t>(i) + (low_bits(r) & mask)) % count;
      r = Op::apply(args[next]);
    }
    benchmark::DoNotOptimize(r);
  }
  per_op(state);
}

template <class Op>
void register_binary(const std::string& name) {
  benchmark::RegisterBenchmark((name + "/throughput/quad").c_str(), binary_throughput<Op, quad>);
  benchmark::RegisterBenchmark((name + "/throughput/long_double").c_str(), binary_throughput<Op, long double>);
  benchmark::RegisterBenchmark((name + "/throughput/float128").c_str(), binary_throughput<Op, f128>);
  benchmark::RegisterBenchmark((name + "/latency/quad").c_str(), binary_latency<Op, quad>);
  benchmark::RegisterBenchmark((name + "/latency/long_double").c_str(), binary_latency<Op, long double>);
  benchmark::RegisterBenchmark((name + "/latency/float128").c_str(), binary_latency<Op, f128>);
  benchmark::RegisterBenchmark((name + "/throughput/arithmetic_only").c_str(), binary_throughput<Op, arithmetic_only>);
  benchmark::RegisterBenchmark((name + "/latency/arithmetic_only").c_str(), binary_latency<Op, arithmetic_only>);
#ifdef ORBISCA_HAVE_QD
  benchmark::RegisterBenchmark((name + "/throughput/dd_real").c_str(), binary_throughput<Op, dd_real>);
  benchmark::RegisterBenchmark((name + "/latency/dd_real").c_str(), binary_latency<Op, dd_real>);
#endif
}

template <class Op>
void register_unary(const std::string& name, bool with_throughput = true) {
  if (with_throughput) {
    benchmark::RegisterBenchmark((name + "/throughput/quad").c_str(), unary_throughput<Op, quad>);
    benchmark::RegisterBenchmark((name + "/throughput/long_double").c_str(), unary_throughput<Op, long double>);
    benchmark::RegisterBenchmark((name + "/throughput/float128").c_str(), unary_throughput<Op, f128>);
  }
  benchmark::RegisterBenchmark((name + "/latency/quad").c_str(), unary_latency<Op, quad>);
  benchmark::RegisterBenchmark((name + "/latency/long_double").c_str(), unary_latency<Op, long double>);
  benchmark::RegisterBenchmark((name + "/latency/float128").c_str(), unary_latency<Op, f128>);
#ifdef ORBISCA_HAVE_QD
  if (with_throughput)
    benchmark::RegisterBenchmark((name + "/throughput/dd_real").c_str(), unary_throughput<Op, dd_real>);
  benchmark::RegisterBenchmark((name + "/latency/dd_real").c_str(), unary_latency<Op, dd_real>);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  register_binary<add_op>("add");
  register_binary<sub_op>("sub");
  register_binary<mul_op>("mul");
  register_binary<div_op>("div");
  benchmark::RegisterBenchmark("mul_in_range/throughput/quad", binary_throughput<mul_in_range_op, quad>);
  benchmark::RegisterBenchmark("mul_in_range/latency/quad", binary_latency<mul_in_range_op, quad>);
  benchmark::RegisterBenchmark("dp_over_quad/throughput/quad", binary_throughput<dp_over_quad_op, quad>);
  register_unary<sqrt_op>("sqrt");
  register_unary<tan_op>("tan");
  register_unary<link_op>("link", false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
