// Everything one run holds: the values of the input and those derived from
// them, the lens model, the angles with their sums, and the order x shell
// tables.  The shell and order storage is allocated once, at the sizes of
// the largest case, the angle storage at the number of angles of the run;
// every array is indexed from 1 like the mathematics (element 0 is unused).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "lens/limits.hpp"

namespace orbisca {

// The values of the input and those derived from them (a graded lens: a, f,
// mp; a sphere of given shells has mmax shells and no a, f).
template <class R>
struct run_values {
  double a = 0;          // radius in microns
  R a2{};                // a²
  double f = 0;          // focal position / radius
  R f2{}, f21{};         // f², f² + 1
  int mp = 0, mmax = 1, mmax1 = 2;
  R ammax{};             // mmax as a working real
  double wl = 0;         // wavelength in microns
  double agi = 0;        // first angle, degrees
  R agf{}, agdel{};      // last angle and angle step, degrees
  int nmax = angle_count;
  R pii{};               // π from its binary32 value
};

namespace detail {
// Storage for one table, uninitialised (every entry read is written first),
// aligned to 2 MiB and offered to the kernel as huge pages: a run touches its
// tables once, and a few large page faults cost less than thousands of small.
// A block released goes back to the thread that released it, for its next run.
void* allocate_table_storage(std::size_t bytes);
void release_table_storage(void* storage, std::size_t bytes);
}  // namespace detail

// A table over orders 1 ... 800 and shells 1 ... 512.  The shells of one order
// lie next to each other: each order of the product reads one row, and the
// recurrences over orders, independent from shell to shell, run along rows.
// A row holds the shells of the lens at hand (set_shells), so that the rows
// of a lens of few shells share pages: only the pages touched are mapped and
// cleared by the kernel, and a row of 512 places for a lens of 128 shells
// would touch four times the memory.
template <class R>
class order_shell_table {
  static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>);

 public:
  order_shell_table()
      : data_(static_cast<R*>(detail::allocate_table_storage(sizeof(R) * std::size_t{max_orders} * max_shells))) {}
  R& operator()(int l, int m) { return data_.get()[index(l, m)]; }
  const R& operator()(int l, int m) const { return data_.get()[index(l, m)]; }
  // The shells of a row, 1 ... 512; set before the table is filled.
  void set_shells(int shells) {
    assert(shells >= 1 && shells <= max_shells && "a row of 1 ... 512 shells");
    shells_ = shells;
  }

 private:
  std::size_t index(int l, int m) const {
    assert(l >= 1 && l <= max_orders && m >= 1 && m <= shells_ && "outside the order x shell table");
    return std::size_t(l - 1) * std::size_t(shells_) + std::size_t(m - 1);
  }
  struct release {
    void operator()(R* p) const { detail::release_table_storage(p, sizeof(R) * std::size_t{max_orders} * max_shells); }
  };
  std::unique_ptr<R, release> data_;
  int shells_ = max_shells;
};

// The rows of orders l-1 and l of a table that is carried upward one order at
// a time, as the sum over orders needs it: a recurrence upward and its use at
// order l only ever read these two, so the other orders need no storage.  Row
// l lives in slot l mod 2, and a debug build checks that an order read is one
// of the two held (an order written takes its slot).
template <class R>
class two_order_rows {
 public:
  // Entry m of order l, read.
  const R& operator()(int l, int m) const {
    assert(order_[l & 1] == l && "an order the upward table does not hold");
    return rows_[l & 1][m - 1];
  }
  // Entry m of order l, to be written: order l takes the slot of l - 2.
  R& written(int l, int m) {
#ifndef NDEBUG
    order_[l & 1] = l;
#endif
    return rows_[l & 1][m - 1];
  }

 private:
  std::array<std::array<R, max_shells>, 2> rows_{};
#ifndef NDEBUG
  std::array<int, 2> order_{-1, -1};
#endif
};

// The 2x2 interface matrix of one boundary (or of a group of boundaries after
// the pairwise product): row 0 is (d, m), row 1 is (q, p).
template <class R>
struct interface_matrix {
  R d, m, q, p;
};

