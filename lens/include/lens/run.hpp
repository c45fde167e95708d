// One run of the program: the dialogue, the computation in a fixed order, the
// table file and the closing report.
#pragma once

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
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

// The six values typed at the prompts.
template <class R>
struct typed_input {
  double a = 0, f = 0;
  int mp = 0;
  double wl = 0, agi = 0;
  R agf{};
};

// π as the binary32 nearest to it.
template <class R>
R binary32_pi() {
  return R(3.1415927410125732f);
}

// The values of a run that the lens model needs, from the typed ones.
template <class R>
void derive_lens_values(const typed_input<R>& in, run_values<R>& run) {
  using W = working_real<R>;
  run.pii = binary32_pi<R>();
  run.a = in.a;
  run.a2 = W::square_of_typed(in.a);
  run.f = in.f;
  run.f2 = W::square_of_typed(in.f);
  run.f21 = run.f2 + 1.0f;
  run.mp = in.mp;
  run.mmax = 1 << in.mp;
  run.mmax1 = run.mmax + 1;
  run.ammax = R(double(run.mmax));
  run.wl = in.wl;
}

// The angles and the angle step, from the typed ones.
template <class R>
void derive_angle_values(const typed_input<R>& in, run_values<R>& run) {
  run.agi = in.agi;
  run.agf = in.agf;
  run.nmax = angle_count;
  run.agdel = (run.agf - run.agi) / static_cast<float>(run.nmax - 1);
}

template <class R>
void derive_run_values(const typed_input<R>& in, run_values<R>& run) {
  derive_lens_values(in, run);
  derive_angle_values(in, run);
}

// The size parameters of the lens that the typed radius, focal parameter,
// mp and wavelength give, against their limits: 2π·a/wl of the whole sphere
// and the largest inside it, from the shells as the run will build them.
template <class R>
void check_size_parameters(const typed_input<R>& in) {
  run_values<R> run;
  derive_lens_values(in, run);
  const auto shells = std::make_unique<lens_shells<R>>();
  build_shells(run, *shells);
  const R& X = shells->x[run.mmax];
  check_size_parameter(working_real<R>::to_binary64(X), series_length(X).lmax);
  check_inner_size_parameter(largest_size_parameter(run.mmax, *shells));
}

// Prompts 1 to 6, each value checked against the limits of the run as soon as
// it is known.
template <class R>
typed_input<R> read_typed_input(console& dialogue) {
  typed_input<R> in;
  dialogue.prompt(" particle radius in microns=");
  in.a = dialogue.read_real();
  check_radius(in.a);
  dialogue.prompt(" magnitude of focal position/a=");
  in.f = dialogue.read_real();
  check_focal_parameter(in.f);
  dialogue.prompt(" INTEGER MP <=9 FOR 2**MP interfaces=");
  in.mp = dialogue.read_integer();
  check_mp(in.mp);
  dialogue.prompt(" WAVELENGTH EXAMINED IN MICRONS=");
  in.wl = dialogue.read_real();
  check_wavelength(in.wl);
  check_size_parameters(in);
  dialogue.prompt(" initial angle in degrees=");
  in.agi = dialogue.read_real();
  check_angle("initial angle", in.agi);
  dialogue.prompt(" FINAL ANGLE IN DEGREES=");
  in.agf = working_real<R>::read_final_angle(dialogue);
  return in;
}

// a_l and b_l of the whole lens: the upward tables carried to order l, the
// interface matrices of order l, their pairwise product, and row 0 of the two
// products.
template <class R>
mie_coefficients<R> whole_lens_coefficients(int l, const run_values<R>& run, lens_state<R>& lens,
                                             std::ostream& trace) {
  advance_upward_tables(l, run.mmax, lens);
  interface_matrices(l, run.mmax, lens);
  pairwise_product(l, run.mp, lens, trace);
  keep_row0_in_range(lens.ta[1]);
  keep_row0_in_range(lens.tb[1]);
  return coefficients(lens.ta[1], lens.tb[1], lens.gx[l]);
}

