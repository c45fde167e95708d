// libFuzzer target: the whole dialogue of both programs up to the point where
// the computation starts.  The fuzz bytes are the typed lines; each working
// real reads them through its console (prompts, fields, limit checks), derives
// the run values and the shells of the lens with the start of the downward
// recurrence and, for the double-double program, shows the angle step and
// takes the pause line.  The only way to stop is run_stopped with status 2 and
// a one-line message; an accepted input lies within every limit of the data
// model.  Anything else (another exception, a crash, undefined behaviour) is a
// finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "apps/dialogue/dialogue.hpp"
#include "lens/fpu_mode.hpp"

namespace {

template <class R>
void dialogue_until_the_computation(const std::string& typed) {
  using W = orbisca::working_real<R>;
  using B = orbisca::dialogue_binding<R>;
  std::istringstream in(typed);
  std::ostringstream out;
  orbisca::console dialogue(in, out);
  try {
    const orbisca::typed_input<R> t = orbisca::read_typed_input<R>(dialogue);
    if (!(t.a >= orbisca::min_length && t.a <= orbisca::max_length)) std::abort();
    if (t.f == 0 || !(std::fabs(t.f) <= orbisca::max_focal_parameter)) std::abort();
    if (t.mp < 0 || t.mp > orbisca::max_mp) std::abort();
    if (!(t.wl >= orbisca::min_length && t.wl <= orbisca::max_length)) std::abort();
    if (!(std::fabs(t.agi) <= orbisca::max_angle)) std::abort();

    orbisca::run_values<R> run;
    orbisca::graded_lens_values(t.a, t.f, t.mp, t.wl, run);
    orbisca::grid_values(t.agi, t.agf, orbisca::angle_count, run);
    const auto shells = std::make_unique<orbisca::lens_shells<R>>();
    orbisca::build_shells(run, *shells);
    const int lmax = orbisca::series_length(shells->x[run.mmax]).lmax;
    if (!(W::to_binary64(shells->x[run.mmax]) >= orbisca::min_size_parameter) || lmax > orbisca::max_lmax) std::abort();
    const double largest = orbisca::largest_size_parameter(run.mmax, *shells);
    if (!(largest <= orbisca::max_inner_size_parameter)) std::abort();
    if (orbisca::recurrence_start(lmax, largest, run.mmax, W::unit_roundoff) < lmax + orbisca::start_above_lmax) std::abort();
    B::on_angle_step(dialogue, run.agdel);
  } catch (const orbisca::run_stopped& stop) {
    if (stop.status() != orbisca::input_stop_status) std::abort();
    if (std::strchr(stop.what(), '\n') != nullptr) std::abort();
    // A refused value is named by the limit it breaks, never shown as a NaN
    // (read errors quote the typed line, which may hold anything).
    if (std::strstr(stop.what(), "(input line") == nullptr && std::strstr(stop.what(), "nan") != nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orbisca::set_x87_evaluation_mode();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string typed(reinterpret_cast<const char*>(data), size);
  dialogue_until_the_computation<long double>(typed);
  dialogue_until_the_computation<quadruple_precision::quad>(typed);
  return 0;
}
