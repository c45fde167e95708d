// orbisca._core: the library for Python.  Values of the working real reach
// numpy as float64 arrays of their leading parts; the trailing parts (the
// low word of a double-double, what an 80-bit value holds beyond its binary64
// rounding) come as the arrays named *_lo, so that hi + lo is the value
// exactly.  The computation runs with the GIL released.  A sphere of real
// indices in vacuum is an orbisca::sphere; one with absorbing shells or in a
// medium an orbisca::absorbing_sphere, whose results add Qabs, Qpr and the
// cross sections to the real spheres'.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <complex>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/cli/cli_output.hpp"
#include "apps/dialogue/console.hpp"
#include "apps/printed_value.hpp"
#include "io/output_file.hpp"
#include "lens/limits.hpp"
#include "orbisca/absorbing.hpp"
#include "orbisca/error_estimate.hpp"
#include "orbisca/near_field.hpp"
#include "orbisca/points_in_parallel.hpp"
#include "orbisca/scattering.hpp"

namespace py = pybind11;
using namespace pybind11::literals;
#if ORBISCA_HAVE_X87
using quadruple_precision::quad;
#endif
using ddouble::dd;

namespace {

// A value of the working real as binary64 parts, hi + lo exactly.
std::pair<double, double> parts(const dd& v) { return {v.hi, v.lo}; }
#if ORBISCA_HAVE_X87
// A quad is already a pair of parts, so nothing is rounded here, as for dd above.
std::pair<double, double> parts(const quad& v) { return {v.hi, v.lo}; }
// Splits by rounding to binary64 and keeping what the rounding left: for v = 1 + 2^-60, hi is 1
// and lo is 2^-60. When v lies beyond binary64's range hi is infinite, and lo is then set to 0,
// because v - hi would be an infinity of the other sign and hi + lo would come out as NaN.
std::pair<double, double> parts(long double v) {
  const double hi = static_cast<double>(v);
  // An 80-bit significand is 64 bits: hi takes 53 of them, the rest is exact
  // in binary64.
  return {hi, std::isfinite(hi) ? static_cast<double>(v - hi) : 0.0};
}
#endif

// The name goes into the documentation, the repr and, through state_tag, into every pickled
// result, so changing one of these texts makes older pickles unreadable.
template <class R>
const char* precision_name() {
  // The last branch takes whatever is neither dd nor long double, so a further working real needs
  // a branch of its own or it would be reported, and pickled, as quad.
  if constexpr (std::is_same_v<R, dd>) return "dd";
  else if constexpr (std::is_same_v<R, long double>) return "extended";
  else return "quad";
}

// The working real of a precision's name, refused as orbisca-cli refuses it.
orbisca::cli::precision precision_of(const std::string& name) {
  // The word "precision" is the option's name as the message shows it. The usage_error belongs to
  // the command line, so it is turned into the ValueError a Python caller expects, with its text
  // kept.
  try {
    return orbisca::cli::precision_named("precision", name);
  } catch (const orbisca::cli::usage_error& error) {
    throw py::value_error(error.what());
  }
}

// The values of `n` items, leading or trailing parts.
template <class R, class Value>
py::array_t<double> real_parts(std::size_t n, Value value, bool trailing) {
  // The array is allocated at its full length first, then filled through an unchecked view: k
  // stays below n, the array's own length, so no index needs a test.
  py::array_t<double> out(static_cast<py::ssize_t>(n));
  auto o = out.template mutable_unchecked<1>();
  for (std::size_t k = 0; k < n; ++k) {
    // value(k) is split once per element and one half dropped; the caller asks a second time, with
    // trailing set, for the other half.
    const auto [hi, lo] = parts(value(k));
    o(k) = trailing ? lo : hi;
  }
  return out;
}

template <class R>
py::array_t<double> reals(const std::vector<R>& v, bool trailing) {
  // R is given explicitly because real_parts has no parameter from which it could be deduced.
  return real_parts<R>(v.size(), [&](std::size_t k) { return v[k]; }, trailing);
}

// The complex counterpart of reals(): both components of an element are taken from the same side
// of the split, so that adding the leading and the trailing array restores the real and the
// imaginary part separately.
template <class R>
py::array_t<std::complex<double>> complexes(const std::vector<orbisca::complex_number<R>>& v, bool trailing) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  auto o = out.mutable_unchecked<1>();
  for (std::size_t k = 0; k < v.size(); ++k) {
    const auto re = parts(v[k].re), im = parts(v[k].im);
    // With trailing false the element is (re.hi, im.hi), with trailing true (re.lo, im.lo); the
    // two are never mixed in one element.
    o(k) = trailing ? std::complex<double>(re.second, im.second) : std::complex<double>(re.first, im.first);
  }
  return out;
}

// Every digit the working real carries (32 significant digits of a
// double-double, 21 of an 80-bit value), as orbisca-cli prints them.
template <class R>
std::string digits_of(const R& v) {
  return orbisca::cli::all_digits(v);
}

// A complex number as Python writes it, from the texts of its parts.
std::string complex_text(const std::string& re, std::string im) {
  // A negative part brings its own sign, any other text gets a plus: 1.5 and -2 give (1.5-2j), 1.5
  // and 2 give (1.5+2j). The parameter is taken by value because it is changed here.
  if (im[0] != '-') im = "+" + im;
  return "(" + re + im + "j)";
}

template <class R>
std::string digits_of(const orbisca::complex_number<R>& z) {
  // The parts are converted one by one and then joined, so the real and the imaginary part may
  // show different numbers of characters.
  return complex_text(digits_of(z.re), digits_of(z.im));
}

// The digits of a value its error vouches for (orbisca-cli's rule), or
// with all = true every digit and the error.
template <class R>
py::object vouched_of(const R& v, double error, bool all) {
  // The two forms differ in type, not just in length: a tuple of two strings with all set, a
  // single string without it.
  if (all) return py::make_tuple(digits_of(v), orbisca::cli::error_digits(error));
  return py::str(orbisca::cli::vouched_digits(digits_of(v), error));
}

template <class R>
py::object vouched_of(const orbisca::complex_number<R>& z, const orbisca::complex_number<double>& error, bool all) {
  // Both components use their own bound, so a part known to few digits does not shorten the other.
  // With all set, the two bounds are joined into one complex text, in the same form as the value
  // beside it.
  if (all)
    return py::make_tuple(digits_of(z),
                          complex_text(orbisca::cli::error_digits(error.re), orbisca::cli::error_digits(error.im)));
  return py::str(complex_text(orbisca::cli::vouched_digits(digits_of(z.re), error.re),
                              orbisca::cli::vouched_digits(digits_of(z.im), error.im)));
}

// One run as Python holds it: the values, their bounds and what is derived from them. It is an
// aggregate that run_of fills by position (r, e, c, ce, k), so the order of the members matters.
// It must also stay default-constructible, because unpickling and computed_in_parallel start from
// an empty object and fill it afterwards. Its methods are const and read these members without
// changing them, the Mueller cache apart.
template <class R>
struct result {
  orbisca::scattering<R> r;
  orbisca::scattering_errors e;
  // Qpr and the cross sections (an absorbing sphere's as its own
  // efficiencies give them), and the wavenumber k = 2πN/wl in the medium.
  orbisca::cross_sections<R> c{};
  // The bounds of c, member for member, in binary64.
  orbisca::cross_sections<double> ce{};
  // phase_function needs it to turn S11 into a cross section per steradian, and it cannot be had
  // from r alone, so it is stored and pickled with the run.
  R k{};

  // The Mueller elements and their bounds, formed on first use and kept
  // (shared by copies: they depend only on r and e, which stay as they are).
  struct mueller_parts {
    orbisca::mueller_elements<R> m;
    orbisca::mueller_errors e;
  };
  // Mutable because it is filled while a const result is being read. There is no lock: the Python
  // getters and phase_function that reach it run with the GIL held. It is not pickled, so a
  // restored result forms its elements again on first use.
  mutable std::shared_ptr<const mueller_parts> mueller_cache{};
  const mueller_parts& mueller() const {
    if (!mueller_cache)
      mueller_cache = std::make_shared<const mueller_parts>(
          mueller_parts{orbisca::mueller_of(r), orbisca::mueller_errors_of(r, e)});
    // The reference points into the cache, so it stays valid as long as some copy of this result
    // lives.
    return *mueller_cache;
  }

  // The phase function at each angle, normalised as `normalise` names it
  // ("none": dCsca/dΩ = S11/k² in µm²/sr); values and error bounds.
  orbisca::angular_function<R> phase_function(const std::string& normalise) const {
    // An unknown name comes back as an empty optional, which lets the refusal below quote what was
    // read.
    const std::optional<orbisca::phase_normalisation> chosen = orbisca::phase_normalisation_named(normalise);
    if (!chosen)
      throw py::value_error("normalise: 4pi, unity, albedo, qsca, bhmie, wiscombe or none expected, read " +
                            orbisca::quoted_excerpt(normalise));
    // Taken from the cache, so asking for several normalisations forms the Mueller elements once.
    const mueller_parts& elements = mueller();
    return orbisca::phase_function_of(r, e, elements.m, elements.e, c, ce, k, *chosen);
  }

  // The named quantity's texts appended to `out`, one string per value: the
  // digits its error estimate vouches for, or every digit with the
  // estimate.  False for a name the results do not hold.
  bool add_digits(py::list& out, const std::string& name, bool all) const {
    // Values and bounds are walked with one index, so each list of bounds must be as long as its
    // list of values. The same lambda serves real and complex lists, as vouched_of is chosen by
    // the element's type.
    const auto add_all = [&](const auto& values, const auto& errors) {
      for (std::size_t k = 0; k < values.size(); ++k) out.append(vouched_of(values[k], errors[k], all));
    };
    const orbisca::efficiencies<R>& q = r.efficiency;
    const orbisca::efficiencies<double>& eq = e.efficiency;
    // The names follow the Python attributes, not the members: energy_check reads the member qabs.
    // The angles have no entry in the error estimate; they are shown with every digit in both
    // forms, and with all set their bound is written as zero. A name that matches nothing leaves
    // the list untouched, so a caller may try its own names before or after this chain.
    if (name == "a") add_all(r.a, e.a);
    else if (name == "b") add_all(r.b, e.b);
    else if (name == "S1") add_all(r.S1, e.S1);
    else if (name == "S2") add_all(r.S2, e.S2);
    else if (name == "angles")
      for (const R& v : r.angle) out.append(all ? py::object(py::make_tuple(digits_of(v), "0.00e+00")) : py::str(digits_of(v)));
    else if (name == "qext") out.append(vouched_of(q.qext, eq.qext, all));
    else if (name == "qsca") out.append(vouched_of(q.qsca, eq.qsca, all));
    else if (name == "qback") out.append(vouched_of(q.qback, eq.qback, all));
    else if (name == "g") out.append(vouched_of(q.g, eq.g, all));
    else if (name == "energy_check") out.append(vouched_of(q.qabs, eq.qabs, all));
    else if (name == "qpr") out.append(vouched_of(c.qpr, ce.qpr, all));
    else if (name == "cext") out.append(vouched_of(c.cext, ce.cext, all));
    else if (name == "csca") out.append(vouched_of(c.csca, ce.csca, all));
    else if (name == "cback") out.append(vouched_of(c.cback, ce.cback, all));
    else return false;
    return true;
  }

