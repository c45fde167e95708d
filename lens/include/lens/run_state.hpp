// Everything one run holds: the values derived from the dialogue, the lens
// model, the angle grid with its sums, and the order x shell tables.  All of it
// is allocated once, at the sizes of the largest case; every array is indexed
// from 1 like the mathematics (element 0 is unused).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "lens/limits.hpp"

namespace orbisca {

// Values typed at the prompts and derived from them.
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
void* allocate_table_storage(std::size_t bytes);
void release_table_storage(void* storage);
}  // namespace detail

// A table over orders 1 ... 800 and shells 1 ... 512.  The shells of one order
// lie next to each other: each order of the product reads one row, and the
// recurrences over orders, independent from shell to shell, run along rows.
template <class R>
class order_shell_table {
  static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>);

 public:
  order_shell_table()
      : data_(static_cast<R*>(detail::allocate_table_storage(sizeof(R) * std::size_t{max_orders} * max_shells))) {}
  R& operator()(int l, int m) { return data_.get()[index(l, m)]; }
  const R& operator()(int l, int m) const { return data_.get()[index(l, m)]; }

 private:
  static std::size_t index(int l, int m) { return std::size_t(l - 1) * max_shells + std::size_t(m - 1); }
  struct release {
    void operator()(R* p) const { detail::release_table_storage(p); }
  };
  std::unique_ptr<R, release> data_;
};

// The rows of orders l-1 and l of a table that is carried upward one order at
// a time, as the sum over orders needs it: a recurrence upward and its use at
// order l only ever read these two, so the other orders need no storage.  Row
// l lives in slot l mod 2; reading an order other than the two held gives the
// row of the same parity.
template <class R>
class two_order_rows {
 public:
  R& operator()(int l, int m) { return rows_[l & 1][m - 1]; }
  const R& operator()(int l, int m) const { return rows_[l & 1][m - 1]; }

 private:
  std::array<std::array<R, max_shells>, 2> rows_{};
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
using angle_array = std::array<R, angle_count + 1>;

// The stepped lens: outer radius and index of every shell (an(mmax+1) = 1 is
// the medium) and the size parameters just outside (x) and just inside (y)
// every boundary.
template <class R>
struct lens_shells {
  shell_array<R> r{}, an{}, x{}, y{};
};

template <class R>
struct lens_state : lens_shells<R> {
  // Highest order summed, and the order the downward recurrence starts from.
  int lmax = 0, lstart = 0;

  // Riccati–Bessel tables: ψ'/ψ downward over all orders; χ'/χ and the shell
  // ratios upward, two orders at a time, up to order `upward_order`.
  order_shell_table<R> ex, ey;
  two_order_rows<R> fx, fy, gg;
  int upward_order = 0;
  shell_array<R> nx{}, ny{};  // n/x(m), n/y(m) at n = upward_order, if kept (keeps_orders_over_shells)
  shell_array<R> fx0{}, fy0{};
  std::array<R, max_orders + 1> gx{};

  // Interface matrices of the a and b families, rebuilt for every order.
  std::array<interface_matrix<R>, max_shells + 1> ta{}, tb{};

  // Angles, angular functions π_{l-1}, π_l and the four amplitude sums.
  angle_array<R> cth{}, pix1{}, pix2{}, srp{}, srm{}, sip{}, sim{};
  // Intensities |S1|², |S2|², their mean.
  angle_array<R> pt1{}, pt2{}, pt3{};
};

// A lens_state in storage of its own, like the tables': it is about half a
// megabyte, all of it touched, and one huge page costs the kernel less than
// the 130 small ones it would otherwise fault in (about 10 µs each on these
// virtual machines).
template <class R>
struct lens_state_release {
  void operator()(lens_state<R>* p) const {
    p->~lens_state<R>();
    detail::release_table_storage(p);
  }
};
template <class R>
using lens_state_ptr = std::unique_ptr<lens_state<R>, lens_state_release<R>>;

template <class R>
lens_state_ptr<R> make_lens_state() {
  void* storage = detail::allocate_table_storage(sizeof(lens_state<R>));
  try {
    return lens_state_ptr<R>(new (storage) lens_state<R>());
  } catch (...) {
    detail::release_table_storage(storage);
    throw;
  }
}

}  // namespace orbisca
