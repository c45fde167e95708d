// Sum, dot product and matrix products over strided views.
#include <array>
#include <string>
#include <vector>

#include "quad_test_support.hpp"

namespace {

using namespace quadruple_precision;
using namespace quad_test;

// Compared with the whole of the captured output, so a product with unequal inner extents must
// print this line exactly once and nothing else.
const std::string incompatible_line = "  ** Incompatible dimensions for quad-prec. MATMUL\n";

// With a trailing part of zero, small whole numbers and halves are exact, so the products below
// can be checked bit for bit.
quad q(double v) { return quad(v, 0.0); }

// The elements of a view, copied into contiguous storage.
std::vector<quad> copy(strided_vector<const quad> v) {
  // Reading through the view applies its stride, negative ones included. The result has stride 1
  // and serves as the plain reference for the strided calls.
  std::vector<quad> c;
  for (std::size_t i = 0; i < v.size(); ++i) c.push_back(v[i]);
  return c;
}

// A rows x cols matrix of random double-double values, row-major.
std::vector<quad> random_block(random_quads& rnd, std::size_t count) {
  // Just the number of elements is fixed here; the caller lays a shape over them. Each call
  // advances the generator, so swapping two calls changes the data of both.
  std::vector<quad> m;
  for (std::size_t k = 0; k < count; ++k) m.push_back(rnd.uniform(-1.0, 1.0));
  return m;
}

TEST(QuadSum, AccumulatesInQuadArithmetic) {
  // An empty sum is positive zero in both parts; the bit comparison would tell it from -0.
  EXPECT_TRUE(has_bits(quad_sum(std::vector<quad>{}), 0, 0));
  // Near 1.0 the spacing of binary64 is 2^-52, so a plain double would lose the 2^-60. The pair
  // keeps it in the trailing part until 1.0 cancels, and it then becomes the leading part.
  const quad terms[] = {q(1.0), q(0x1p-60), q(-1.0)};
  EXPECT_TRUE(same_bits(quad_sum(terms), q(0x1p-60)));
  // In index order: with a negative stride the last element comes first.
  const quad mixed[] = {q(1e16), q(1.0), q(-1e16), q(0x1p-80)};
  // The 1.0 is smaller than the spacing of 2 at 1e16 and must survive in the trailing part. After
  // 1e16 cancels, 2^-80 fits beside it.
  EXPECT_TRUE(same_bits(quad_sum(mixed), quad(1.0, 0x1p-80)));
  const std::vector<quad> reversed = {mixed[3], mixed[2], mixed[1], mixed[0]};
  // The view starts at index 3 and steps down to 0. Rounding depends on the order of the terms, so
  // the reference is the sum of a reversed copy, not the forward result.
  EXPECT_TRUE(same_bits(quad_sum(strided_vector<const quad>(&mixed[3], 4, -1)), quad_sum(reversed)));
}

TEST(QuadDotProduct, ExactCases) {
  // Two empty operands have equal sizes: the result is zero and no size message appears. The value
  // is checked inside the capture so that one call proves both.
  EXPECT_EQ(captured_stdout([] { EXPECT_TRUE(has_bits(quad_dot_product(std::vector<quad>{}, std::vector<quad>{}), 0, 0)); }),
            "");
  const quad a[] = {q(1.0), q(2.0), q(3.0)}, b[] = {q(4.0), q(5.0), q(6.0)};
  // 1*4 + 2*5 + 3*6 = 32, with nothing to round.
  EXPECT_TRUE(same_bits(quad_dot_product(a, b), q(32.0)));
  // The cancellation that binary64 accumulation would lose.
  const quad c[] = {q(1e16), q(1.0), q(-1e16)}, ones[] = {q(1.0), q(1.0), q(1.0)};
  EXPECT_TRUE(same_bits(quad_dot_product(c, ones), q(1.0)));
}

TEST(QuadDotProduct, AccurateForRandomVectors) {
  // A fixed seed gives the same vectors on every run, so a failure can be repeated.
  random_quads rnd(71);
  for (int k = 0; k < 200; ++k) {
    const std::vector<quad> a = random_block(rnd, 100), b = random_block(rnd, 100);
    f128 exact = 0, magnitude = 0;
    // The terms have mixed signs and may nearly cancel, so the error is measured against the sum
    // of their absolute values; measured against the result it could look large without any real
    // loss.
    for (std::size_t i = 0; i < a.size(); ++i) {
      exact += value(a[i]) * value(b[i]);
      magnitude += fabsq(value(a[i]) * value(b[i]));
    }
    ASSERT_LE(to_double(fabsq(value(quad_dot_product(a, b)) - exact) / magnitude), 1e-31);
  }
}

TEST(QuadDotProduct, DifferentSizesAreReported) {
  struct size_case {
    std::size_t na, nb;
    const char* size_line;
  };
  // Each size is right-aligned in a field of ten after one space, so 3 has ten spaces before it
  // and 1234567890 has one.
  const size_case cases[] = {
      {3, 4, " Size of 1st argument =          3   Size of 2nd argument =          4\n"},
      {0, 1, " Size of 1st argument =          0   Size of 2nd argument =          1\n"},
      {1234567890, 7, " Size of 1st argument = 1234567890   Size of 2nd argument =          7\n"},
      // More than ten digits fill the field with asterisks.
      {5, 12345678901, " Size of 1st argument =          5   Size of 2nd argument = **********\n"},
  };
  const quad storage[5] = {q(1.0), q(2.0), q(3.0), q(4.0), q(5.0)};
  for (const auto& c : cases) {
    // The sizes alone are looked at: the views need not be backed in full.
    const strided_vector<const quad> a(storage, c.na), b(storage, c.nb);
    // A start value of (9, 9) shows that the zero found afterwards came from the call.
    quad r(9.0, 9.0);
    const std::string out = captured_stdout([&] { r = quad_dot_product(a, b); });
    // The general line comes first, then the sizes. The call still returns, with zero as its
    // result.
    EXPECT_EQ(out, "  ** Error invoking DOT_PRODUCT - different argument sizes **\n" + std::string(c.size_line));
    EXPECT_TRUE(has_bits(r, 0, 0));
  }
}

TEST(StridedOperands, RowsAndColumnsGiveTheValuesOfContiguousCopies) {
  random_quads rnd(73);
  const std::vector<quad> a_block = random_block(rnd, 4 * 5), b_block = random_block(rnd, 5 * 3);
  const strided_matrix<const quad> a(a_block.data(), 4, 5), b(b_block.data(), 5, 3);
  // Rows of a have stride 1 and columns of b stride 3. Equal bits show that a stride decides which
  // elements are read and nothing about the arithmetic.
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_TRUE(same_bits(quad_dot_product(a.row(i), b.col(j)), quad_dot_product(copy(a.row(i)), copy(b.col(j)))));
    }
  }
  // A column-major view, a transposed one and a reversed one.
  const strided_matrix<const quad> column_major(a_block.data(), 5, 4, 1, 5);
  // Here a step down is 1 element and a step right is 5, so column 2 covers elements 10 to 14 of
  // the block, the same as row 2 of a.
  EXPECT_TRUE(same_bits(quad_sum(column_major.col(2)), quad_sum(a.row(2))));
  EXPECT_TRUE(same_bits(quad_dot_product(a.transposed().col(1), b.col(0)), quad_dot_product(copy(a.row(1)), copy(b.col(0)))));
  // Visits elements 14, 11, 8, 5 and 2, which is the last column of b from the bottom up.
  const strided_vector<const quad> backwards(&b_block[14], 5, -3);
  EXPECT_TRUE(same_bits(quad_dot_product(a.row(3), backwards), quad_dot_product(copy(a.row(3)), copy(backwards))));
}