  py::list digits(const std::string& name, bool all) const {
    py::list out;
    // A false return means that nothing was appended, so the list can be dropped and the name
    // quoted in the error.
    if (!add_digits(out, name, all))
      throw py::value_error("digits: a, b, S1, S2, angles, qext, qsca, qback, g, qpr, cext, csca, cback or "
                            "energy_check expected, read " +
                            orbisca::quoted_excerpt(name));
    return out;
  }

  // The normalised table: angle, |S1|², |S2|², mean, as the table file
  // prints them (a double-double's leading part).
  py::array_t<double> table() const {
    const std::size_t n = r.angle.size();
    // One row per angle and four columns. Only leading parts are stored, so unlike the amplitudes
    // the table has no companion array with the rest.
    py::array_t<double> out({static_cast<py::ssize_t>(n), py::ssize_t(4)});
    auto o = out.template mutable_unchecked<2>();
    for (std::size_t k = 0; k < n; ++k) {
      o(k, 0) = parts(r.angle[k]).first;
      o(k, 1) = parts(r.intensity1[k]).first;
      o(k, 2) = parts(r.intensity2[k]).first;
      o(k, 3) = parts(r.mean[k]).first;
    }
    return out;
  }

  // The text comes from orbisca-cli's own formatter rather than from table(), so the two programs
  // print a run alike. The options just select the table form; the run is already computed, and
  // nothing here computes it again.
  std::string table_text() const {
    orbisca::cli::options o;
    o.form = orbisca::cli::format::table;
    o.threads = 1;
    return orbisca::cli::results_text(o, r);
  }
};

// An array of error bounds (complex: the bounds of the two parts).
inline py::array_t<std::complex<double>> complex_errors(const std::vector<orbisca::complex_number<double>>& v) {
  // The two bounds travel as one complex number for convenience. They bound the parts separately
  // and are not a bound on the modulus.
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(v.size()));
  auto o = out.mutable_unchecked<1>();
  for (std::size_t k = 0; k < v.size(); ++k) o(k) = {v[k].re, v[k].im};
  return out;
}

// An absorbing sphere's quantity beyond the real spheres': its name, its
// value and its error bound.
template <class R>
struct absorbing_quantity {
  // The name serves both as the Python attribute and as the key digits() looks up. The two member
  // pointers of a row must name the same quantity, one in the working real and one in binary64, or
  // a value would be shown with another's bound.
  const char* name;
  R orbisca::absorbing_efficiencies<R>::*value;
  double orbisca::absorbing_efficiencies<double>::*error;
  const char* doc;
};

// One table drives the attributes, digits() and the sweep rows. Its order matters: absorbing_row
// appends the values in this order after its first five, and absorbing_sweep_names lists the same
// six names in the same places. A row added or moved here must be added or moved there as well, or
// the columns of a sweep would carry the wrong names.
template <class R>
constexpr absorbing_quantity<R> absorbing_quantities[] = {
    {"qabs", &orbisca::absorbing_efficiencies<R>::qabs, &orbisca::absorbing_efficiencies<double>::qabs,
     "The absorption efficiency Qabs = Qext - Qsca."},
    {"qpr", &orbisca::absorbing_efficiencies<R>::qpr, &orbisca::absorbing_efficiencies<double>::qpr,
     "The radiation-pressure efficiency Qpr = Qext - g*Qsca."},
    {"cext", &orbisca::absorbing_efficiencies<R>::cext, &orbisca::absorbing_efficiencies<double>::cext,
     "The extinction cross section pi*a^2*Qext, square microns (a the outer radius)."},
    {"csca", &orbisca::absorbing_efficiencies<R>::csca, &orbisca::absorbing_efficiencies<double>::csca,
     "The scattering cross section pi*a^2*Qsca, square microns."},
    {"cabs", &orbisca::absorbing_efficiencies<R>::cabs, &orbisca::absorbing_efficiencies<double>::cabs,
     "The absorption cross section pi*a^2*Qabs, square microns."},
    {"cback", &orbisca::absorbing_efficiencies<R>::cback, &orbisca::absorbing_efficiencies<double>::cback,
     "The backscattering cross section pi*a^2*Qback, square microns."}};

// The results of an absorbing sphere: those of the real spheres, in their
// layout (orbisca::cli::in_table_layout: the same table; energy_check is
// Qext - Qsca, here the sphere's Qabs), and its efficiencies and cross
// sections.
template <class R>
struct absorbing_result : result<R> {
  // The full set of efficiencies in the absorbing form. The inherited r.efficiency and c repeat
  // some of them, since run_of fills both from the same run; that is what lets the inherited
  // methods work unchanged.
  orbisca::absorbing_efficiencies<R> q;
  orbisca::absorbing_efficiencies<double> eq;

  // Looks in the table of absorbing quantities first and then among the inherited names. A name in
  // both, such as cext, is therefore answered from q and eq. It hides the base's digits() and is
  // not virtual, so bind_absorbing_result binds it again for the subclass.
  py::list digits(const std::string& name, bool all) const {
    py::list out;
    for (const absorbing_quantity<R>& c : absorbing_quantities<R>)
      if (name == c.name) {
        // Applies the row's member pointers to the value and to its bound, so both come from the
        // same row.
        out.append(vouched_of(q.*c.value, eq.*c.error, all));
        return out;
      }
    // The qualified call is needed because the base depends on R: without this-> the name would
    // not be looked up there.
    if (!this->add_digits(out, name, all))
      throw py::value_error("digits: a, b, S1, S2, angles, qext, qsca, qabs, qback, qpr, g, cext, csca, cabs, cback or "
                            "energy_check expected, read " +
                            orbisca::quoted_excerpt(name));
    return out;
  }
};

// A result's state for pickle: every value of the run, bit for bit, as
// bytes in little-endian order.  A double-double is its two binary64 parts;
// an 80-bit value its 64-bit significand and its sign and exponent, so that
// a value beyond binary64's range or precision keeps every bit.
class state_writer {
 public:
  // The tag comes first in every state, so a reader can refuse a foreign layout before it
  // interprets a single value.
  explicit state_writer(const std::string& tag) { (*this)(tag); }

  // All the fixed-size output goes through here as eight bytes, the lowest first: 0x0102 is stored
  // as 02 01 and six zero bytes. Shifts are used rather than a copy of memory, so the byte order
  // does not depend on the machine.
  void bits(std::uint64_t v) {
    for (int k = 0; k < 8; ++k) bytes_.push_back(static_cast<char>((v >> (8 * k)) & 0xffu));
  }
  // Copies the bit pattern, not the number's text, so negative zero, infinities and the payload of
  // a NaN survive.
  void operator()(double v) { bits(std::bit_cast<std::uint64_t>(v)); }
  // Widened with its sign before it becomes unsigned: -1 is stored as eight bytes ff, and the
  // reader's cast brings -1 back.
  void operator()(int v) { bits(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  void operator()(const dd& v) { (*this)(v.hi), (*this)(v.lo); }
#if ORBISCA_HAVE_X87
  // The leading part is written first; the reader assigns in the same order.
  void operator()(const quad& v) { (*this)(v.hi), (*this)(v.lo); }
  void operator()(long double v) {
    // Only the ten bytes that carry the value are copied: eight of significand, then two of sign
    // and exponent. The rest of the object is padding with no defined content, which would make
    // equal values pickle differently. For 1.0 the two pieces are 0x8000000000000000 and 0x3fff.
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    std::memcpy(&significand, &v, sizeof significand);
    std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&v) + sizeof significand, sizeof sign_exponent);
    // Each piece takes a full eight-byte word, so an 80-bit value fills 16 bytes of the state.
    bits(significand), bits(sign_exponent);
  }
#endif
  void operator()(const std::string& text) {
    // The length goes before the text, so a text may contain any byte, zero included, and needs no
    // terminator.
    bits(text.size());
    bytes_ += text;
  }
  // The parts go back through the overload set, so one template serves the amplitudes in the
  // working real and their bounds in binary64.
  template <class T>
  void operator()(const orbisca::complex_number<T>& z) {
    (*this)(z.re), (*this)(z.im);
  }
  template <class T>
  void operator()(const std::vector<T>& values) {
    // The count is written even when it is zero, which keeps the reader in step when a list is
    // empty.
    bits(values.size());
    for (const T& v : values) (*this)(v);
  }
  // Handed over as a Python bytes object, not a string: the content is binary and would not decode
  // as text.
  py::bytes bytes() const { return py::bytes(bytes_); }

 private:
  std::string bytes_;
};

// The values state_writer wrote, in the same order; a state cut short, with
// bytes to spare or of another layout raises ValueError.
class state_reader {
 public:
  // Takes the bytes by value and keeps its own copy, so it does not depend on the Python object
  // staying alive. The first thing read is the tag, compared whole: a state of another precision,
  // or an absorbing state given to the plain class, stops here.
  state_reader(std::string bytes, const std::string& tag) : bytes_(std::move(bytes)) {
    std::string read;
    (*this)(read);
    if (read != tag) damaged();
  }

  std::uint64_t bits() {
    // at_ never passes the end, so the subtraction cannot wrap around. With 5 bytes left the test
    // is 5 < 8 and the state is refused before anything is read.
    if (bytes_.size() - at_ < 8) damaged();
    std::uint64_t v = 0;
    // The cast to unsigned char comes before the widening: a byte of 0x80 or more held in a signed
    // char would otherwise spread its sign over the higher bytes.
    for (int k = 0; k < 8; ++k) v |= std::uint64_t(static_cast<unsigned char>(bytes_[at_ + k])) << (8 * k);
    at_ += 8;
    return v;
  }
  void operator()(double& v) { v = std::bit_cast<double>(bits()); }
  // The inverse of the writer's widening: the word is read as a signed 64-bit number and then
  // narrowed to int.
  void operator()(int& v) { v = static_cast<int>(static_cast<std::int64_t>(bits())); }
  void operator()(dd& v) { (*this)(v.hi), (*this)(v.lo); }
#if ORBISCA_HAVE_X87
  void operator()(quad& v) { (*this)(v.hi), (*this)(v.lo); }
  void operator()(long double& v) {
    // The two words are read in separate statements because their order in the state is fixed:
    // significand first, then sign and exponent.
    const std::uint64_t significand = bits();
    const auto sign_exponent = static_cast<std::uint16_t>(bits());
    // Gives the object a value first; the two copies below then replace the ten bytes that make up
    // the number.
    v = 0;
    std::memcpy(&v, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<char*>(&v) + sizeof significand, &sign_exponent, sizeof sign_exponent);
  }
#endif
  void operator()(std::string& text) {
    const std::uint64_t n = bits();
    // Compares with what is left rather than adding n to the position, because a damaged length
    // near the top of the range would wrap in the sum and pass.
    if (n > bytes_.size() - at_) damaged();
    text = bytes_.substr(at_, n);
    at_ += n;
  }
  template <class T>
  void operator()(orbisca::complex_number<T>& z) {
    (*this)(z.re), (*this)(z.im);
  }
  template <class T>
  void operator()(std::vector<T>& values) {
    // The count is read from the state and so may be anything; it is tested before the memory is
    // reserved.
    const std::uint64_t n = bits();
    // Every value takes at least 8 bytes: a count beyond what is left is damage.
    if (n > (bytes_.size() - at_) / 8) damaged();
    // The bound above keeps this allocation in proportion to the state: with 80 bytes left, at
    // most 10 elements are made. Elements that need more than 8 bytes each may still run out, and
    // then bits() refuses the state in the loop below.
    values.resize(n);
    for (T& v : values) (*this)(v);
  }
  // To be called after the last field. The reads themselves notice a state that is too short;
  // bytes left over show up only here.
  void finish() const {
    if (at_ != bytes_.size()) damaged();
  }

