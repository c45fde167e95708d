// libFuzzer target: the whole dialogue of both programs up to the point where
// the computation starts.  The fuzz bytes are the typed lines; each working
// real reads them through its console (prompts, fields, limit checks), derives
// the run values and, for the double-double program, shows the angle step and
// takes the pause line.  The only way to stop is run_stopped with status 2 and
// a one-line message; an accepted input lies within every limit of the data
// model.  Anything else (another exception, a crash, undefined behaviour) is a
// finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "lens/extended_real.hpp"
#include "lens/fpu_mode.hpp"
#include "lens/quad_real.hpp"
#include "lens/run.hpp"

namespace {

template <class R>
void dialogue_until_the_computation(const std::string& typed) {
  using W = orbisca::working_real<R>;
  std::istringstream in(typed);
  std::ostringstream out;
  orbisca::console dialogue(in, out);
  try {
    const orbisca::typed_input<R> t = orbisca::read_typed_input<R>(dialogue);
    if (!(t.a > 0 && std::isfinite(t.a))) std::abort();
    if (t.f == 0 || !std::isfinite(t.f)) std::abort();
    if (t.mp < 0 || t.mp > orbisca::max_mp) std::abort();
    if (!(t.wl > 0 && std::isfinite(t.wl))) std::abort();
    const R X = orbisca::outer_size_parameter<R>(t.a, 1 << t.mp, t.wl);
    if (orbisca::series_length(X).lmax > orbisca::max_lmax) std::abort();

    orbisca::run_values<R> run;
    orbisca::derive_run_values(t, run);
    W::on_angle_step(dialogue, run.agdel);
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
