// Exact rational arithmetic on the numbers of the input, for the one
// decision that rounding must not make: on which side of a boundary a point
// lies.  A point typed on a boundary (0, 0, a) has |r - a| below the
// rounding of r, and the two sides' fields differ in their normal component
// by the ratio of the indices squared.
//
// A number is N·10^e exactly: a decimal text as typed, or a binary64 value
// M·2^E (M·5^-E·10^E for E < 0).  N is a non-negative integer in base 10^9.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "orbisca/number.hpp"

namespace orbisca::exact {

struct natural {
  std::vector<std::uint32_t> limbs;  // base 10^9, least significant first, no leading zero limbs

  void trim() {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
};

constexpr std::uint32_t base = 1000000000u;

inline natural times_small(const natural& x, std::uint32_t m) {
  natural out;
  std::uint64_t carry = 0;
  for (std::uint32_t limb : x.limbs) {
    const std::uint64_t v = std::uint64_t(limb) * m + carry;
    out.limbs.push_back(std::uint32_t(v % base));
    carry = v / base;
  }
  while (carry > 0) {
    out.limbs.push_back(std::uint32_t(carry % base));
    carry /= base;
  }
  out.trim();
  return out;
}

inline natural plus_small(natural x, std::uint32_t a) {
  std::uint64_t carry = a;
  for (std::size_t k = 0; carry > 0; ++k) {
    if (k == x.limbs.size()) x.limbs.push_back(0);
    const std::uint64_t v = x.limbs[k] + carry;
    x.limbs[k] = std::uint32_t(v % base);
    carry = v / base;
  }
  return x;
}

inline natural product(const natural& x, const natural& y) {
  natural out;
  if (x.limbs.empty() || y.limbs.empty()) return out;
  std::vector<std::uint64_t> acc(x.limbs.size() + y.limbs.size() + 1, 0);
  for (std::size_t i = 0; i < x.limbs.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < y.limbs.size(); ++j) {
      const std::uint64_t v = acc[i + j] + std::uint64_t(x.limbs[i]) * y.limbs[j] + carry;
      acc[i + j] = v % base;
      carry = v / base;
    }
    for (std::size_t k = i + y.limbs.size(); carry > 0; ++k) {
      const std::uint64_t v = acc[k] + carry;
      acc[k] = v % base;
      carry = v / base;
    }
  }
  for (std::uint64_t v : acc) out.limbs.push_back(std::uint32_t(v));
  out.trim();
  return out;
}

inline natural sum(const natural& x, const natural& y) {
  natural out;
  std::uint64_t carry = 0;
  for (std::size_t k = 0; k < std::max(x.limbs.size(), y.limbs.size()) || carry > 0; ++k) {
    const std::uint64_t v = (k < x.limbs.size() ? x.limbs[k] : 0) + std::uint64_t(k < y.limbs.size() ? y.limbs[k] : 0) + carry;
    out.limbs.push_back(std::uint32_t(v % base));
    carry = v / base;
  }
  out.trim();
  return out;
}

// -1, 0, 1 as x <, =, > y.
inline int compare(const natural& x, const natural& y) {
  if (x.limbs.size() != y.limbs.size()) return x.limbs.size() < y.limbs.size() ? -1 : 1;
  for (std::size_t k = x.limbs.size(); k-- > 0;)
    if (x.limbs[k] != y.limbs[k]) return x.limbs[k] < y.limbs[k] ? -1 : 1;
  return 0;
}

inline natural times_power_of_ten(natural x, long k) {
  assert(k >= 0);
  for (; k >= 9; k -= 9)
    if (!x.limbs.empty()) x.limbs.insert(x.limbs.begin(), 0);
  std::uint32_t p = 1;
  for (; k > 0; --k) p *= 10;
  return times_small(x, p);
}

// |v| = N·10^e (the sign does not matter to a square).
struct magnitude {
  natural N;
  long e = 0;
};

inline magnitude magnitude_of(const number& v) {
  magnitude out;
  const std::string& text = v.text();
  if (!text.empty()) {
    // [+-]digits[.digits][e[+-]digits] (number::decimal has checked the form)
    std::size_t k = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    long after_point = 0;
    bool point = false;
    for (; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
      if (text[k] == '.') {
        point = true;
        continue;
      }
      out.N = plus_small(times_small(out.N, 10), std::uint32_t(text[k] - '0'));
      if (point) ++after_point;
    }
    const long exponent = k < text.size() ? std::stol(text.substr(k + 1)) : 0;
    out.e = exponent - after_point;
    return out;
  }
  // v = M·2^E with M an integer of at most 53 bits: M·2^E·10^0 for E >= 0,
  // M·5^-E·10^E otherwise.
  int E = 0;
  const double m = std::frexp(std::fabs(v.binary64()), &E);
  const auto M = static_cast<std::uint64_t>(std::ldexp(m, 53));
  E -= 53;
  out.N.limbs = {std::uint32_t(M % base), std::uint32_t((M / base) % base), std::uint32_t(M / base / base)};
  out.N.trim();
  if (M == 0) return out;
  for (; E >= 16; E -= 16) out.N = times_small(out.N, 1u << 16);
  for (; E > 0; --E) out.N = times_small(out.N, 2);
  for (; E <= -13; E += 13, out.e -= 13) out.N = times_small(out.N, 1220703125u);  // 5^13
  for (; E < 0; ++E, --out.e) out.N = times_small(out.N, 5);
  return out;
}

}  // namespace orbisca::exact

namespace orbisca::exact {

// x² + y² + z² against (p/q)²·a², exactly: -1, 0, 1 as the point lies inside,
// on or outside the sphere of radius (p/q)·a.
inline int side_of(const number& x, const number& y, const number& z, std::uint32_t p, std::uint32_t q,
                   const number& a) {
  const magnitude mx = magnitude_of(x), my = magnitude_of(y), mz = magnitude_of(z), ma = magnitude_of(a);
  // Every term as N²·10^(2e), brought to the least exponent.
  const long least = 2 * std::min({mx.e, my.e, mz.e, ma.e});
  const auto squared = [&](const magnitude& v) { return times_power_of_ten(product(v.N, v.N), 2 * v.e - least); };
  const natural left = times_small(times_small(sum(sum(squared(mx), squared(my)), squared(mz)), q), q);
  const natural right = times_small(times_small(squared(ma), p), p);
  return compare(left, right);
}

}  // namespace orbisca::exact