 private:
  // Does not return, so the callers need no path after it. Every kind of damage gives the same
  // message, whether it is the tag, a length or the end of the bytes that is wrong.
  [[noreturn]] static void damaged() {
    throw py::value_error("orbisca: the pickled result is damaged or of another orbisca version's layout");
  }
  std::string bytes_;
  // The position of the next unread byte. It moves forward only after a read has been found to
  // fit.
  std::size_t at_ = 0;
};

// Every field of a run and its error estimate, in one order for writing and
// reading (Run and Errors const for writing).
template <class A, class E>
void efficiency_fields(A& archive, E& q) {
  // One function serves both directions: with a state_writer the fields are appended, with a
  // state_reader they are assigned. The order of the calls is the layout of the pickle. Two fields
  // of one type could be swapped without any read failing, so a changed order has to come with a
  // changed tag.
  archive(q.qext), archive(q.qsca), archive(q.qback), archive(q.g), archive(q.qabs);
}

template <class A, class E>
void absorbing_efficiency_fields(A& archive, E& q) {
  // A list of its own, since the absorbing efficiencies have more fields and hold them in another
  // order; the same rule about the tag applies.
  archive(q.qext), archive(q.qsca), archive(q.qabs), archive(q.qback), archive(q.qpr), archive(q.g);
  archive(q.cext), archive(q.csca), archive(q.cabs), archive(q.cback);
}

template <class A, class C>
void cross_section_fields(A& archive, C& c) {
  // The bounds ce pass through here too, as binary64, which is why the type of C is left open.
  archive(c.qpr), archive(c.cext), archive(c.csca), archive(c.cabs), archive(c.cback);
}

// The cross sections, their errors and the wavenumber of every result.
template <class A, class Result>
void sphere_fields(A& archive, Result& x) {
  // Follows run_fields in both classes' states, the values before their bounds and the wavenumber
  // last.
  cross_section_fields(archive, x.c);
  cross_section_fields(archive, x.ce);
  archive(x.k);
}

// The run and its bounds in one pass. The lists carry their own counts, so lmax and the number of
// angles are not used to size anything when reading. Nothing here compares those counts with each
// other.
template <class A, class Run, class Errors>
void run_fields(A& archive, Run& r, Errors& e) {
  archive(r.size_parameter), archive(r.pi), archive(r.shells), archive(r.lmax), archive(r.lstart);
  archive(r.a), archive(r.b), archive(r.angle), archive(r.S1), archive(r.S2);
  archive(r.intensity1), archive(r.intensity2), archive(r.mean);
  efficiency_fields(archive, r.efficiency);
  // The bounds come in an order of their own, with the intensities before the amplitudes, unlike
  // the values above. Writing and reading share these lines, so the two stay in step.
  archive(e.a), archive(e.b), archive(e.intensity1), archive(e.intensity2), archive(e.mean);
  archive(e.S1), archive(e.S2);
  efficiency_fields(archive, e.efficiency);
}

template <class R>
std::string state_tag(bool absorbing) {
  // In dd this gives "orbisca result 2 dd", followed by " absorbing" for the subclass. The tag
  // holds everything that changes the layout: the working real, which sets the size of a value,
  // and whether the absorbing fields follow.
  return std::string("orbisca result 2 ") + precision_name<R>() + (absorbing ? " absorbing" : "");
}

// The documentation the attributes of every result share.
constexpr const char* trailing_doc =
    "The trailing parts of the value of the same name without _lo: value + value_lo is the value the working real "
    "holds, exactly (both binary64; for a complex value, of the real and imaginary parts each).";
constexpr const char* error_doc =
    "The estimated bound (binary64) of the error of the value of the same name without _err, hi + lo, against "
    "the sphere the model describes (for a complex value, of the real and imaginary parts each): from three "
    "further runs with directed rounding; an estimate, not a proof.";

// Returned as a string built at run time, since the name of the precision is part of it. In
// bind_result the temporary lives until the end of the chained statement, so its characters are
// still there when the class is made.
template <class R>
std::string result_doc() {
  return std::string("The scattering of one sphere in the working real ") + precision_name<R>() +
         " (orbisca.scatter returns it): the coefficients a, b, the amplitudes S1, S2 at the angles, the "
         "efficiencies; each value as float64 (its leading part) with *_lo (the rest) and *_err (the estimated "
         "bound of its error); digits() as text.  It pickles, every value bit for bit.";
}

