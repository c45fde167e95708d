// One run of a dialogue program: the six questions, the computation through
// the library, the table file and the closing report.
#pragma once

#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "apps/dialogue/console.hpp"
#include "apps/printed_value.hpp"
#include "apps/dialogue/dialogue_binding.hpp"
#include "io/fixed_fields.hpp"
#include "io/output_file.hpp"
#include "io/table_file.hpp"
#include "lens/input_limits.hpp"
#include "lens/sphere_model.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

// The six values typed at the prompts.
template <class R>
struct typed_input {
  double a = 0, f = 0;
  int mp = 0;
  double wl = 0, agi = 0;
  R agf{};

  sphere lens() const { return sphere::graded_lens(a, f, mp, wl); }
  angles<R> grid() const { return {.first = agi, .last = agf, .count = angle_count, .list = {}}; }
};

// A value refused by the library stops the run like a line that cannot be read.
template <class Step>
auto checked(Step step) {
  try {
    return step();
  } catch (const invalid_input& refused) {
    throw run_stopped(refused.what(), input_stop_status);
  }
}

// Prompts 1 to 6, each value checked against the limits of the run as soon as
// it is known; the size parameters once the wavelength is known.
template <class R>
typed_input<R> read_typed_input(console& dialogue) {
  typed_input<R> in;
  checked([&] {
    dialogue.prompt(" particle radius in microns=");
    in.a = dialogue.read_real("radius");
    check_radius(in.a);
    dialogue.prompt(" magnitude of focal position/a=");
    in.f = dialogue.read_real("focal position/a");
    check_focal_parameter(in.f);
    dialogue.prompt(" INTEGER MP <=9 FOR 2**MP interfaces=");
    in.mp = dialogue.read_integer();
    check_mp(in.mp);
    dialogue.prompt(" WAVELENGTH EXAMINED IN MICRONS=");
    in.wl = dialogue.read_real("wavelength");
    check_wavelength(in.wl);
    check_sphere<R>(in.lens(), model::dialogue());
    dialogue.prompt(" initial angle in degrees=");
    in.agi = dialogue.read_real("initial angle");
    check_angle("initial angle", in.agi);
    dialogue.prompt(" FINAL ANGLE IN DEGREES=");
    in.agf = dialogue_binding<R>::read_final_angle(dialogue);
  });
  return in;
}

// How many printed values of a table are not finite numbers, and the angle
// of the first record that holds one.
struct non_finite_values {
  int count = 0;
  long double first_angle = 0;
};

// Nothing is lost: the table is written as computed, and the run says what
// it holds.
inline std::string non_finite_message(const non_finite_values& non_finite) {
  std::string angle = format_fixed(non_finite.first_angle, 14, 1);
  angle.erase(0, angle.find_first_not_of(' '));
  return "the table in \"" + std::string(table_file_name) + "\" holds " + std::to_string(non_finite.count) +
         (non_finite.count == 1 ? " value" : " values") +
         " that are not finite numbers (NaN or Infinity), the first at angle " + angle;
}

// The table records of a result, as the program prints its values.
template <class R>
non_finite_values write_table(const scattering<R>& result, table_file& file) {
  non_finite_values non_finite;
  for (std::size_t n = 0; n < result.angle.size(); ++n) {
    const long double printed[] = {printed_value(result.intensity1[n]), printed_value(result.intensity2[n]),
                                   printed_value(result.mean[n])};
    for (const long double v : printed) {
      if (std::isfinite(v)) continue;
      if (non_finite.count++ == 0) non_finite.first_angle = printed_value(result.angle[n]);
    }
    file.write(printed_value(result.angle[n]), printed[0], printed[1], printed[2]);
  }
  file.close();
  return non_finite;
}

// The trace of the pair of level 9 (orbisca-ext, mp = 9): the order, level
// and pair, right-justified in 11 characters, and five values in the free
// format of the 80-bit type.
template <class R>
void write_pair_trace(console& dialogue, const pair_trace<R>& p) {
  std::string text = " " + format_integer(p.l, 11) + " " + format_integer(p.j, 11) + " " + format_integer(p.k, 11);
  for (const R* v : {&p.result_m, &p.inner_d, &p.outer_m, &p.inner_m, &p.outer_p}) text += " " + format_free_extended(*v);
  dialogue.line(text);
}

template <class R>
void write_report(console& dialogue, double seconds, const scattering<R>& result) {
  dialogue.line("Time = " + format_fixed(seconds, 6, 3) + " seconds.");
  dialogue.line("lstart = " + format_integer(result.lstart, 6));
  dialogue.line("mmax = " + format_integer(result.shells, 6));
  dialogue.line("lmax = " + format_integer(result.lmax, 6));
  if constexpr (dialogue_binding<R>::reports_nmax)
    dialogue.line("nmax = " + format_integer(static_cast<long long>(result.angle.size()), 6));
}

template <class R>
void run_once(console& dialogue) {
  using B = dialogue_binding<R>;
  const typed_input<R> typed = read_typed_input<R>(dialogue);
  double start = B::clock_starts_early ? processor_time() : 0.0;
  run_values<R> run;
  grid_values(typed.agi, typed.agf, angle_count, run);
  B::on_angle_step(dialogue, run.agdel);
  if (!B::clock_starts_early) start = processor_time();

  std::function<void(const pair_trace<R>&)> trace;
  if constexpr (B::traces_pairs) trace = [&dialogue](const pair_trace<R>& p) { write_pair_trace(dialogue, p); };
  const scattering<R> result = checked([&] { return scatter<R>(typed.lens(), typed.grid(), model::dialogue(), trace); });
  std::optional<run_stopped> write_failure;
  non_finite_values non_finite;
  try {
    table_file file;
    non_finite = write_table(result, file);
  } catch (const output_error& failure) {
    write_failure = run_stopped(failure.what(), write_failure_status);  // reported after the closing report
  }
  const double finish = processor_time();
  write_report(dialogue, finish - start, result);
  if (write_failure) throw *write_failure;
  if (non_finite.count > 0) throw run_stopped(non_finite_message(non_finite), non_finite_status);
  dialogue.wait_for_closing_line();
}

// The whole program: exit status 0 after a normal run (whatever the closing
// line holds), 2 when input cannot be read or is refused, 1 when the table or
// the console output cannot be written, 3 when the table holds values that
// are not finite numbers, 4 when memory runs out or the run fails otherwise.
// Every failure is one line on standard error; an existing table is replaced
// only by a whole new one.
template <class R>
int run_program(std::istream& in, std::ostream& out) {
  const char* const name = dialogue_binding<R>::program_name;
  console dialogue(in, out, &std::cerr);
  int status = 0;
  try {
    run_once<R>(dialogue);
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
