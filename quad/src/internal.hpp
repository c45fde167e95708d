// Helpers shared by the out-of-line procedures of the module.
#pragma once

#include <cmath>
#include <cstdio>

namespace quadruple_precision::detail {

// Writes one report line on standard output: a blank, then the message.
// Through stdio, so that the line keeps its place among the program's own
// output.
inline void report(const char* message) {
  std::fputc(' ', stdout);
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
}

// The nearest integer of v taken through binary32: v is rounded to binary32
// first, then to the nearest integer with halves away from zero (lroundf).
// Where v lies within binary32 rounding distance of a half-integer the result
// can differ by one from the nearest integer of v itself.
inline int nearest_through_binary32(double v) { return static_cast<int>(std::lroundf(static_cast<float>(v))); }

}  // namespace quadruple_precision::detail