template <class R>
void bind_result(py::module_& m, const char* name) {
  using res = result<R>;
  // Makes a getter for one efficiency, for either half of its value. The inner lambda captures by
  // value because Python calls it long after bind_result has returned; a reference to field or
  // trailing would dangle by then.
  const auto efficiency = [](R orbisca::efficiencies<R>::*field, bool trailing) {
    return [field, trailing](const res& x) {
      const auto [hi, lo] = parts(x.r.efficiency.*field);
      return trailing ? lo : hi;
    };
  };
  // The same pattern for the Mueller elements. The getter goes through x.mueller(), so the first
  // of these attributes to be read forms all the elements and their bounds, and the later ones
  // only copy.
  const auto mueller = [](std::vector<R> orbisca::mueller_elements<R>::*field, bool trailing) {
    return [field, trailing](const res& x) { return reals(x.mueller().m.*field, trailing); };
  };
  const auto mueller_error = [](std::vector<double> orbisca::mueller_errors::*field) {
    return [field](const res& x) {
      const std::vector<double>& v = x.mueller().e.*field;
      // Built from a pointer and a length with no owner given, so numpy gets a copy and the array
      // may outlive the result.
      return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
    };
  };
  const auto cross_section = [](R orbisca::cross_sections<R>::*field, bool trailing) {
    return [field, trailing](const res& x) {
      // Reads c, which run_of fills for both kinds of sphere, so one getter serves the base class
      // and the subclass.
      const auto [hi, lo] = parts(x.c.*field);
      return trailing ? lo : hi;
    };
  };
  py::class_<res>(m, name, result_doc<R>().c_str())
      .def_property_readonly("precision", [](const res&) { return precision_name<R>(); },
                             "The working real of the run: \"dd\", \"quad\" or \"extended\".")
      .def_property_readonly("x", [](const res& x) { return x.r.size_parameter; },
                             "The size parameter 2*pi*N*a/wl (binary64): a the outer radius, wl the wavelength in "
                             "vacuum, N the medium's index (1 in vacuum).")
      .def_property_readonly("shells", [](const res& x) { return x.r.shells; },
                             "The number of homogeneous shells computed (a lens: 2**mp).")
      .def_property_readonly("lmax", [](const res& x) { return x.r.lmax; },
                             "The number of orders n summed: the length of a and b.")
      .def_property_readonly("start", [](const res& x) { return x.r.lstart; },
                             "The order where the downward recurrence of psi'/psi started.")
      .def_property_readonly("a", [](const res& x) { return complexes(x.r.a, false); },
                             "The coefficients a_n, n = 1 ... lmax at index n - 1 (Bohren & Huffman eq. 4.53), "
                             "complex128 of the leading parts (a_lo the rest, a_err the error bounds).")
      .def_property_readonly("a_lo", [](const res& x) { return complexes(x.r.a, true); }, trailing_doc)
      .def_property_readonly("b", [](const res& x) { return complexes(x.r.b, false); },
                             "The coefficients b_n, n = 1 ... lmax at index n - 1 (Bohren & Huffman eq. 4.53).")
      .def_property_readonly("b_lo", [](const res& x) { return complexes(x.r.b, true); }, trailing_doc)
      .def_property_readonly("angles", [](const res& x) { return reals(x.r.angle, false); },
                             "The scattering angles in degrees, as the run formed them (leading parts; "
                             "digits(\"angles\") shows every digit).")
      .def_property_readonly("S1", [](const res& x) { return complexes(x.r.S1, false); },
                             "The amplitude S1 at each angle (Bohren & Huffman eq. 4.74; dimensionless), the "
                             "field perpendicular to the scattering plane.")
      .def_property_readonly("S1_lo", [](const res& x) { return complexes(x.r.S1, true); }, trailing_doc)
      .def_property_readonly("S2", [](const res& x) { return complexes(x.r.S2, false); },
                             "The amplitude S2 at each angle (Bohren & Huffman eq. 4.74), the field parallel to "
                             "the scattering plane.")
      .def_property_readonly("S2_lo", [](const res& x) { return complexes(x.r.S2, true); }, trailing_doc)
      .def_property_readonly("table", &res::table,
                             "An array of rows angle (degrees), |S1|^2, |S2|^2, their mean, the intensities "
                             "normalised to |S1|^2 = 255 at the first angle (the table of table_text()).")
      .def_property_readonly("qext", efficiency(&orbisca::efficiencies<R>::qext, false),
                             "The extinction efficiency Qext (Bohren & Huffman eq. 4.62): the cross section over "
                             "pi*a^2.")
      .def_property_readonly("qext_lo", efficiency(&orbisca::efficiencies<R>::qext, true), trailing_doc)
      .def_property_readonly("qsca", efficiency(&orbisca::efficiencies<R>::qsca, false),
                             "The scattering efficiency Qsca (Bohren & Huffman eq. 4.61).")
      .def_property_readonly("qsca_lo", efficiency(&orbisca::efficiencies<R>::qsca, true), trailing_doc)
      .def_property_readonly("qback", efficiency(&orbisca::efficiencies<R>::qback, false),
                             "The backscattering efficiency Qback (Bohren & Huffman eq. 4.82).")
      .def_property_readonly("qback_lo", efficiency(&orbisca::efficiencies<R>::qback, true), trailing_doc)
      .def_property_readonly("g", efficiency(&orbisca::efficiencies<R>::g, false),
                             "The asymmetry parameter g, the mean cosine of the scattering angle (Bohren & "
                             "Huffman eq. 4.80).")
      .def_property_readonly("g_lo", efficiency(&orbisca::efficiencies<R>::g, true), trailing_doc)
      .def_property_readonly("energy_check", efficiency(&orbisca::efficiencies<R>::qabs, false),
                             "Qext - Qsca: zero up to rounding for a lossless sphere, an absorbing sphere's Qabs.")
      .def_property_readonly("energy_check_lo", efficiency(&orbisca::efficiencies<R>::qabs, true), trailing_doc)
      .def_property_readonly("qpr", cross_section(&orbisca::cross_sections<R>::qpr, false),
                             "The radiation-pressure efficiency Qpr = Qext - g*Qsca.")
      .def_property_readonly("qpr_lo", cross_section(&orbisca::cross_sections<R>::qpr, true), trailing_doc)
      .def_property_readonly("cext", cross_section(&orbisca::cross_sections<R>::cext, false),
                             "The extinction cross section pi*a^2*Qext, square microns (a the outer radius as the "
                             "model reads it, pi the model's).")
      .def_property_readonly("cext_lo", cross_section(&orbisca::cross_sections<R>::cext, true), trailing_doc)
      .def_property_readonly("csca", cross_section(&orbisca::cross_sections<R>::csca, false),
                             "The scattering cross section pi*a^2*Qsca, square microns.")
      .def_property_readonly("csca_lo", cross_section(&orbisca::cross_sections<R>::csca, true), trailing_doc)
      .def_property_readonly("cback", cross_section(&orbisca::cross_sections<R>::cback, false),
                             "The backscattering cross section pi*a^2*Qback, square microns.")
      .def_property_readonly("cback_lo", cross_section(&orbisca::cross_sections<R>::cback, true), trailing_doc)
      .def_property_readonly("qpr_err", [](const res& x) { return x.ce.qpr; }, error_doc)
      .def_property_readonly("cext_err", [](const res& x) { return x.ce.cext; }, error_doc)
      .def_property_readonly("csca_err", [](const res& x) { return x.ce.csca; }, error_doc)
      .def_property_readonly("cback_err", [](const res& x) { return x.ce.cback; }, error_doc)
      .def_property_readonly("S11", mueller(&orbisca::mueller_elements<R>::s11, false),
                             "The Mueller matrix element S11 = (|S2|^2 + |S1|^2)/2 at each angle (Bohren & Huffman "
                             "eq. 3.16, dimensionless as S1, S2): the intensity scattered of unpolarised light.")
      .def_property_readonly("S11_lo", mueller(&orbisca::mueller_elements<R>::s11, true), trailing_doc)
      .def_property_readonly("S11_err", mueller_error(&orbisca::mueller_errors::s11), error_doc)
      .def_property_readonly("S12", mueller(&orbisca::mueller_elements<R>::s12, false),
                             "The Mueller matrix element S12 = (|S2|^2 - |S1|^2)/2 at each angle (-S12/S11 is the "
                             "degree of linear polarisation of scattered unpolarised light).")
      .def_property_readonly("S12_lo", mueller(&orbisca::mueller_elements<R>::s12, true), trailing_doc)
      .def_property_readonly("S12_err", mueller_error(&orbisca::mueller_errors::s12), error_doc)
      .def_property_readonly("S33", mueller(&orbisca::mueller_elements<R>::s33, false),
                             "The Mueller matrix element S33 = Re(S2 S1*) at each angle.")
      .def_property_readonly("S33_lo", mueller(&orbisca::mueller_elements<R>::s33, true), trailing_doc)
      .def_property_readonly("S33_err", mueller_error(&orbisca::mueller_errors::s33), error_doc)
      .def_property_readonly("S34", mueller(&orbisca::mueller_elements<R>::s34, false),
                             "The Mueller matrix element S34 = Im(S2 S1*) at each angle.")
      .def_property_readonly("S34_lo", mueller(&orbisca::mueller_elements<R>::s34, true), trailing_doc)
      .def_property_readonly("S34_err", mueller_error(&orbisca::mueller_errors::s34), error_doc)
      .def(
          "phase_function",
          [](const res& x, const std::string& normalise) {
            // An unknown name throws in this call, before any array is made.
            const auto values = x.phase_function(normalise);
            // The values are split into two arrays as elsewhere, and the bounds follow as a third;
            // all three have one entry per angle.
            return py::make_tuple(reals(values.value, false), reals(values.value, true),
                                  py::array_t<double>(static_cast<py::ssize_t>(values.error.size()),
                                                      values.error.data()));
          },
          "normalise"_a = "4pi",
          "The phase function p at each angle as (values, trailing parts, error bounds): p = F*S11/k^2 with "
          "normalise \"4pi\" (the default; F = 4*pi/Csca, its integral over all directions 4*pi, its mean 1), "
          "\"unity\" (F = 1/Csca, integral 1), \"albedo\" (F = 4*pi/Cext, integral 4*pi*Qsca/Qext), \"qsca\" "
          "(F = 4*pi/(pi*a^2), integral 4*pi*Qsca), \"bhmie\" (F = k^2/S11(0): p = S11/S11(0), S11 as Bohren & "
          "Huffman's program BHMIE prints it), \"wiscombe\" (the same as \"4pi\": the normalisation of Wiscombe's "
          "radiative-transfer codes, zeroth Legendre moment 1) or \"none\" (F = 1: the differential scattering "
          "cross section dCsca/dOmega in square microns per steradian); k = 2*pi*N/wl the wavenumber in the "
          "medium.")
      .def_property_readonly("wavenumber", [](const res& x) { return parts(x.k).first; },
                             "The wavenumber k = 2*pi*N/wl in the medium, per micron (binary64).")
      .def("digits", &res::digits, "name"_a, "all"_a = false,
           "The named quantity as text, one string per value: the significant digits the run's error estimate "
           "vouches for (the value within one unit of its last digit), or with all=True a (digits, error) pair "
           "per value: every digit the precision carries and the estimated bound of its error.  A name of the "
           "values: a, b, S1, S2, angles, qext, qsca, qback, g, qpr, cext, csca, cback, energy_check.")
      .def_property_readonly("S1_err", [](const res& x) { return complex_errors(x.e.S1); },
                             "The estimated bounds of the errors of the real and imaginary parts of S1 (of the "
                             "value hi + lo, against the sphere the model describes).")
      .def_property_readonly("S2_err", [](const res& x) { return complex_errors(x.e.S2); }, error_doc)
      .def_property_readonly("a_err", [](const res& x) { return complex_errors(x.e.a); }, error_doc)
      .def_property_readonly("b_err", [](const res& x) { return complex_errors(x.e.b); }, error_doc)
      .def_property_readonly("qext_err", [](const res& x) { return x.e.efficiency.qext; }, error_doc)
      .def_property_readonly("qsca_err", [](const res& x) { return x.e.efficiency.qsca; }, error_doc)
      .def_property_readonly("qback_err", [](const res& x) { return x.e.efficiency.qback; }, error_doc)
      .def_property_readonly("g_err", [](const res& x) { return x.e.efficiency.g; }, error_doc)
      .def_property_readonly("energy_check_err", [](const res& x) { return x.e.efficiency.qabs; }, error_doc)
      .def("table_text", &res::table_text,
           "The table as the file OUT.DAT holds it: angle, |S1|^2, |S2|^2 and their mean, normalised.")
      .def(
          "write_table",
          [](const res& x, const std::filesystem::path& path) {
            // The path in the message as a message quotes any text it was given:
            // a control character of a file name shown as \xHH, never written raw.
            orbisca::output_file out(path.string(), orbisca::quoted_excerpt(path.string()));
            // The text is complete before anything is written, so an exception while it is formed
            // leaves no part of it in the file.
            out.write(x.table_text());
            // Must come last: this step puts the new file in place. An output_error thrown here or
            // above reaches Python as OSError through the translator registered with the module.
            out.commit();
          },
          "path"_a,
          "Writes table_text() to the file `path`, replacing an existing file whole or not at all (OSError when "
          "it cannot be written).")
      .def(py::pickle(
          [](const res& x) {
            // The tag, the run with its bounds, then the cross sections and the wavenumber. The
            // loading function below has to read them in exactly this order.
            state_writer out(state_tag<R>(false));
            run_fields(out, x.r, x.e);
            sphere_fields(out, x);
            return py::make_tuple(out.bytes());
          },
          [](const py::tuple& state) {
            // The size is tested before state[0] is touched, so an empty tuple gives this message
            // rather than an index error.
            if (state.size() != 1) throw py::value_error("orbisca: a pickled result is one bytes object");
            // The expected tag is formed from R, so a pickle made in another precision is refused
            // here and not read with the wrong sizes.
            state_reader in(state[0].cast<std::string>(), state_tag<R>(false));
            // Starts from an empty result whose lists the reader sizes; the Mueller cache stays
            // empty.
            res x;
            run_fields(in, x.r, x.e);
            sphere_fields(in, x);
            // Called before the object is returned, so a state with bytes to spare does not
            // produce a result.
            in.finish();
            return x;
          }))
      .def("__repr__", [name](const res& x) {
        // Uses counts and the size parameter alone, so showing a result in a console does not
        // trigger the Mueller elements.
        return std::string("<orbisca ") + precision_name<R>() + " result: x = " + orbisca::cli::shown_input(x.r.size_parameter) +
               ", " + std::to_string(x.r.shells) + " shells, lmax = " + std::to_string(x.r.lmax) + ", " +
               std::to_string(x.r.angle.size()) + " angles>";
      });
}

// The results of an absorbing sphere: a subclass of the real spheres'
// results of the same working real, with qabs, qpr, cext, csca, cabs, cback
// (each with *_lo and *_err).
template <class R>
void bind_absorbing_result(py::module_& m, const char* name) {
  using res = absorbing_result<R>;
  // Names result<R> as the base, which must therefore be bound first; the module does so for every
  // precision. The attributes of the base are inherited, and the ones defined below replace those
  // of the same name.
  py::class_<res, result<R>> bound(m, name,
                                   (std::string("The scattering of one absorbing sphere, or one in a medium, in the "
                                                "working real ") +
                                    precision_name<R>() +
                                    " (orbisca.scatter returns it): the values of the real spheres' results, and "
                                    "qabs, qpr and the cross sections cext, csca, cabs, cback (square microns), each "
                                    "with *_lo and *_err.  It pickles, every value bit for bit.")
                                       .c_str());
  // Each row of the table gives three attributes: the leading part, the trailing part under _lo
  // and the bound under _err. The row for cext thus makes cext, cext_lo and cext_err.
  for (const absorbing_quantity<R>& c : absorbing_quantities<R>) {
    const std::string n = c.name;
    // The member pointers are copied into locals so that the getters can capture them by value and
    // do not refer to the loop's row.
    const auto value = c.value;
    const auto error = c.error;
    bound.def_property_readonly(n.c_str(), [value](const res& x) { return parts(x.q.*value).first; }, c.doc);
    bound.def_property_readonly((n + "_lo").c_str(), [value](const res& x) { return parts(x.q.*value).second; },
                                trailing_doc);
    // The bounds are single binary64 numbers, so there is nothing to split and no _lo for them.
    bound.def_property_readonly((n + "_err").c_str(), [error](const res& x) { return x.eq.*error; }, error_doc);
  }
  // Bound again for the subclass: the method inherited from the base would not know qabs and cabs.
  bound.def("digits", &res::digits, "name"_a, "all"_a = false,
            "The named quantity as text, as for the real spheres' results; the names also qabs, qpr, cext, csca, "
            "cabs, cback.");
  // The class needs its own pickling, because the inherited one would drop q and eq.
  bound.def(py::pickle(
      [](const res& x) {
        // The state begins like that of the base class, apart from the tag, and then appends the
        // absorbing efficiencies and their bounds. The differing tag keeps either class from
        // loading the other's state.
        state_writer out(state_tag<R>(true));
        run_fields(out, x.r, x.e);
        sphere_fields(out, x);
        absorbing_efficiency_fields(out, x.q);
        absorbing_efficiency_fields(out, x.eq);
        return py::make_tuple(out.bytes());
      },
      [](const py::tuple& state) {
        if (state.size() != 1) throw py::value_error("orbisca: a pickled result is one bytes object");
        state_reader in(state[0].cast<std::string>(), state_tag<R>(true));
        res x;
        run_fields(in, x.r, x.e);
        sphere_fields(in, x);
        absorbing_efficiency_fields(in, x.q);
        // Values first, bounds second, as written; the two calls differ only in the type of the
        // numbers they read.
        absorbing_efficiency_fields(in, x.eq);
        in.finish();
        return x;
      }));
  bound.def("__repr__", [](const res& x) {
    return std::string("<orbisca ") + precision_name<R>() + " result of an absorbing sphere: x = " +
           orbisca::cli::shown_input(x.r.size_parameter) + ", " + std::to_string(x.r.shells) +
           " shells, lmax = " + std::to_string(x.r.lmax) + ", " + std::to_string(x.r.angle.size()) + " angles>";
  });
}

