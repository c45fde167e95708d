// What one rounded step of the evaluation model costs on this machine: an x87
// operation whose result is stored into a binary64 (the only way to round an
// x87 value to binary64 is a store to memory and a reload for the next use),
// next to the same operation kept in the 80-bit register.
//
// chain:       each operation needs the previous result (latency).
// independent: eight interleaved chains (throughput).
//
// The x87_* benchmarks take the unit apart with inline assembly (each block
// pushes what it uses and pops it again): the throughput of its arithmetic,
// of division, of 80-bit loads and stores, and whether stores to binary64 and
// loads overlap with the arithmetic.  They give the floor of the evaluation
// model: the ns_per_op of x87_arithmetic is the least one arithmetic
// instruction of a double-double operation can cost.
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

// Six independent chains in st(1) ... st(6), st(0) the other operand; the
// eighth register stays free for a load.
#define X87_PUSH7 "fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n"
#define X87_POP7 "fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n fstp %%st(0)\n"
#define X87_CHAINS6(op)                                                                                  \
  op " %%st(0), %%st(1)\n " op " %%st(0), %%st(2)\n " op " %%st(0), %%st(3)\n " op " %%st(0), %%st(4)\n " op \
     " %%st(0), %%st(5)\n " op " %%st(0), %%st(6)\n"
#define X87_STORE6(mem) "fstl " mem "\n fstl " mem "\n fstl " mem "\n fstl " mem "\n fstl " mem "\n fstl " mem "\n"
#define X87_LOAD7(mem)                                                                                          \
  "fldl " mem "\n fstp %%st(0)\n fldl " mem "\n fstp %%st(0)\n fldl " mem "\n fstp %%st(0)\n fldl " mem \
  "\n fstp %%st(0)\n fldl " mem "\n fstp %%st(0)\n fldl " mem "\n fstp %%st(0)\n fldl " mem "\n fstp %%st(0)\n"
#define X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "memory"

void per_instruction(benchmark::State& state, int per_block) {
  state.counters["ns_per_op"] =
      benchmark::Counter(per_block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 24 independent additions and multiplications per block.
void x87_arithmetic(benchmark::State& state) {
  for (auto _ : state)
    asm volatile(X87_PUSH7 X87_CHAINS6("fadd") X87_CHAINS6("fmul") X87_CHAINS6("fadd") X87_CHAINS6("fmul") X87_POP7 ::
                     : X87_CLOBBERS);
  per_instruction(state, 24);
}

// The same 24 with 24 stores to binary64 (fstl) between them.
void x87_arithmetic_and_stores(benchmark::State& state) {
  double sink;
  for (auto _ : state)
    asm volatile(X87_PUSH7 X87_CHAINS6("fadd") X87_STORE6("(%0)") X87_CHAINS6("fmul") X87_STORE6("(%0)")
                     X87_CHAINS6("fadd") X87_STORE6("(%0)") X87_CHAINS6("fmul") X87_STORE6("(%0)") X87_POP7 ::"r"(&sink)
                 : X87_CLOBBERS);
  per_instruction(state, 24);
}

// The same 24 with 14 loads of a binary64 (fldl, popped again) between them.
void x87_arithmetic_and_loads(benchmark::State& state) {
  const double one = 1.0;
  for (auto _ : state)
    asm volatile(X87_PUSH7 X87_CHAINS6("fadd") X87_LOAD7("(%0)") X87_CHAINS6("fmul") X87_CHAINS6("fadd") X87_LOAD7("(%0)")
                     X87_CHAINS6("fmul") X87_POP7 ::"r"(&one)
                 : X87_CLOBBERS);
  per_instruction(state, 24);
}

// 24 independent divisions.
void x87_division(benchmark::State& state) {
  for (auto _ : state)
    asm volatile(X87_PUSH7 X87_CHAINS6("fdiv") X87_CHAINS6("fdiv") X87_CHAINS6("fdiv") X87_CHAINS6("fdiv") X87_POP7 ::
                     : X87_CLOBBERS);
  per_instruction(state, 24);
}

// One chain of dependent additions, carried from block to block through a
// binary64 in memory (one store and reload per 28 additions).
#define X87_ADD_CHAIN4 "fadd %%st(1), %%st(0)\n fadd %%st(1), %%st(0)\n fadd %%st(1), %%st(0)\n fadd %%st(1), %%st(0)\n"
void x87_addition_latency(benchmark::State& state) {
  double carried = 1.0;
  for (auto _ : state)
    asm volatile("fld1\n fldl (%0)\n" X87_ADD_CHAIN4 X87_ADD_CHAIN4 X87_ADD_CHAIN4 X87_ADD_CHAIN4 X87_ADD_CHAIN4
                     X87_ADD_CHAIN4 X87_ADD_CHAIN4 "fstpl (%0)\n fstp %%st(0)\n" ::"r"(&carried)
                 : X87_CLOBBERS);
  per_instruction(state, 28);
}

// 80-bit loads (fldt, each popped again) and 80-bit stores (fstpt of a copy).
void x87_80_bit_loads(benchmark::State& state) {
  const long double v[2] = {1.0L, 2.0L};
  for (auto _ : state)
    asm volatile("fldt (%0)\n fstp %%st(0)\n fldt 16(%0)\n fstp %%st(0)\n fldt (%0)\n fstp %%st(0)\n fldt 16(%0)\n fstp %%st(0)\n"
                 "fldt (%0)\n fstp %%st(0)\n fldt 16(%0)\n fstp %%st(0)\n fldt (%0)\n fstp %%st(0)\n fldt 16(%0)\n fstp %%st(0)\n" ::"r"(v)
                 : X87_CLOBBERS);
  per_instruction(state, 8);
}
void x87_80_bit_stores(benchmark::State& state) {
  long double v[2];
  for (auto _ : state)
    asm volatile("fld1\n fld %%st(0)\n fstpt (%0)\n fld %%st(0)\n fstpt 16(%0)\n fld %%st(0)\n fstpt (%0)\n fld %%st(0)\n fstpt 16(%0)\n"
                 "fld %%st(0)\n fstpt (%0)\n fld %%st(0)\n fstpt 16(%0)\n fld %%st(0)\n fstpt (%0)\n fld %%st(0)\n fstpt 16(%0)\n fstp %%st(0)\n" ::"r"(v)
                 : X87_CLOBBERS);
  per_instruction(state, 8);
}

BENCHMARK(x87_arithmetic);
BENCHMARK(x87_arithmetic_and_stores);
BENCHMARK(x87_arithmetic_and_loads);
BENCHMARK(x87_division);
BENCHMARK(x87_addition_latency);
BENCHMARK(x87_80_bit_loads);
BENCHMARK(x87_80_bit_stores);
BENCHMARK(rounded_chain);
BENCHMARK(extended_chain);
BENCHMARK(rounded_independent);
BENCHMARK(extended_independent);

}  // namespace

BENCHMARK_MAIN();
