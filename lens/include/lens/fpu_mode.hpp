// The floating-point mode both programs compute in.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace orbisca {

#if defined(__x86_64__) || defined(__i386__)

// x87 unit: 64-bit significand, round to nearest even, every exception masked
// (overflow gives infinity, invalid operations a quiet NaN, and the run goes on).
inline void set_x87_evaluation_mode() {
  fpu_control_t word = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM |
                       _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(word);
}

// The evaluation mode for the lifetime of the object, the thread's own mode
// restored afterwards.
class x87_evaluation_scope {
 public:
  x87_evaluation_scope() {
    _FPU_GETCW(saved_);
    set_x87_evaluation_mode();
  }
  ~x87_evaluation_scope() { _FPU_SETCW(saved_); }
  x87_evaluation_scope(const x87_evaluation_scope&) = delete;
  x87_evaluation_scope& operator=(const x87_evaluation_scope&) = delete;

 private:
  fpu_control_t saved_;
};

#else

// Without an x87 unit the binary64 arithmetic of the portable double-double
// needs no mode of its own: round to nearest is the default.
inline void set_x87_evaluation_mode() {}
class x87_evaluation_scope {
 public:
  x87_evaluation_scope() noexcept {}
  ~x87_evaluation_scope() {}
  x87_evaluation_scope(const x87_evaluation_scope&) = delete;
  x87_evaluation_scope& operator=(const x87_evaluation_scope&) = delete;
};

#endif

// The second computation of an error estimate: every rounding of the thread
// directed (binary64 and, on x86, the x87 unit) for the lifetime of the
// object, inside an evaluation scope, upward or downward from one step of the
// computation to the next (rounding_step), the direction a fixed
// pseudo-random function of the step.  Each step is then rounded the one way
// throughout, and the steps' errors add as a random walk, as those of the
// computation rounded to nearest do: a running product over hundreds of
// orders rounded one way throughout would err by hundreds of roundings where
// the computation to nearest errs by tens, and the estimate would be that
// much too large.  The double-word algorithms stay exact where they are exact
// in any rounding (a product's error by a fused multiply-add) and otherwise
// err by a few units of the second word.
inline thread_local bool directed_rounding_steps = false;
// How many values the second run has moved by their own error so far
// (lens/shared_errors.hpp): each run starts from none.
inline thread_local std::uint32_t moved_values = 0;
// Which of the directed runs of an estimate this is: each chooses its
// directions by its own pseudo-random function.
inline thread_local std::uint32_t directed_run_seed = 0;

// A fixed pseudo-random bit of k in the run `directed_run_seed`.
inline bool direction_bit(std::uint32_t k) {
  // splitmix64's finaliser of the step and the run: every bit of the result
  // depends on every bit of both.
  std::uint64_t h = (std::uint64_t(directed_run_seed) << 32 | k) + 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
  return (h ^ (h >> 31)) & 1u;
}

// The direction a directed run's roundings go in now (0 down, 1 up, -1 not
// set by it): a step that keeps the direction of the step before it needs
// no change of the modes, which costs as much as the step's operations.
inline thread_local int rounding_direction_now = -1;

inline void set_rounding_direction(bool up) {
  if (rounding_direction_now == int(up)) return;
  rounding_direction_now = int(up);
  std::fesetround(up ? FE_UPWARD : FE_DOWNWARD);
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t word;
  _FPU_GETCW(word);
  word = (word & ~fpu_control_t(_FPU_RC_ZERO)) | (up ? _FPU_RC_UP : _FPU_RC_DOWN);
  _FPU_SETCW(word);
#endif
}

// Where a step of the computation begins (an order of a recurrence, a level
// of the product, a block of the angle sums); `step` names it.
inline void rounding_step(unsigned step) {
  if (directed_rounding_steps) [[unlikely]]
    set_rounding_direction(direction_bit(step));
}

// Rounding to nearest for the lifetime of the object, the mode before it
// restored afterwards (a directed run reads its input as the run to nearest
// does, then moves it: lens/decimal_reading.hpp).
class to_nearest_scope {
 public:
  to_nearest_scope() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~to_nearest_scope() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
  to_nearest_scope(const to_nearest_scope&) = delete;
  to_nearest_scope& operator=(const to_nearest_scope&) = delete;

 private:
  int saved_;
};

class directed_rounding_scope {
 public:
  explicit directed_rounding_scope(std::uint32_t seed) : saved_(std::fegetround()) {
#if defined(__x86_64__) || defined(__i386__)
    _FPU_GETCW(saved_word_);
#endif
    directed_rounding_steps = true;
    directed_run_seed = seed;
    moved_values = 0;
    rounding_direction_now = -1;
    set_rounding_direction(true);
  }
  ~directed_rounding_scope() {
    directed_rounding_steps = false;
    rounding_direction_now = -1;
#if defined(__x86_64__) || defined(__i386__)
    _FPU_SETCW(saved_word_);
#endif
    std::fesetround(saved_);
  }
  directed_rounding_scope(const directed_rounding_scope&) = delete;
  directed_rounding_scope& operator=(const directed_rounding_scope&) = delete;

 private:
  int saved_;
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t saved_word_;
#endif
};

}  // namespace orbisca
