// The floating-point mode both programs compute in.
#pragma once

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

}  // namespace orbisca