template <class R>
void compute_intensities(const run_values<R>& run, lens_state<R>& lens, std::ostream& trace) {
  build_lens_model(run, lens);
  build_riccati_bessel_tables(run.mmax, lens);
  // The coefficients of an order depend on the tables alone: those of a block
  // of orders are formed first, then added at every angle, order by order.
  // Each angle's state is loaded and stored once per block: 32 orders make
  // that a small part of the work even where the state is six 80-bit values
  // (orbisca-ext 0.069 s with blocks of 4, 0.063 s with 32 or 64).
  constexpr int block = 32;
  for (int first = 1; first <= lens.lmax; first += block) {
    order_constants<R> c[block];
    weighted_coefficients<R> w[block];
    const int orders = std::min(block, lens.lmax - first + 1);
    for (int k = 0; k < orders; ++k) {
      const int l = first + k;
      c[k] = constants_of_order<R>(l);
      w[k] = weighted(whole_lens_coefficients(l, run, lens, trace), c[k].qq3);
    }
    add_orders_to_sums(c, w, orders, run.nmax, lens);
  }
  intensities(run.nmax, lens);
}

// Nothing is lost: the table is written as computed, and the run says what
// it holds.
inline std::string non_finite_message(const non_finite_values& non_finite) {
  std::string angle = format_fixed(non_finite.first_angle, 14, 1);
  angle.erase(0, angle.find_first_not_of(' '));
  return "the table in \"" + std::string(table_file_name) + "\" holds " + std::to_string(non_finite.count) +
         (non_finite.count == 1 ? " value" : " values") +
         " that are not finite numbers (NaN or Infinity), the first at angle " + angle;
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
  auto lens = make_lens_state<R>();

  const typed_input<R> typed = read_typed_input<R>(dialogue);
  double start = W::clock_starts_early ? processor_time() : 0.0;
  derive_run_values(typed, *run);
  W::on_angle_step(dialogue, run->agdel);
  if (!W::clock_starts_early) start = processor_time();

  compute_intensities(*run, *lens, trace);
  std::optional<run_stopped> write_failure;
  non_finite_values non_finite;
  try {
    table_file file;
    non_finite = write_table(*run, *lens, file);
  } catch (const run_stopped& failure) {
    write_failure = failure;  // reported after the closing report
  }
  const double finish = processor_time();
  write_report(dialogue, finish - start, *run, *lens);
  if (write_failure) throw *write_failure;
  if (non_finite.count > 0) throw run_stopped(non_finite_message(non_finite), non_finite_status);
  dialogue.pause();
}

// The whole program: exit status 0 after a normal run, 2 when input cannot be
// read or is refused, 1 when the table or the console output cannot be
// written, 3 when the table holds values that are not finite numbers, 4 when
// memory runs out or the run fails otherwise.  Every failure is one line on
// standard error; an existing table is replaced only by a whole new one.
template <class R>
int run_program(std::istream& in, std::ostream& out) {
  const char* const name = working_real<R>::program_name;
  console dialogue(in, out);
  int status = 0;
  try {
    run_once<R>(dialogue, out);
  } catch (const run_stopped& stop) {
    out.flush();
    std::cerr << name << ": " << stop.what() << '\n';
    status = stop.status();
  } catch (const std::bad_alloc&) {
    std::cerr << name << ": out of memory\n";
    status = internal_failure_status;
  } catch (const std::exception& error) {
    std::cerr << name << ": internal error: " << error.what() << '\n';
    status = internal_failure_status;
  }
  if (dialogue.output_error() != 0) {
    std::cerr << name << ": cannot write standard output: " << std::strerror(dialogue.output_error()) << '\n';
    if (status == 0) status = write_failure_status;
  }
  return status;
}

// The program on the process's own standard input, read with read(2) so that
// a read error is told from the end of the input.  A file-size limit
// (ulimit -f) then makes a write fail with EFBIG, reported like any failed
// write, instead of killing the run with SIGXFSZ.
template <class R>
int run_program() {
  std::signal(SIGXFSZ, SIG_IGN);
  descriptor_input input(0);
  std::istream in(&input);
  return run_program<R>(in, std::cout);
}

}  // namespace orbisca
