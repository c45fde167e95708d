// What each dialogue program shows of its working real, and how it reads the
// last angle.  One specialisation per program:
//
//   program_name                 name used in messages
//   read_final_angle(console)    the last angle (one line, or two for a pair)
//   clock_starts_early           the clock starts before the angle step (else
//                                after on_angle_step)
//   on_angle_step(console, d)    what the dialogue does once agdel is known
//   reports_nmax                 the report has an "nmax = " line
//   traces_pairs                 the pair record of mp = 9 is written
#pragma once

#include "apps/dialogue/console.hpp"
#include "io/fixed_fields.hpp"
#include "lens/extended_real.hpp"
#include "lens/input_limits.hpp"
#include "lens/quad_real.hpp"

namespace orbisca {

template <class R>
struct dialogue_binding;

template <>
struct dialogue_binding<quadruple_precision::quad> {
  using quad = quadruple_precision::quad;
  static constexpr const char* program_name = "orbisca";

  // The last angle is typed as its two parts, hi then lo, one line each, and
  // kept as typed (not renormalised); each part is checked as it is read.
  static quad read_final_angle(console& dialogue) {
    const double hi = dialogue.read_real("final angle");
    check_angle("final angle", hi);
    const double lo = dialogue.read_real("final angle (low part)");
    check_angle("final angle (low part)", lo);
    return quad(hi, lo);
  }

  // Shows the angle step and waits for one more line before the clock starts.
  static constexpr bool clock_starts_early = false;
  static void on_angle_step(console& dialogue, const quad& agdel) {
    dialogue.line(" " + format_general_17(agdel.hi) + " " + format_general_17(agdel.lo));
    dialogue.pause();
  }

  static constexpr bool reports_nmax = true;
  static constexpr bool traces_pairs = false;
};

template <>
struct dialogue_binding<long double> {
  static constexpr const char* program_name = "orbisca-ext";

  static long double read_final_angle(console& dialogue) {
    const long double agf = dialogue.read_real_extended("final angle");
    check_angle("final angle", agf);
    return agf;
  }
  static constexpr bool clock_starts_early = true;
  static void on_angle_step(console&, long double) {}

  static constexpr bool reports_nmax = false;
  static constexpr bool traces_pairs = true;
};

}  // namespace orbisca