TEST(MatrixProducts, MatrixTimesMatrix) {
  const quad a[2][3] = {{q(1), q(2), q(3)}, {q(4), q(5), q(6)}};
  const quad b[3][2] = {{q(7), q(8)}, {q(9), q(10)}, {q(11), q(12)}};
  quad c[2][2];
  // The built-in arrays supply their own extents. For example c[1][0] = 4*7 + 5*9 + 6*11 = 139.
  q_matmul22(a, b, c);
  EXPECT_TRUE(same_bits(c[0][0], q(58)));
  EXPECT_TRUE(same_bits(c[0][1], q(64)));
  EXPECT_TRUE(same_bits(c[1][0], q(139)));
  EXPECT_TRUE(same_bits(c[1][1], q(154)));

  // Strided operands and a strided result: every element is the dot product
  // of contiguous copies of a row and a column.
  random_quads rnd(79);
  const std::vector<quad> x_block = random_block(rnd, 6 * 6), y_block = random_block(rnd, 6 * 6);
  // Element (i, j) lies at 12i + 2j, at most 30 of the 36 stored. Column 3 is at offset 6, already
  // in the block's next row of six.
  const strided_matrix<const quad> x(x_block.data(), 3, 4, 12, 2);      // every other row and column
  // Element (i, j) lies at 35 - 6i - j, so the lowest one read is 16.
  const strided_matrix<const quad> y(y_block.data() + 35, 4, 2, -6, -1);  // from the last element backwards
  std::vector<quad> z_block(3 * 2 * 2);
  // Element (i, j) lies at i + 6j: offsets 0 to 2 and 6 to 8 of the 12 stored.
  const strided_matrix<quad> z(z_block.data(), 3, 2, 1, 6);  // column-major, gaps between columns
  q_matmul22(x, y, z);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_TRUE(same_bits(z(i, j), quad_dot_product(copy(x.row(i)), copy(y.col(j))))) << i << " " << j;
    }
  }
}