template <class R>
using shell_array = std::array<R, max_shells + 2>;  // indices 1 ... 513
template <class R>
using angle_array = std::vector<R>;                // indices 1 ... nmax

// The stepped lens: outer radius and index of every shell (an(mmax+1) = 1 is
// the medium) and the size parameters just outside (x) and just inside (y)
// every boundary.
template <class R>
struct lens_shells {
  shell_array<R> r{}, an{}, x{}, y{};
};

// a_l = ar + i·ai and b_l = br + i·bi.
template <class R>
struct mie_coefficients {
  R ar, ai, br, bi;
};

inline constexpr double dialogue_quarter_turn_window = 0x1p-13;

template <class R>
struct lens_state : lens_shells<R> {
  explicit lens_state(int nmax)
      : cth(nmax + 1), pix1(nmax + 1), pix2(nmax + 1), srp(nmax + 1), srm(nmax + 1), sip(nmax + 1), sim(nmax + 1),
        pt1(nmax + 1), pt2(nmax + 1), pt3(nmax + 1) {}

  // Highest order summed, and the order the downward recurrence starts from.
  int lmax = 0, lstart = 0;
  // Where ψ₁/χ₁ come from sine and cosine: arguments z > 1 with |tan z| or
  // 1/|tan z| below this (lens/riccati_bessel_tables.hpp).  The dialogue's
  // window keeps its ratios from order 0 wherever they lose less than a
  // factor of about 2^13 to the 0/0 form (1/(z·d) at the distance d): 28 of
  // the double-double's digits and 15 of the 80-bit format's are left, far
  // more than the 8 the dialogue prints, and the programs' tables change only
  // for arguments that close to a multiple of π/2.
  double quarter_turn_window = dialogue_quarter_turn_window;

  // Riccati–Bessel tables: ψ'/ψ downward over all orders; χ'/χ and the shell
  // ratios upward, two orders at a time, up to order `upward_order`.
  order_shell_table<R> ex, ey;
  two_order_rows<R> fx, fy, gg;
  // χ_{n-1}/χ_n at x(m) and y(m) as the upward recurrence forms them, kept
  // for the ratios across the shells where `keeps_irregular_ratios` (the
  // physical model); the dialogue's forms them again from fx, fy.
  two_order_rows<R> fxq, fyq;
  bool keeps_irregular_ratios = false;
  int upward_order = 0;
  shell_array<R> nx{}, ny{};  // n/x(m), n/y(m) at n = upward_order, if kept (keeps_orders_over_shells)
  shell_array<R> fx0{}, fy0{};
  std::array<R, max_orders + 1> gx{};

  // Interface matrices of the a and b families, rebuilt for every order.
  std::array<interface_matrix<R>, max_shells + 1> ta{}, tb{};

  // The coefficients of every order summed, 1 ... lmax.
  std::array<mie_coefficients<R>, max_orders + 1> ab{};

  // Angles, angular functions π_{l-1}, π_l and the four amplitude sums.
  angle_array<R> cth, pix1, pix2, srp, srm, sip, sim;
  // Intensities |S1|², |S2|², their mean.
  angle_array<R> pt1, pt2, pt3;
};

// A lens_state in storage of its own, like the tables': it is about a
// megabyte, all of it touched, and a few huge pages cost the kernel less than
// the small ones it would otherwise fault in (bench/README.md).
template <class R>
struct lens_state_release {
  void operator()(lens_state<R>* p) const {
    p->~lens_state<R>();
    detail::release_table_storage(p, sizeof(lens_state<R>));
  }
};
template <class R>
using lens_state_ptr = std::unique_ptr<lens_state<R>, lens_state_release<R>>;

template <class R>
lens_state_ptr<R> make_lens_state(int nmax) {
  void* storage = detail::allocate_table_storage(sizeof(lens_state<R>));
  try {
    return lens_state_ptr<R>(new (storage) lens_state<R>(nmax));
  } catch (...) {
    detail::release_table_storage(storage, sizeof(lens_state<R>));
    throw;
  }
}

}  // namespace orbisca
