// One run of the program: the dialogue, the computation in a fixed order, the
// table file and the closing report.
#pragma once

#include <iostream>
#include <memory>
#include <optional>

#include "lens/console.hpp"
#include "lens/fixed_fields.hpp"
#include "lens/input_limits.hpp"
#include "lens/lens_model.hpp"
#include "lens/output_table.hpp"
#include "lens/riccati_bessel_tables.hpp"
#include "lens/run_state.hpp"
#include "lens/scattering_sums.hpp"
#include "lens/shell_product.hpp"
#include "lens/working_real.hpp"

namespace orbisca {

// Prompts 1 to 6 and the values derived from them.
template <class R>
void read_run_values(console& dialogue, run_values<R>& run) {
  using W = working_real<R>;
  run.pii = R(3.1415927410125732f);

  dialogue.prompt(" particle radius in microns=");
  run.a = dialogue.read_real();
  check_radius(run.a);
  run.a2 = static_cast<long double>(run.a) * run.a;

  dialogue.prompt(" magnitude of focal position/a=");
  run.f = dialogue.read_real();
  check_focal_parameter(run.f);
  run.f2 = W::square_of_typed(run.f);
  run.f21 = run.f2 + 1.0f;

  dialogue.prompt(" INTEGER MP <=9 FOR 2**MP interfaces=");
  run.mp = dialogue.read_integer();
  check_mp(run.mp);
  run.mmax = 1 << run.mp;
  run.mmax1 = run.mmax + 1;
  run.ammax = R(double(run.mmax));

  dialogue.prompt(" WAVELENGTH EXAMINED IN MICRONS=");
  run.wl = dialogue.read_real();
  check_wavelength(run.wl);
  const R X = size_parameter(run.pii, R(1.0f), W::shell_radius(run.mmax, run.a, run.ammax), run.wl);
  check_series_length(W::to_binary64(X), series_length(X).lmax);

  dialogue.prompt(" initial angle in degrees=");
  run.agi = dialogue.read_real();

  dialogue.prompt(" FINAL ANGLE IN DEGREES=");
  run.agf = W::read_final_angle(dialogue);
}

template <class R>
void compute_amplitude_sums(const run_values<R>& run, lens_state<R>& lens, std::ostream& trace) {
  build_lens_model(run, lens);
  build_riccati_bessel_tables(run.mmax, lens);
  for (int l = 1; l <= lens.lmax; ++l) {
    const order_constants<R> c = constants_of_order<R>(l);
    interface_matrices(l, run.mmax, lens);
    pairwise_product(l, run.mp, lens, trace);
    keep_row0_in_range(lens.ta[1]);
    keep_row0_in_range(lens.tb[1]);
    const weighted_coefficients<R> w =
        coefficients(lens.ta[1].m, lens.ta[1].d, lens.tb[1].m, lens.tb[1].d, lens.gx[l], c.qq3);
    add_order_to_sums(c, w, run.nmax, lens);
  }
  intensities(run.nmax, lens);
}

template <class R>
void write_report(console& dialogue, double seconds, const run_values<R>& run, const lens_state<R>& lens) {
  dialogue.line("Time = " + format_fixed(seconds, 6, 3) + " seconds.");
  dialogue.line("lstart = " + format_integer(lens.lstart, 6));
  dialogue.line("mmax = " + format_integer(run.mmax, 6));
  dialogue.line("lmax = " + format_integer(lens.lmax, 6));
  if constexpr (working_real<R>::reports_nmax) dialogue.line("nmax = " + format_integer(run.nmax, 6));
}

template <class R>
void run_once(console& dialogue, std::ostream& trace) {
  using W = working_real<R>;
  auto run = std::make_unique<run_values<R>>();
  auto lens = std::make_unique<lens_state<R>>();

  read_run_values(dialogue, *run);
  double start = W::clock_starts_early ? processor_time() : 0.0;
  run->nmax = angle_count;
  run->agdel = (run->agf - run->agi) / static_cast<float>(run->nmax - 1);
  W::on_angle_step(dialogue, run->agdel);
  if (!W::clock_starts_early) start = processor_time();

  compute_amplitude_sums(*run, *lens, trace);
  std::optional<run_stopped> write_failure;
  try {
    table_file file;
    write_table(*run, *lens, file);
  } catch (const run_stopped& failure) {
    write_failure = failure;  // reported after the closing report
  }
  const double finish = processor_time();
  write_report(dialogue, finish - start, *run, *lens);
  if (write_failure) throw *write_failure;
  dialogue.pause();
}

// The whole program: exit status 0 after a normal run, 2 when input cannot be
// read or is refused, 1 when the table cannot be written.
template <class R>
int run_program(std::istream& in = std::cin, std::ostream& out = std::cout) {
  console dialogue(in, out);
  try {
    run_once<R>(dialogue, out);
    return 0;
  } catch (const run_stopped& stop) {
    out.flush();
    std::cerr << working_real<R>::program_name << ": " << stop.what() << '\n';
    return stop.status();
  }
}

}  // namespace orbisca