// The model of a name ("physical", "dialogue") and the physical model's
// number of terms (0: the converged series).
orbisca::model model_of(const std::string& name, int terms) {
  // Unknown names are refused first, so that below this point anything but "dialogue" is the
  // physical model.
  if (name != "physical" && name != "dialogue")
    throw py::value_error("model: physical or dialogue expected, read " + orbisca::quoted_excerpt(name));
  if (name == "dialogue") {
    // A number of terms is refused rather than ignored: the caller would otherwise believe that it
    // had shortened the series.
    if (terms != 0) throw py::value_error("terms belongs to the physical model: the dialogue's series has its own length");
    return orbisca::model::dialogue();
  }
  // 0 passes this test and means the converged series, which is what None stands for in Python;
  // the message therefore begins at 1. A negative count, or one above max_terms, is refused here
  // before any run starts.
  if (terms < 0 || terms > orbisca::max_terms)
    throw py::value_error("terms: 1 ... " + std::to_string(orbisca::max_terms) + " expected (None for the converged series)");
  return orbisca::model::physical(terms);
}

// The angles of a run: the list, or count angles from first to last (the
// last read as the model reads it).
template <class R>
orbisca::angles<R> angles_of(const std::vector<orbisca::number>& list, const orbisca::number& first,
                             const orbisca::number& last, int count, const orbisca::model& how) {
  // The dialogue takes the last angle as a binary64 number and only then widens it; the physical
  // model reads the typed decimals to the full precision of R. For a typed 0.1 in dd, the first
  // gives a trailing part of 0 and the second one that is not 0.
  const R end = how.of == orbisca::model::kind::dialogue ? R(last.binary64()) : orbisca::working_value<R>(last);
  // The grid values are passed along even when there is a list. A list that is not empty takes
  // precedence in the computation, and first, last and count are then not used.
  return {.first = first, .last = end, .count = count, .list = list};
}

// One run and its error estimate, on whatever thread calls it (no Python
// object is touched): scatter() and every sphere of a batch compute here.
template <class R>
result<R> run_of(const orbisca::sphere& body, const orbisca::angles<R>& at, const orbisca::model& how,
                 unsigned threads = 1) {
  // Not const, so that the two results can be moved out at the end instead of copying their lists.
  auto [value, errors] = orbisca::scatter_with_errors<R>(body, at, how, threads);
  // The cross sections are derived from this run's own efficiencies, and both they and their
  // bounds have to be formed before value and errors are moved from below.
  const orbisca::cross_sections<R> c = orbisca::cross_sections_of(body, value.efficiency, how);
  const orbisca::cross_sections<double> ce = orbisca::cross_section_errors(body, value.efficiency, errors.efficiency, how);
  const R k = orbisca::wavenumber_of<R>(body, how);
  // Positional, in the order of result's members; the cache after them starts empty.
  return result<R>{std::move(value), std::move(errors), c, ce, k};
}

template <class R>
absorbing_result<R> run_of(const orbisca::absorbing_sphere& body, const orbisca::angles<R>& at,
                           const orbisca::model& how, unsigned threads = 1) {
  // The absorbing overload fills its result member by member instead, as a derived aggregate with
  // two more fields would be awkward to initialise by position.
  const auto [value, errors] = orbisca::scatter_with_errors<R>(body, at, how, threads);
  absorbing_result<R> out;
  // The run is brought into the layout of the real spheres here, so the table, digits and pickling
  // code of the base class apply as they stand.
  out.r = orbisca::cli::in_table_layout(value);
  out.e = orbisca::cli::in_table_layout(errors);
  out.q = value.efficiency;
  out.eq = errors.efficiency;
  // Positional again: qpr, cext, csca, cabs, cback is the order of cross_sections. The values are
  // copied from the sphere's own efficiencies and not computed a second time, so qpr and the rest
  // agree with q bit for bit.
  out.c = {out.q.qpr, out.q.cext, out.q.csca, out.q.cabs, out.q.cback};
  out.ce = {out.eq.qpr, out.eq.cext, out.eq.csca, out.eq.cabs, out.eq.cback};
  // wavenumber_of takes a real sphere, so a blank one that carries just the wavelength stands in
  // and gives k in vacuum. Multiplying by the medium's index gives k = 2πN/wl: for wl = 0.5 and N
  // = 1.33, about 12.566 * 1.33 = 16.71 per micron.
  orbisca::sphere in_vacuum;
  in_vacuum.wavelength = body.wavelength;
  out.k = orbisca::wavenumber_of<R>(in_vacuum, how) * orbisca::working_value<R>(body.medium);
  return out;
}

// The scattering of an orbisca::sphere or an orbisca::absorbing_sphere, on
// `threads` threads (0: every core).
template <class Body>
py::object scatter(const Body& body, const std::vector<orbisca::number>& list, const orbisca::number& first,
                   const orbisca::number& last, int count, const std::string& precision, const std::string& model,
                   int terms, int threads) {
  // The model is checked first, then the threads, and the precision last, so a call with several
  // bad arguments reports them in this order.
  const orbisca::model how = model_of(model, terms);
  if (threads < 0) throw py::value_error("threads: at least 1 (or None for every core)");
  // The precision is known only at run time, the working real only at compile time.
  // with_working_real joins the two by calling the lambda with the chosen type, which arrives in
  // the type_identity argument. Each instance returns a py::object, so the result types may
  // differ.
  return orbisca::cli::with_working_real(precision_of(precision), [&]<class R>(std::type_identity<R>) {
    const orbisca::angles<R> at = angles_of<R>(list, first, last, count, how);
    // Called on the spot: the guard inside releases the GIL for the computation and takes it back
    // when the lambda returns, before py::cast touches Python. A refusal thrown by the run also
    // passes through the guard, so the GIL is held again when it is translated.
    auto run = [&] {
      py::gil_scoped_release free;
      return run_of<R>(body, at, how, unsigned(threads));
    }();
    // Moves the run into the new Python object, which avoids copying the lists of coefficients and
    // amplitudes.
    return py::cast(std::move(run));
  });
}

// The near field at points: E and H as complex arrays of shape (N, 3), their
// leading parts and (E_lo, H_lo) their trailing parts, and the orders summed
// at each point.  The x87 80-bit format is refused: the near field is
// computed in the two double-words.
template <class Body>
py::dict field(const Body& body, const std::vector<orbisca::number>& x, const std::vector<orbisca::number>& y,
               const std::vector<orbisca::number>& z, const std::string& precision, int threads) {
  if (threads < 0) throw py::value_error("threads: at least 1 (or None for every core)");
  const auto p = precision_of(precision);
  // Refused by name here, so the caller is told which precisions are possible; the branch for long
  // double below is then not reached at run time.
  if (p == orbisca::cli::precision::extended) throw py::value_error("field: the near field is computed in dd or quad");
  std::vector<orbisca::point> points;
  // The points keep the decimal texts they were given, and the computation reads them to the
  // precision of R.
  for (std::size_t i = 0; i < x.size(); ++i) points.push_back({x[i], y[i], z[i]});
  return orbisca::cli::with_working_real(p, [&]<class R>(std::type_identity<R>) {
    // The lambda is compiled for every working real, long double included. This branch keeps
    // near_field<long double>, and the accesses to hi and lo, from being compiled for it.
    if constexpr (std::is_same_v<R, long double>) {
      return py::dict();
    } else {
      // The GIL is released just for this block. The arrays below are Python objects and must be
      // made after it ends.
      const auto f = [&] {
        py::gil_scoped_release free;
        // The braces pass a default model: the near field offers no choice of model to Python.
        return orbisca::near_field<R>(body, points, {}, unsigned(threads));
      }();
      const py::ssize_t n = py::ssize_t(points.size());
      // Four arrays of one row per point and three columns, one per component, all with the same
      // indexing as the library's f.E[i][c].
      py::array_t<std::complex<double>> E({n, py::ssize_t(3)}), H({n, py::ssize_t(3)}), E_lo({n, py::ssize_t(3)}),
          H_lo({n, py::ssize_t(3)});
      py::array_t<int> terms(n);
      auto e = E.mutable_unchecked<2>(), h = H.mutable_unchecked<2>(), el = E_lo.mutable_unchecked<2>(),
           hl = H_lo.mutable_unchecked<2>();
      for (py::ssize_t i = 0; i < n; ++i) {
        for (py::ssize_t c = 0; c < 3; ++c) {
          const auto& ec = f.E[std::size_t(i)][std::size_t(c)];
          const auto& hc = f.H[std::size_t(i)][std::size_t(c)];
          // Leading halves go to E and H, trailing halves to E_lo and H_lo, always for the same i
          // and c, so the sum of two elements is the component in full.
          e(i, c) = {double(ec.re.hi), double(ec.im.hi)};
          el(i, c) = {double(ec.re.lo), double(ec.im.lo)};
          h(i, c) = {double(hc.re.hi), double(hc.im.hi)};
          hl(i, c) = {double(hc.re.lo), double(hc.im.lo)};
        }
        // The number of orders may differ from point to point, so it is returned per point and not
        // once for the call.
        terms.mutable_at(i) = f.terms[std::size_t(i)];
      }
      py::dict out;
      out["E"] = E;
      out["H"] = H;
      out["E_lo"] = E_lo;
      out["H_lo"] = H_lo;
      out["terms"] = terms;
      out["size_parameter"] = f.size_parameter;
      return out;
    }
  });
}

// The sphere of one point of a sweep.
orbisca::sphere sphere_at(orbisca::sphere s, const std::string& quantity, const orbisca::number& value) {
  // Works on its own copy of the sphere, so the base stays the same for the next point. The last
  // branch takes any other name as focal; check_sweep_arguments has already refused names that are
  // not one of the three.
  if (quantity == "wavelength") s.wavelength = value;
  else if (quantity == "radius") s.radius = value;
  else s.focal = value;
  return s;
}

// One point of a sweep, its leading and trailing parts.
struct point_row {
  // The members are filled by position, so x, lmax and start have to keep this order. The defaults
  // let a vector of rows be made before any of them is computed.
  double x = 0;
  int lmax = 0, start = 0;
  std::vector<std::pair<double, double>> values;  // the named values, then |S1|², |S2|² per angle
  std::vector<double> errors;                     // their estimated error bounds
};

