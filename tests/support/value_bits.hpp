// Every value of a result with its bits, for tests that two computations
// give the same bits: the lists are equal, or the first difference names
// the value.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "orbisca/error_estimate.hpp"
#include "orbisca/scattering.hpp"

namespace testing_support {

// The bytes of a value as hex (the 10 bytes of the x87 80-bit format).
template <class T>
std::string hex_bits(const T& v) {
  constexpr std::size_t size = std::is_same_v<T, long double> ? 10 : sizeof(T);
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  std::string text;
  for (std::size_t k = 0; k < size; ++k) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[k]);
    text += digits;
  }
  return text;
}

// Every value, named, with its bits: two results are the same bits when
// these lists are equal, and the first difference names the value.
class value_list {
 public:
  template <class T>
  void add(const std::string& name, const T& v) {
    values_.push_back(name + " " + hex_bits(v));
  }
  template <class T>
  void add(const std::string& name, const orbisca::complex_number<T>& z) {
    add(name + ".re", z.re);
    add(name + ".im", z.im);
  }
  template <class T>
  void add(const std::string& name, const std::vector<T>& v) {
    add(name + ".size", v.size());
    for (std::size_t k = 0; k < v.size(); ++k) add(name + "[" + std::to_string(k) + "]", v[k]);
  }
  template <class T>
  void add(const std::string& name, const orbisca::efficiencies<T>& q) {
    add(name + ".qext", q.qext);
    add(name + ".qsca", q.qsca);
    add(name + ".qback", q.qback);
    add(name + ".g", q.g);
    add(name + ".qabs", q.qabs);
  }

  // "" if both lists are the same, else the first value that differs.
  friend std::string first_difference(const value_list& p, const value_list& q) {
    for (std::size_t k = 0; k < std::min(p.values_.size(), q.values_.size()); ++k)
      if (p.values_[k] != q.values_[k]) return p.values_[k] + " against " + q.values_[k];
    return p.values_.size() == q.values_.size() ? "" : "a list cut short";
  }

 private:
  std::vector<std::string> values_;
};

template <class R>
value_list values_of(const orbisca::scattering<R>& r) {
  value_list v;
  v.add("size_parameter", r.size_parameter);
  v.add("pi", r.pi);
  v.add("shells", r.shells);
  v.add("lmax", r.lmax);
  v.add("lstart", r.lstart);
  v.add("a", r.a);
  v.add("b", r.b);
  v.add("angle", r.angle);
  v.add("S1", r.S1);
  v.add("S2", r.S2);
  v.add("intensity1", r.intensity1);
  v.add("intensity2", r.intensity2);
  v.add("mean", r.mean);
  v.add("efficiency", r.efficiency);
  return v;
}

// The error bounds of a run.
inline value_list values_of(const orbisca::scattering_errors& e) {
  value_list v;
  v.add("a_err", e.a);
  v.add("b_err", e.b);
  v.add("intensity1_err", e.intensity1);
  v.add("intensity2_err", e.intensity2);
  v.add("mean_err", e.mean);
  v.add("S1_err", e.S1);
  v.add("S2_err", e.S2);
  v.add("efficiency_err", e.efficiency);
  return v;
}

}  // namespace testing_support