TEST(MatrixProducts, MatrixTimesVectorAndVectorTimesMatrix) {
  const quad m[2][3] = {{q(1), q(2), q(3)}, {q(4), q(5), q(6)}};
  const std::array<quad, 3> v3 = {q(1), q(0.5), q(-1)};
  // m v3 into the middle column of a 2 x 3 matrix.
  quad into[2][3] = {};
  // The result steps over 3 elements at a time. Row 0 gives 1 + 1 - 3 = -1 and row 1 gives 4 + 2.5
  // - 6 = 0.5; the zero in column 0 shows that a neighbour is not written.
  q_matmul21(m, v3, strided_matrix<quad>(into).col(1));
  EXPECT_TRUE(same_bits(into[0][1], q(-1.0)));
  EXPECT_TRUE(same_bits(into[1][1], q(0.5)));
  EXPECT_TRUE(same_bits(into[0][0], q(0.0)));
  // v2 m: element j is the dot product with column j.
  const std::array<quad, 2> v2 = {q(2), q(-1)};
  std::array<quad, 3> r{};
  // 2*1 - 4 = -2, 2*2 - 5 = -1 and 2*3 - 6 = 0, the last being positive zero.
  q_matmul12(v2, m, r);
  EXPECT_TRUE(same_bits(r[0], q(-2)));
  EXPECT_TRUE(same_bits(r[1], q(-1)));
  EXPECT_TRUE(same_bits(r[2], q(0)));
}

TEST(MatrixProducts, IncompatibleExtentsAreReportedAndStoreNothing) {
  const quad m23[2][3] = {{q(1), q(2), q(3)}, {q(4), q(5), q(6)}};
  const quad m22[2][2] = {{q(1), q(2)}, {q(3), q(4)}};
  const std::array<quad, 2> v2 = {q(1), q(2)};
  const std::array<quad, 3> v3 = {q(1), q(2), q(3)};
  const quad untouched(7.0, 7.0);
  quad r22[2][2] = {{untouched, untouched}, {untouched, untouched}};
  std::array<quad, 3> r3;
  r3.fill(untouched);

  // The inner extents are 3 and 2 in the first two calls, and 2 rows against a vector of 3 in the
  // last. The marker (7, 7) must survive in every result element.
  EXPECT_EQ(captured_stdout([&] { q_matmul22(m23, m22, r22); }), incompatible_line);
  EXPECT_EQ(captured_stdout([&] { q_matmul21(m23, v2, r3); }), incompatible_line);
  EXPECT_EQ(captured_stdout([&] { q_matmul12(v3, m23, r3); }), incompatible_line);
  for (const auto& row : r22) {
    for (const quad& e : row) EXPECT_TRUE(same_bits(e, untouched));
  }
  for (const quad& e : r3) EXPECT_TRUE(same_bits(e, untouched));
}

TEST(MatrixProducts, ZeroExtents) {
  const quad m23[2][3] = {{q(1), q(2), q(3)}, {q(4), q(5), q(6)}};
  const quad untouched(7.0, 7.0);
  std::array<quad, 4> r;
  r.fill(untouched);
  // No rows: nothing stored, nothing reported.
  const std::string out = captured_stdout([&] {
    // The inner extents agree in all four calls, so an empty result is not an error. The result
    // views point into r, where a stray store would show.
    q_matmul22(strided_matrix<const quad>(&m23[0][0], 0, 2), m23, strided_matrix<quad>(r.data(), 0, 3));
    q_matmul22(m23, strided_matrix<const quad>(&m23[0][0], 3, 0), strided_matrix<quad>(r.data(), 2, 0));
    q_matmul21(strided_matrix<const quad>(&m23[0][0], 0, 3), std::array<quad, 3>{}, strided_vector<quad>(r.data(), 0));
    q_matmul12(std::array<quad, 2>{}, strided_matrix<const quad>(&m23[0][0], 2, 0), strided_vector<quad>(r.data(), 0));
  });
  EXPECT_EQ(out, "");
  for (const quad& e : r) EXPECT_TRUE(same_bits(e, untouched));
  // No inner extent: every element is the empty dot product (0, 0).
  EXPECT_EQ(captured_stdout([&] {
              // A 2 x 0 matrix times a 0 x 2 one still has four result elements. They held (7, 7)
              // until now, so the zeros must have been stored by this call.
              q_matmul22(strided_matrix<const quad>(&m23[0][0], 2, 0), strided_matrix<const quad>(&m23[0][0], 0, 2),
                         strided_matrix<quad>(r.data(), 2, 2));
            }),
            "");
  for (const quad& e : r) EXPECT_TRUE(has_bits(e, 0, 0));
}

TEST(ArrayProducts, GenericNamesFollowTheRanks) {
  const std::vector<quad> v = {q(1), q(2)};
  const quad m[2][2] = {{q(1), q(2)}, {q(3), q(4)}};
  EXPECT_TRUE(same_bits(sum(v), q(3)));
  EXPECT_TRUE(same_bits(dot_product(v, v), q(5)));
  quad mm[2][2];
  // The same name serves matrix by matrix, matrix by vector and vector by matrix. The products m v
  // = (5, 11) and v m = (7, 10) differ, so a mixed-up operand order would be noticed.
  matmul(m, m, mm);
  EXPECT_TRUE(same_bits(mm[1][0], q(15)));
  std::array<quad, 2> mv, vm;
  matmul(m, v, mv);
  matmul(v, m, vm);
  EXPECT_TRUE(same_bits(mv[1], q(11)));
  EXPECT_TRUE(same_bits(vm[1], q(10)));
}

}  // namespace