// The results of `count` points, point(k) computing point k on a thread of
// its own, several at a time, with the GIL released: a sweep's rows and a
// batch's runs.  Ctrl-C reaches Python as a pending signal: the points
// under way finish, then KeyboardInterrupt is raised.
template <class Point>
std::vector<Point> computed_in_parallel(std::size_t count, unsigned jobs,
                                        const std::function<Point(std::size_t)>& point) {
  // All the slots exist before the threads start, so the vector is never resized while they write
  // to it, and the results stand in the order of the points whatever the order in which they
  // finish.
  std::vector<Point> points(count);
  // Atomic because the computing threads read it while the watcher sets it.
  std::atomic<bool> stop{false};
  // Kept apart from stop to tell the code after the run that a Python error is pending and has to
  // be raised.
  bool interrupted = false;
  {
    // The enclosing braces matter: the GIL must be back before the throw below, which reads
    // Python's error state.
    py::gil_scoped_release free;
    // Each call writes the slot of its own index and no other, so the threads need no lock among
    // themselves.
    const auto task = [&](std::size_t k) { points[k] = point(k); };
    const auto watch = [&](std::size_t) {
      // Python's signal check needs the GIL, which is taken for this one call and given up again,
      // so the computing threads are not held back.
      py::gil_scoped_acquire hold;
      // A nonzero result means that a handler raised, for Ctrl-C a KeyboardInterrupt, and that the
      // exception is now pending in Python.
      if (PyErr_CheckSignals() != 0) {
        stop = true;
        interrupted = true;
      }
    };
    orbisca::compute_points(count, jobs, task, &stop, watch);
  }
  // The exception object picks up the pending Python error. The points computed so far are
  // dropped, as some slots may still be empty.
  if (interrupted) throw py::error_already_set();
  return points;
}

// The scattering of a batch: one sphere per value of the quantity the batch
// varies (`label`, the name its entries go by in messages).  Every sphere is
// checked before any is computed, a refusal naming its entry; then each is
// the run scatter() makes of it, several at a time as a sweep's points, so
// that run k is bit for bit the single run of bodies[k] whatever the jobs.
// Returns the results, one per sphere, in order.
template <class Body>
py::list scatter_batch(const std::vector<Body>& bodies, const std::string& label,
                       const std::vector<orbisca::number>& list, const orbisca::number& first,
                       const orbisca::number& last, int count, const std::string& precision, const std::string& model,
                       int terms, int jobs) {
  const orbisca::model how = model_of(model, terms);
  // 0 is allowed and stands for every core; a negative number must be caught before the cast to
  // unsigned turns it into a huge one.
  if (jobs < 0) throw py::value_error("jobs: at least 1 (or None for every core)");
  return orbisca::cli::with_working_real(precision_of(precision), [&]<class R>(std::type_identity<R>) {
    // The dialogue's model refuses every absorbing sphere alike, before it
    // looks at the sphere: no entry is to blame.
    if constexpr (std::is_same_v<Body, orbisca::absorbing_sphere>)
      if (how.of == orbisca::model::kind::dialogue && !bodies.empty()) orbisca::check_input<R>(bodies.front(), how);
    // A pass over all the entries before any computation, so a mistake in the last sphere is
    // reported at once and not after the others have run.
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      try {
        orbisca::check_input<R>(bodies[k], how);
      } catch (const orbisca::invalid_input& refusal) {
        // With the label "n", a refusal of the fourth sphere reads n[3]: followed by the reason;
        // the index counts from 0 as in Python. Only invalid_input is given this prefix, other
        // exceptions pass through unchanged.
        throw py::value_error(label + "[" + std::to_string(k) + "]: " + refusal.what());
      }
    }
    // Formed once and shared by reference: the runs only read it, and it outlives them.
    const orbisca::angles<R> at = angles_of<R>(list, first, last, count, how);
    using run = decltype(run_of<R>(bodies.front(), at, how));
    // Each run keeps to the single thread that is run_of's default, since the cores are already
    // shared out among the spheres.
    auto runs = computed_in_parallel<run>(bodies.size(), unsigned(jobs),
                                          [&](std::size_t k) { return run_of<R>(bodies[k], at, how); });
    // Made after the computation, with the GIL held again. An empty batch gives an empty list.
    py::list out;
    for (run& r : runs) out.append(py::cast(std::move(r)));
    return out;
  });
}

// A sweep's columns: the swept values (binary64), x, lmax, start, each
// named value with *_lo and *_err, and S1sq, S2sq (points x angles).
py::dict sweep_columns(const std::vector<orbisca::number>& values, const std::vector<point_row>& rows,
                       const std::vector<std::string>& names, std::size_t angles) {
  // Turns the rows, one per point, into arrays, one per quantity. The number of names must equal
  // the count of values that stand before the squares in each row, because both the columns and
  // the offset of the squares rest on it.
  const std::size_t n = values.size();
  py::dict out;
  py::array_t<double> swept(n), x(n);
  py::array_t<int> lmax(n), start(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The swept numbers are shown as binary64; the runs themselves read them from their decimal
    // texts.
    swept.mutable_at(k) = values[k].binary64();
    x.mutable_at(k) = rows[k].x;
    lmax.mutable_at(k) = rows[k].lmax;
    start.mutable_at(k) = rows[k].start;
  }
  out["values"] = swept;
  out["x"] = x;
  out["lmax"] = lmax;
  out["start"] = start;
  for (std::size_t c = 0; c < names.size(); ++c) {
    // First pass the leading parts under the plain name, second pass the trailing parts under the
    // name with _lo.
    for (const bool trailing : {false, true}) {
      py::array_t<double> column(n);
      for (std::size_t k = 0; k < n; ++k) column.mutable_at(k) = trailing ? rows[k].values[c].second : rows[k].values[c].first;
      out[py::str(names[c] + (trailing ? "_lo" : ""))] = column;
    }
    py::array_t<double> errors(n);
    // The errors follow the same index c as the values, with one number each instead of a pair.
    for (std::size_t k = 0; k < n; ++k) errors.mutable_at(k) = rows[k].errors[c];
    out[py::str(names[c] + "_err")] = errors;
  }
  // The squares start right after the named values and alternate by angle: S1 at angle 0, S2 at
  // angle 0, S1 at angle 1 and so on. With 5 names, S2 at angle 2 is at 5 + 2*2 + 1 = 10.
  const std::size_t first_square = names.size();
  for (std::size_t s = 0; s < 2; ++s) {
    const std::string name = s == 0 ? "S1sq" : "S2sq";
    for (const bool trailing : {false, true}) {
      // Two dimensions, points by angles. With no angles the arrays still exist, with zero
      // columns, so the dictionary has the same keys in every sweep.
      py::array_t<double> column({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(angles)});
      auto c = column.mutable_unchecked<2>();
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < angles; ++j) {
          const auto& v = rows[k].values[first_square + 2 * j + s];
          c(k, j) = trailing ? v.second : v.first;
        }
      out[py::str(name + (trailing ? "_lo" : ""))] = column;
    }
    py::array_t<double> errors({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(angles)});
    auto c = errors.mutable_unchecked<2>();
    // The bounds of the squares lie at the same offsets as the squares themselves.
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t j = 0; j < angles; ++j) c(k, j) = rows[k].errors[first_square + 2 * j + s];
    out[py::str(name + "_err")] = errors;
  }
  return out;
}

// The names in the order in which sweep_with fills a row; the last one belongs to the member qabs.
const std::vector<std::string> real_sweep_names = {"qext", "qsca", "qback", "g", "energy_check"};
// As orbisca-cli's absorbing sweep orders them; energy_check is Qext - Qsca,
// the sphere's Qabs, under both names.
const std::vector<std::string> absorbing_sweep_names = {"qext", "qsca", "qback", "g",    "energy_check", "qabs",
                                                        "qpr",  "cext", "csca",  "cabs", "cback"};

// Sweeps a real sphere in one working real: every point is checked, the rows are computed in
// parallel, and the columns are formed from them.
template <class R>
py::dict sweep_with(const orbisca::sphere& base, const std::string& quantity, const std::vector<orbisca::number>& values,
                    const std::vector<orbisca::number>& at, unsigned jobs, const orbisca::model& how) {
  // The same sphere_at builds the sphere here and in the computation below, so what was checked is
  // what is run.
  for (const orbisca::number& v : values) orbisca::check_input<R>(sphere_at(base, quantity, v), how);
  const auto rows = computed_in_parallel<point_row>(values.size(), jobs, [&](std::size_t k) {
    // Uses the form of the run that returns squares of the amplitudes instead of the whole
    // results, which is all that a sweep keeps. With no angles asked for, the squares are empty.
    const auto [r, e] = orbisca::scatter_point_with_errors<R>(sphere_at(base, quantity, values[k]), at, how);
    const orbisca::efficiencies<R>& q = r.efficiency;
    const orbisca::efficiencies<double>& eq = e.efficiency;
    // Five pairs and five bounds, in the order of real_sweep_names; a value added here needs its
    // name there, or the squares would be read from the wrong offset.
    point_row row{r.size_parameter, r.lmax, r.lstart,
                  {parts(q.qext), parts(q.qsca), parts(q.qback), parts(q.g), parts(q.qabs)},
                  {eq.qext, eq.qsca, eq.qback, eq.g, eq.qabs}};
    // S1 before S2 at each angle, the order that sweep_columns undoes.
    for (std::size_t j = 0; j < at.size(); ++j) {
      row.values.push_back(parts(r.S1sq[j]));
      row.values.push_back(parts(r.S2sq[j]));
      row.errors.push_back(e.S1sq[j]);
      row.errors.push_back(e.S2sq[j]);
    }
    return row;
  });
  return sweep_columns(values, rows, real_sweep_names, at.size());
}

void check_sweep_arguments(const std::string& quantity, int jobs) {
  // Later code treats whatever is neither wavelength nor radius as focal, so this test has to come
  // before any sphere is made.
  if (quantity != "wavelength" && quantity != "radius" && quantity != "focal")
    throw py::value_error("sweep: wavelength, radius or focal expected, read " + orbisca::quoted_excerpt(quantity));
  if (jobs < 0) throw py::value_error("jobs: at least 1 (or None for every core)");
}

py::dict sweep(const orbisca::sphere& base, const std::string& quantity, const std::vector<orbisca::number>& values,
               const std::vector<orbisca::number>& at, const std::string& precision, int jobs, const std::string& model,
               int terms) {
  const orbisca::model how = model_of(model, terms);
  check_sweep_arguments(quantity, jobs);
  // The members radius and focal describe a graded lens. A sphere with shells is computed from
  // those, so the wavelength is the one quantity that can be swept for it.
  if (quantity != "wavelength" && !base.shells.empty())
    throw py::value_error("sweep " + quantity + ": a sphere of layers has no " + quantity + " to sweep");
  return orbisca::cli::with_working_real(precision_of(precision), [&]<class R>(std::type_identity<R>) {
    return sweep_with<R>(base, quantity, values, at, unsigned(jobs), how);
  });
}

