// orbisca-cli: the scattering computation from the command line, in the
// conventions of Unix tools (see --help).
#include <atomic>
#include <csignal>
#include <iostream>
#include <new>
#include <optional>
#include <string_view>

#include "apps/cli/cli_options.hpp"
#include "apps/cli/cli_output.hpp"
#include "apps/cli/field.hpp"
#include "apps/cli/merge.hpp"
#include "apps/cli/sweep.hpp"
#include "apps/dialogue/console.hpp"
#include "io/output_file.hpp"
#include "lens/fpu_mode.hpp"
#include "orbisca/scattering.hpp"

namespace {

using namespace orbisca::cli;

constexpr int done = 0, output_failed = 1, refused = 2, not_finite = 3, failed = 4, not_vouched = 5;

// Set by Ctrl-C (or SIGTERM) during a sweep: the points under way finish,
// and the rows done so far are written.
std::atomic<bool> stop_requested{false};
extern "C" void request_stop(int) { stop_requested = true; }

// Ctrl-C and SIGTERM stop a sweep between points, unless the process was
// started with them ignored (nohup, a shell's trap '' INT): an ignored signal
// stays ignored.
void stop_on_signals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = request_stop;
    sigemptyset(&handler.sa_mask);
    sigaction(signal, &handler, nullptr);
  }
}

// The output of `path` ("-": standard output), opened before anything is
// computed: a name that cannot be written is refused at once.
orbisca::output_file output_to(const std::string& path) {
  orbisca::output_file out =
      path == "-" ? orbisca::output_file::standard_output() : orbisca::output_file(path, orbisca::quoted_excerpt(path));
  out.write({});  // throws now for a target that cannot be opened
  return out;
}

// The sphere's results with their errors, and its efficiencies as printed.
template <class R>
struct computed_sphere {
  orbisca::scattering<R> result;
  orbisca::scattering_errors errors;
  efficiency_entries efficiencies;
};

// The angles the run needs: those of --angles where a table is written, one
// where only the efficiencies are (they do not depend on the angles, and the
// angle sums would be most of the time; the CSV or JSON of the efficiencies
// alone shows no angle).
template <class R>
orbisca::angles<R> angles_needed(const options& o) {
  if (!o.output.empty()) return o.angles_in<R>();
  orbisca::angles<R> one;
  one.list = {orbisca::number(0.0)};
  return one;
}

template <class R>
computed_sphere<R> computed(const options& o) {
  if (o.absorbing()) {
    const auto [value, error] = orbisca::scatter_with_errors<R>(o.absorbing_body(), angles_needed<R>(o), o.how,
                                                              unsigned(o.threads));
    return {in_table_layout(value), in_table_layout(error),
            absorbing_efficiency_entries(o, value.efficiency, error.efficiency)};
  }
  auto [value, error] = orbisca::scatter_with_errors<R>(o.sphere(), angles_needed<R>(o), o.how, unsigned(o.threads));
  efficiency_entries entries = efficiency_entries_of(o, value, error.efficiency);
  return {std::move(value), std::move(error), std::move(entries)};
}

// Where the efficiencies go: into the table's CSV or JSON, or on their own
// (standard output) beside a table of the intensities or without a table.
bool efficiencies_in_table(const options& o) { return o.efficiencies && !o.output.empty() && o.form != format::table; }

template <class R>
int run(const options& o) {
  std::optional<orbisca::output_file> table, efficiencies;
  if (!o.output.empty()) table.emplace(output_to(o.output));
  if (o.efficiencies && !efficiencies_in_table(o)) efficiencies.emplace(output_to("-"));
  const auto [result, errors, entries] = computed<R>(o);
  if (table) {
    const std::optional<extra_columns> extra =
        o.mueller ? std::optional(mueller_columns(o, result, errors)) : std::nullopt;
    table->write(results_text(o, result, &errors, efficiencies_in_table(o) ? &entries : nullptr,
                              extra ? &*extra : nullptr));
    table->commit();
  }
  if (efficiencies) {
    efficiencies->write(efficiencies_text(o, result, entries));
    efficiencies->commit();
  }
  if (const int count = non_finite_count(result, errors); count > 0) {
    std::cerr << "orbisca-cli: the results hold " << count << " values that are not finite numbers (NaN or Infinity)\n";
    return not_finite;
  }
  if (!o.output.empty() && o.form == format::table) {
    if (const auto [count, angle] = unvouched_table_values(result, errors); count > 0) {
      std::cerr << "orbisca-cli: the error estimate does not vouch for the 8 digits of " << count
                << " table values, the first at angle " << angle << "\n";
      return not_vouched;
    }
  }
  return done;
}

// The near field: its CSV, written once computed.
int run_field(const options& o) {
  orbisca::output_file out = output_to(o.output);
  const field_text f = near_field_text(o);
  out.write(f.csv);
  out.commit();
  if (f.non_finite > 0) {
    std::cerr << "orbisca-cli: the near field holds " << f.non_finite
              << " values that are not finite numbers (NaN or Infinity)\n";
    return not_finite;
  }
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  orbisca::set_x87_evaluation_mode();
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write instead of killing the run
  if (argc >= 2 && std::string_view(argv[1]) == "--merge") return merge_sweeps_main(argc - 2, argv + 2);
  try {
    const options o = parse_options(argc, argv);
    if (o.help || o.version) {
      orbisca::output_file out = output_to("-");
      out.write(o.help ? std::string(help_text) : std::string("orbisca-cli " ORBISCA_VERSION "\n"));
      out.commit();
      return done;
    }
    if (o.field) return run_field(o);
    if (!o.sweep.empty()) {
      stop_on_signals();
      orbisca::output_file out = output_to(o.output);
      return run_sweep(o, out, stop_requested);
    }
    return with_working_real(o.working, [&o]<class R>(std::type_identity<R>) { return run<R>(o); });
  } catch (const usage_error& error) {
    std::cerr << "orbisca-cli: " << error.what() << '\n';
    return refused;
  } catch (const orbisca::invalid_input& error) {
    std::cerr << "orbisca-cli: " << error.what() << '\n';
    return refused;
  } catch (const orbisca::output_error& error) {
    std::cerr << "orbisca-cli: " << error.what() << '\n';
    return output_failed;
  } catch (const std::bad_alloc&) {
    std::cerr << "orbisca-cli: out of memory\n";
    return failed;
  } catch (const std::exception& error) {
    std::cerr << "orbisca-cli: internal error: " << error.what() << '\n';
    return failed;
  }
}
