// The sum of a `quad` vector, the dot product of two, and the products of
// matrices and vectors of `quad`, in quad arithmetic and index order.
//
// Operands are strided views (strided.hpp), so a row or a column of a matrix
// is passed without copying.  A product stores into a result view that the
// caller provides with the shape of the product (na1 x nb2, na1 or nb2) and
// that does not overlap the operands.  Operands whose inner extents differ
// are reported on standard output and give (0, 0) or store nothing.
#pragma once

#include "core_arithmetic.hpp"
#include "strided.hpp"

namespace quadruple_precision {

// The sum of the elements, accumulated by longadd from (0, 0) in index order
// (the partial sum first); (0, 0) for an empty vector.
quad quad_sum(strided_vector<const quad> a);

// sum a[i] * b[i]: each product by longmul (the element of a first) added to
// the partial sum by longadd, in index order from (0, 0).  For vectors of
// different sizes it writes the two lines
//   "  ** Error invoking DOT_PRODUCT - different argument sizes **"
//   " Size of 1st argument = " size of a in 10 columns "   Size of 2nd argument = " size of b in 10 columns
// (a size of more than 10 digits as 10 asterisks) and returns (0, 0).
quad quad_dot_product(strided_vector<const quad> a, strided_vector<const quad> b);

// result(i, j) = quad_dot_product(row i of a, column j of b), rows outermost.
// For a.cols() != b.rows() it writes "  ** Incompatible dimensions for
// quad-prec. MATMUL" and stores nothing.  result must be a.rows() x b.cols().
void q_matmul22(strided_matrix<const quad> a, strided_matrix<const quad> b, strided_matrix<quad> result);

// result[i] = quad_dot_product(row i of a, b).  For a.cols() != b.size() the
// same report, nothing stored.  result must have a.rows() elements.
void q_matmul21(strided_matrix<const quad> a, strided_vector<const quad> b, strided_vector<quad> result);

// result[j] = quad_dot_product(a, column j of b).  For a.size() != b.rows()
// the same report, nothing stored.  result must have b.cols() elements.
void q_matmul12(strided_vector<const quad> a, strided_matrix<const quad> b, strided_vector<quad> result);

// The same under generic names; the matrix product follows from the ranks of
// the operands.
inline quad sum(strided_vector<const quad> a) { return quad_sum(a); }
inline quad dot_product(strided_vector<const quad> a, strided_vector<const quad> b) { return quad_dot_product(a, b); }
inline void matmul(strided_matrix<const quad> a, strided_matrix<const quad> b, strided_matrix<quad> result) {
  q_matmul22(a, b, result);
}
inline void matmul(strided_matrix<const quad> a, strided_vector<const quad> b, strided_vector<quad> result) {
  q_matmul21(a, b, result);
}
inline void matmul(strided_vector<const quad> a, strided_matrix<const quad> b, strided_vector<quad> result) {
  q_matmul12(a, b, result);
}

}  // namespace quadruple_precision