// One point of an absorbing sphere: a single run at the angles `at` (the
// angle 0 when there are none, as orbisca-cli computes it), so that a point
// is the run scatter() makes, bit for bit.
template <class R>
point_row absorbing_row(const orbisca::absorbing_sphere& body, const std::vector<orbisca::number>& at,
                        const orbisca::model& how) {
  orbisca::angles<R> angles;
  // The computation needs at least one angle. Angle 0 is put in for an empty list, but the loop
  // over at.size() below adds no squares for it.
  angles.list = at.empty() ? std::vector<orbisca::number>{orbisca::number(0.0)} : at;
  const auto [r, e] = orbisca::scatter_with_errors<R>(body, angles, how);
  const orbisca::absorbing_efficiencies<R>& q = r.efficiency;
  const orbisca::absorbing_efficiencies<double>& eq = e.efficiency;
  // The first five stand in the places they have in a real sphere's row. The fifth, named
  // energy_check, is the same member qabs that the table adds again as the sixth, so these two
  // columns are equal.
  point_row row{r.size_parameter, r.lmax, r.lstart,
                {parts(q.qext), parts(q.qsca), parts(q.qback), parts(q.g), parts(q.qabs)},
                {eq.qext, eq.qsca, eq.qback, eq.g, eq.qabs}};
  // Continues the row with the table's six values in the table's order, which makes eleven before
  // the squares begin.
  for (const absorbing_quantity<R>& c : absorbing_quantities<R>) {
    row.values.push_back(parts(q.*c.value));
    row.errors.push_back(eq.*c.error);
  }
  for (std::size_t j = 0; j < at.size(); ++j)
    for (const auto& [s, error] : {std::pair{&r.S1[j], &e.S1[j]}, std::pair{&r.S2[j], &e.S2[j]}}) {
      // The absorbing run returns amplitudes, so the squares and their bounds are formed here from
      // each amplitude and the bounds of its parts. The loop visits S1 and then S2 at every angle,
      // as sweep_columns expects.
      const auto [square, square_error] = orbisca::cli::squared_with_error(*s, *error);
      row.values.push_back(parts(square));
      row.errors.push_back(square_error);
    }
  return row;
}

// The n and kappa of some shells at one point (none: the base sphere's).
using point_indices = std::vector<std::optional<std::pair<orbisca::number, orbisca::number>>>;

// The absorbing sphere of one point of a sweep: the swept wavelength or
// outer radius in place, and the indices given for it.
orbisca::absorbing_sphere absorbing_sphere_at(orbisca::absorbing_sphere s, const std::string& quantity,
                                              const orbisca::number& value, const point_indices& indices) {
  // For the radius the first shell is changed, which is also the outermost: absorbing_sweep
  // refuses a radius sweep unless there is exactly one.
  if (quantity == "wavelength") s.wavelength = value;
  else s.shells.front().outer_radius = value;
  // Stops at the shorter of the two lists. A shell without an entry, or with an empty one, keeps
  // the base sphere's index; otherwise n and kappa are replaced together, so one point does not
  // mix values of two wavelengths.
  for (std::size_t l = 0; l < indices.size() && l < s.shells.size(); ++l)
    if (indices[l]) std::tie(s.shells[l].n, s.shells[l].kappa) = *indices[l];
  return s;
}

// A sweep of an absorbing sphere (or one in a medium): the wavelength, with
// each point's indices where they depend on it (indices[k] for point k, or
// none), or the outer radius of a homogeneous sphere.
py::dict absorbing_sweep(const orbisca::absorbing_sphere& base, const std::string& quantity,
                         const std::vector<orbisca::number>& values, const std::vector<point_indices>& indices,
                         const std::vector<orbisca::number>& at, const std::string& precision, int jobs,
                         const std::string& model, int terms) {
  const orbisca::model how = model_of(model, terms);
  check_sweep_arguments(quantity, jobs);
  // The shared check admits focal because a lens has one, so it is refused separately for this
  // kind of sphere.
  if (quantity == "focal") throw py::value_error("sweep focal: an absorbing sphere has no focal to sweep");
  // With several shells, one new radius would not say what becomes of the inner ones.
  if (quantity == "radius" && base.shells.size() != 1)
    throw py::value_error("sweep radius: a sphere of " + std::to_string(base.shells.size()) +
                          " layers has no single radius to sweep (the homogeneous sphere's only)");
  // An empty list means that the indices do not change along the sweep. Otherwise there must be
  // one set per point, since the sets are looked up by the point's number.
  if (!indices.empty() && indices.size() != values.size())
    throw py::value_error("sweep: " + std::to_string(indices.size()) + " sets of indices for " +
                          std::to_string(values.size()) + " points");
  // A named object, so that both arms of the choice below are references of one type and no set of
  // indices is copied. It has to live as long as the lambda that refers to it.
  const point_indices none;
  const auto point = [&](std::size_t k) {
    return absorbing_sphere_at(base, quantity, values[k], indices.empty() ? none : indices[k]);
  };
  return orbisca::cli::with_working_real(precision_of(precision), [&]<class R>(std::type_identity<R>) {
    // The library's check runs over all the points before the first is computed, on spheres made
    // by the same lambda that the rows use.
    for (std::size_t k = 0; k < values.size(); ++k) orbisca::check_input<R>(point(k), how);
    const auto row = [&](std::size_t k) { return absorbing_row<R>(point(k), at, how); };
    // Each row calls point(k) again and gets a sphere of its own, so the threads share only data
    // they read.
    const auto rows = computed_in_parallel<point_row>(values.size(), unsigned(jobs), row);
    return sweep_columns(values, rows, absorbing_sweep_names, at.size());
  });
}

// A value of the working real from its parts (hi + lo exactly).
template <class R>
R from_parts(double hi, double lo) {
  // The inverse of parts(). For long double the two halves are widened first and added in that
  // format, where a pair made by parts() fits without rounding; an addition in binary64 would lose
  // lo again.
  if constexpr (std::is_same_v<R, long double>) return static_cast<long double>(hi) + static_cast<long double>(lo);
  else return R(hi, lo);
}

// The texts of values given as parts with their error bounds, as
// orbisca-cli prints them: the vouched digits, or every digit and the error.
py::list digits_of_parts(const std::string& precision, const std::vector<double>& hi, const std::vector<double>& lo,
                         const std::vector<double>& errors, bool all) {
  // The three lists are walked with one index, so unequal lengths are refused before any element
  // is read.
  if (hi.size() != lo.size() || hi.size() != errors.size())
    throw py::value_error("digits: as many trailing parts and errors as values expected");
  return orbisca::cli::with_working_real(precision_of(precision), [&]<class R>(std::type_identity<R>) {
    py::list out;
    // Rebuilds the value before it is printed, because the number of vouched digits depends on the
    // whole value and its bound.
    for (std::size_t k = 0; k < hi.size(); ++k) out.append(vouched_of(from_parts<R>(hi[k], lo[k]), errors[k], all));
    return out;
  });
}

// A number of the input as pickle keeps it: its binary64 value and its
// decimal text ("" for a binary64 value), read back as it was given.
py::tuple number_state(const orbisca::number& v) { return py::make_tuple(v.binary64(), v.text()); }

// The text decides. When there is one, the number is read from it again and the stored binary64
// value is not used, so each working real can still read all the decimals after a round trip. An
// empty text marks a number that was given in binary64.
orbisca::number number_of_state(const py::handle& state) {
  const auto [value, text] = state.cast<std::pair<double, std::string>>();
  return text.empty() ? orbisca::number(value) : orbisca::number::decimal(text);
}

py::tuple sphere_state(const orbisca::sphere& s) {
  // Both descriptions are stored in every state, the lens's numbers and the shells. For a lens the
  // list is empty, and an empty list is also what makes the restored sphere a lens.
  py::list shells;
  for (const orbisca::shell& sh : s.shells) shells.append(py::make_tuple(number_state(sh.outer_radius), number_state(sh.index)));
  return py::make_tuple(number_state(s.wavelength), number_state(s.radius), number_state(s.focal), s.mp, shells);
}

orbisca::sphere sphere_of_state(const py::tuple& state) {
  // Five items, in the order sphere_state writes them: wavelength, radius, focal, mp, shells. The
  // test comes first so that the accesses below stay within the tuple.
  if (state.size() != 5) throw py::value_error("orbisca: the pickled sphere is damaged");
  orbisca::sphere s;
  s.wavelength = number_of_state(state[0]);
  s.radius = number_of_state(state[1]);
  s.focal = number_of_state(state[2]);
  s.mp = state[3].cast<int>();
  for (const py::handle shell : state[4].cast<py::list>()) {
    const auto parts = shell.cast<py::tuple>();
    // The pair is outer radius, then index. The shells are appended in the stored order, from the
    // centre outward.
    s.shells.push_back({number_of_state(parts[0]), number_of_state(parts[1])});
  }
  return s;
}

// An absorbing sphere's index functions (orbisca.layers keeps them in
// _dispersion) pickle by reference: one that pickle cannot name -- a lambda,
// a function defined inside another -- is refused here with the shell it
// belongs to, rather than by pickle's message about the function alone.
void check_index_functions_pickle(const py::dict& attributes) {
  // The attribute is put on the sphere by the package and is missing when no shell has an index
  // function; there is then nothing to test.
  if (!attributes.contains("_dispersion")) return;
  const py::object dumps = py::module_::import("pickle").attr("dumps");
  // Counts from 1 and counts the shells without a function too, so that the number in the message
  // is the shell's place from the centre.
  int shell = 0;
  for (const py::handle function : attributes["_dispersion"]) {
    ++shell;
    if (function.is_none()) continue;
    try {
      // A trial run whose output is thrown away: its one purpose is to learn whether the function
      // can be pickled. The real pickling follows later with the whole state.
      dumps(function);
    } catch (py::error_already_set& e) {
      // A callable object may have no __name__, so its repr is the fallback.
      const std::string name = py::str(py::getattr(function, "__name__", py::repr(function)));
      const std::string message = "AbsorbingSphere: the index function of shell " + std::to_string(shell) + " (" +
                                  orbisca::quoted_excerpt(name) +
                                  ") cannot be pickled, and a sphere pickles with its index functions: a function "
                                  "defined at the top level of a module pickles, a lambda or a local function does not";
      // The original error stays attached as the cause, so the traceback shows what pickle itself
      // said.
      py::raise_from(e, py::module_::import("pickle").attr("PicklingError").ptr(), message.c_str());
      // raise_from has set the new error in Python; this exception carries it through the C++
      // frames.
      throw py::error_already_set();
    }
  }
}

// Takes the Python object and not just the C++ sphere, because the index functions live in the
// object's __dict__, which the C++ side does not see.
py::tuple absorbing_sphere_state(const py::object& self) {
  const auto& s = self.cast<const orbisca::absorbing_sphere&>();
  const py::dict attributes = self.attr("__dict__");
  // Runs before the state is built, so a function that cannot be pickled is reported together with
  // its shell.
  check_index_functions_pickle(attributes);
  py::list shells;
  for (const orbisca::absorbing_shell& sh : s.shells)
    shells.append(py::make_tuple(number_state(sh.outer_radius), number_state(sh.n), number_state(sh.kappa)));
  // The shells come first here, unlike in sphere_state, and the attributes last;
  // absorbing_sphere_of_state reads the four items by these places.
  return py::make_tuple(shells, number_state(s.wavelength), number_state(s.medium), attributes);
}

// Returns the sphere with its dictionary: pybind11 makes the object from the first and sets its
// __dict__ from the second, which brings the index functions back.
std::pair<orbisca::absorbing_sphere, py::dict> absorbing_sphere_of_state(const py::tuple& state) {
  if (state.size() != 4) throw py::value_error("orbisca: the pickled absorbing sphere is damaged");
  orbisca::absorbing_sphere s;
  for (const py::handle shell : state[0].cast<py::list>()) {
    const auto parts = shell.cast<py::tuple>();
    // Outer radius, n and kappa, each restored with its decimal text if it had one.
    s.shells.push_back({number_of_state(parts[0]), number_of_state(parts[1]), number_of_state(parts[2])});
  }
  s.wavelength = number_of_state(state[1]);
  s.medium = number_of_state(state[2]);
  return {std::move(s), state[3].cast<py::dict>()};
}

}  // namespace

