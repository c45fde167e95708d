// Sum, dot product and matrix products of quad arrays.
#include <cstdio>
#include <string>

#include "fixed_fields.hpp"
#include "internal.hpp"
#include "quadruple_precision.hpp"

namespace quadruple_precision {

namespace {

// Sums accumulate in index order through longadd, and each matrix product fills its result entry
// by entry with quad_dot_product on row and column views, copying no operand. Incompatible
// operands are reported, and the matrix products then leave the result untouched. The caller
// provides result storage of the right extents, which is not checked here.
void report_incompatible_dimensions() { detail::report(" ** Incompatible dimensions for quad-prec. MATMUL"); }

// The two lines for operands of different sizes, the second one in the layout
// (a, i10, a, i10).
void report_different_sizes(std::size_t size_a, std::size_t size_b) {
  detail::report(" ** Error invoking DOT_PRODUCT - different argument sizes **");
  // A size of 3 prints as nine blanks and the digit; one of more than ten digits prints as ten
  // asterisks.
  const std::string line = " Size of 1st argument = " + detail::write_i_field(static_cast<long long>(size_a), 10, 1) +
                           "   Size of 2nd argument = " + detail::write_i_field(static_cast<long long>(size_b), 10, 1);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

// An empty view gives zero.
quad quad_sum(strided_vector<const quad> a) {
  quad s(0.0, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) s = longadd(s, a[i]);
  return s;
}

quad quad_dot_product(strided_vector<const quad> a, strided_vector<const quad> b) {
  quad ab(0.0, 0.0);
  const std::size_t n = a.size();
  if (b.size() != n) {
    report_different_sizes(n, b.size());
    // This zero equals a genuine zero product; only the printed lines tell them apart.
    return ab;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const quad p = longmul(a[i], b[i]);
    ab = longadd(ab, p);
  }
  return ab;
}

void q_matmul22(strided_matrix<const quad> a, strided_matrix<const quad> b, strided_matrix<quad> result) {
  // With equal inner extents, the size check in quad_dot_product cannot fail below. A 2x3 by 3x4
  // product needs a 2x4 result.
  if (a.cols() != b.rows()) {
    report_incompatible_dimensions();
    return;
  }
  for (std::size_t i = 0; i < a.rows(); ++i) {
    // Entries are stored while later ones still read a and b, so result must not overlap either.
    for (std::size_t j = 0; j < b.cols(); ++j) result(i, j) = quad_dot_product(a.row(i), b.col(j));
  }
}

void q_matmul21(strided_matrix<const quad> a, strided_vector<const quad> b, strided_vector<quad> result) {
  if (a.cols() != b.size()) {
    report_incompatible_dimensions();
    return;
  }
  for (std::size_t i = 0; i < a.rows(); ++i) result[i] = quad_dot_product(a.row(i), b);
}

// Here a acts as a row vector, and result needs b.cols() elements.
void q_matmul12(strided_vector<const quad> a, strided_matrix<const quad> b, strided_vector<quad> result) {
  if (a.size() != b.rows()) {
    report_incompatible_dimensions();
    return;
  }
  for (std::size_t j = 0; j < b.cols(); ++j) result[j] = quad_dot_product(a, b.col(j));
}

}  // namespace quadruple_precision