// Registers the types before the functions that use them, and each result class before its
// absorbing subclass. The functions whose names begin with an underscore take complete argument
// lists without defaults; the package's public functions call them.
PYBIND11_MODULE(_core, m) {
  m.doc() = "orbisca's library for the package orbisca: scattering by a graded lens or a layered sphere in more "
            "than double precision (see help(orbisca)).";
  m.attr("__version__") = ORBISCA_VERSION;

  // Handles output_error alone. Any other exception leaves this function again through the
  // rethrow, and pybind11 offers it to its remaining translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const orbisca::output_error& e) {
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });

  py::class_<orbisca::number>(m, "Number",
                              "A number of the input: a decimal text, which each working real reads to its own "
                              "precision, or a binary64 value, exactly.")
      .def(py::init<double>(), "value"_a, "The binary64 value, exactly.")
      .def_static("decimal", &orbisca::number::decimal, "text"_a,
                  "The decimal number of `text` ([+-]digits[.digits][e[+-]digits]); ValueError for any other text.")
      .def_property_readonly("text", &orbisca::number::text, "The decimal text, or \"\" for a binary64 value.")
      .def("__float__", &orbisca::number::binary64)
      .def("__repr__", [](const orbisca::number& v) { return orbisca::cli::shown_input(v); });
  // Lets a Python float stand where a Number is expected, also inside lists, with its binary64
  // value taken exactly.
  py::implicitly_convertible<double, orbisca::number>();

  py::class_<orbisca::sphere>(m, "Sphere",
                              "A sphere of real indices in vacuum (orbisca.lens, orbisca.layers, orbisca.sphere): a "
                              "graded lens or homogeneous shells, and the wavelength.  Its numbers keep the decimals "
                              "they were given; the attributes show their binary64 values.  It pickles.")
      .def_property_readonly("wavelength", [](const orbisca::sphere& s) { return s.wavelength.binary64(); },
                             "The wavelength, microns.")
      .def_property_readonly("radius",
                             [](const orbisca::sphere& s) {
                               // An empty list of shells marks a graded lens, whose radius is a
                               // member of its own; for layers the last shell is the outermost and
                               // gives the radius. The other attributes of this class make the
                               // same test.
                               return (s.shells.empty() ? s.radius : s.shells.back().outer_radius).binary64();
                             },
                             "The outer radius, microns.")
      .def_property_readonly("focal", [](const orbisca::sphere& s) -> py::object {
        // None instead of the unused member, so that a sphere of layers does not seem to have a
        // focal position.
        return s.shells.empty() ? py::object(py::float_(s.focal.binary64())) : py::object(py::none());
      }, "A lens's focal position over its radius; None for layers.")
      .def_property_readonly("mp", [](const orbisca::sphere& s) -> py::object {
        return s.shells.empty() ? py::object(py::int_(s.mp)) : py::object(py::none());
      }, "A lens's shells are 2**mp; None for layers.")
      .def_property_readonly("layers",
                             [](const orbisca::sphere& s) -> py::object {
                               // For a lens the answer is None and not an empty list, which tells
                               // the two kinds of sphere apart.
                               if (s.shells.empty()) return py::none();
                               py::list out;
                               for (const orbisca::shell& sh : s.shells)
                                 out.append(py::make_tuple(sh.outer_radius.binary64(), sh.index.binary64()));
                               return out;
                             },
                             "(outer radius in microns, index) of each shell from the centre outward; None for a "
                             "lens.")
      .def(py::pickle(&sphere_state, &sphere_of_state))
      .def("__repr__", [](const orbisca::sphere& s) {
        using orbisca::cli::shown_input;
        // A lens is shown as the call that makes it, with the decimals as they were typed. Layers
        // are only summarised, since their list may be long.
        if (s.shells.empty())
          return "orbisca.lens(radius=" + shown_input(s.radius) + ", focal=" + shown_input(s.focal) +
                 ", mp=" + std::to_string(s.mp) + ", wavelength=" + shown_input(s.wavelength) + ")";
        return "<orbisca sphere of " + std::to_string(s.shells.size()) + " layers, radius " +
               shown_input(s.shells.back().outer_radius) + ", wavelength " + shown_input(s.wavelength) + ">";
      });

  // Binds the library's factory directly; its arguments are Numbers, so they keep their decimals
  // on the way in.
  m.def("_lens", &orbisca::sphere::graded_lens, "radius"_a, "focal"_a, "mp"_a, "wavelength"_a);
  m.def(
      "_layers",
      [](const std::vector<orbisca::number>& radii, const std::vector<orbisca::number>& indices,
         const orbisca::number& wavelength) {
        // Both lists are indexed by the radii's count below, so they have to be equally long.
        if (radii.size() != indices.size())
          throw py::value_error("layers: " + std::to_string(radii.size()) + " radii and " + std::to_string(indices.size()) +
                                " indices: one index per radius expected");
        std::vector<orbisca::shell> shells;
        for (std::size_t k = 0; k < radii.size(); ++k) shells.push_back({radii[k], indices[k]});
        // layered() refuses an empty list itself, because a sphere without shells would be taken
        // for a lens.
        return orbisca::sphere::layered(std::move(shells), wavelength);
      },
      "radii"_a, "indices"_a, "wavelength"_a);
  // Attributes of its own: the package keeps a shell's index function of
  // the wavelength on the sphere (orbisca.layers), for its sweeps.
  py::class_<orbisca::absorbing_sphere>(
      m, "AbsorbingSphere",
      "A sphere of homogeneous shells of index n + i*kappa (kappa >= 0, the time factor exp(-i*omega*t): kappa > 0 "
      "absorbs) in a medium of real index, and the wavelength in vacuum (orbisca.layers and orbisca.sphere make "
      "it).  Its numbers keep the decimals they were given; the attributes show their binary64 values.  It "
      "pickles, with its index functions: a function that pickle cannot name (a lambda, a function defined in "
      "another) raises pickle.PicklingError.",
      py::dynamic_attr())
      .def_property_readonly("wavelength", [](const orbisca::absorbing_sphere& s) { return s.wavelength.binary64(); },
                             "The wavelength in vacuum, microns.")
      .def_property_readonly("medium", [](const orbisca::absorbing_sphere& s) { return s.medium.binary64(); },
                             "The medium's real index.")
      .def_property_readonly("radius",
                             [](const orbisca::absorbing_sphere& s) { return s.shells.back().outer_radius.binary64(); },
                             "The outer radius, microns.")
      .def_property_readonly("layers",
                             [](const orbisca::absorbing_sphere& s) {
                               py::list out;
                               for (const orbisca::absorbing_shell& sh : s.shells)
                                 out.append(py::make_tuple(sh.outer_radius.binary64(), sh.n.binary64(),
                                                           sh.kappa.binary64()));
                               return out;
                             },
                             "(outer radius in microns, n, kappa) of each shell, from the centre outward (an index "
                             "function's value at the sphere's wavelength).")
      .def(py::pickle(&absorbing_sphere_state, &absorbing_sphere_of_state))
      .def("__repr__", [](const orbisca::absorbing_sphere& s) {
        using orbisca::cli::shown_input;
        return "<orbisca absorbing sphere of " + std::to_string(s.shells.size()) + " layers, radius " +
               shown_input(s.shells.back().outer_radius) + ", wavelength " + shown_input(s.wavelength) +
               ", medium " + shown_input(s.medium) + ">";
      });
  m.def(
      "_absorbing_layers",
      [](const std::vector<orbisca::number>& radii, const std::vector<orbisca::number>& n,
         const std::vector<orbisca::number>& kappa, const orbisca::number& wavelength, const orbisca::number& medium) {
        // Three lists this time, compared in two steps, so passing both tests means that all three
        // have one length.
        if (radii.size() != n.size() || n.size() != kappa.size())
          throw py::value_error("layers: " + std::to_string(radii.size()) + " radii and " + std::to_string(n.size()) +
                                " indices: one index per radius expected");
        std::vector<orbisca::absorbing_shell> shells;
        for (std::size_t k = 0; k < radii.size(); ++k) shells.push_back({radii[k], n[k], kappa[k]});
        return orbisca::absorbing_sphere::layered(std::move(shells), wavelength, medium);
      },
      "radii"_a, "n"_a, "kappa"_a, "wavelength"_a, "medium"_a);
  // The first of two functions under one name. pybind11 tries them in the order of registration,
  // and the type of the sphere decides which one accepts the call.
  m.def("_scatter", &scatter<orbisca::sphere>, "sphere"_a, "list"_a, "first"_a, "last"_a, "count"_a, "precision"_a,
        "model"_a, "terms"_a, "threads"_a);
  m.def("_scatter", &scatter<orbisca::absorbing_sphere>, "sphere"_a, "list"_a, "first"_a, "last"_a, "count"_a,
        "precision"_a, "model"_a, "terms"_a, "threads"_a);
  // Here the list of spheres decides. An empty list fits the first overload, which returns an
  // empty list of results.
  m.def("_scatter_batch", &scatter_batch<orbisca::sphere>, "spheres"_a, "label"_a, "list"_a, "first"_a, "last"_a,
        "count"_a, "precision"_a, "model"_a, "terms"_a, "jobs"_a);
  m.def("_scatter_batch", &scatter_batch<orbisca::absorbing_sphere>, "spheres"_a, "label"_a, "list"_a, "first"_a,
        "last"_a, "count"_a, "precision"_a, "model"_a, "terms"_a, "jobs"_a);
  m.def("_sweep", &sweep, "sphere"_a, "quantity"_a, "values"_a, "at"_a, "precision"_a, "jobs"_a, "model"_a, "terms"_a);
  // Has a name of its own instead of an overload of _sweep, since it takes the indices of each
  // point as a further argument.
  m.def("_absorbing_sweep", &absorbing_sweep, "sphere"_a, "quantity"_a, "values"_a, "indices"_a, "at"_a, "precision"_a,
        "jobs"_a, "model"_a, "terms"_a);
  m.def("_field", &field<orbisca::sphere>, "sphere"_a, "x"_a, "y"_a, "z"_a, "precision"_a, "threads"_a);
  m.def("_field", &field<orbisca::absorbing_sphere>, "sphere"_a, "x"_a, "y"_a, "z"_a, "precision"_a, "threads"_a);
  m.def("_digits", &digits_of_parts, "precision"_a, "hi"_a, "lo"_a, "errors"_a, "all"_a);
  m.def("available_cores", &orbisca::available_cores,
        "The number of cores this process may run on: the points a sweep with jobs=None computes at a time.");
  // The plain result must be registered before the absorbing one that names it as its base, here
  // and for the other working reals below.
  bind_result<dd>(m, "DDResult");
  bind_absorbing_result<dd>(m, "DDAbsorbingResult");
#if ORBISCA_HAVE_X87
  // quad and long double exist only where the x87 formats do, so their classes are bound under the
  // same condition as their parts() above.
  bind_result<quad>(m, "QuadResult");
  bind_result<long double>(m, "ExtendedResult");
  bind_absorbing_result<quad>(m, "QuadAbsorbingResult");
  bind_absorbing_result<long double>(m, "ExtendedAbsorbingResult");
#endif
  // Tells Python which names this build accepts; without x87 that is dd alone.
  m.attr("precisions") = ORBISCA_HAVE_X87 ? py::make_tuple("quad", "extended", "dd") : py::make_tuple("dd");
}
