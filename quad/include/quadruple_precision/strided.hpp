// Strided views of vectors and matrices: a row or a column of a matrix, or any
// regularly spaced section of an array, passed to the array operations of the
// module without copying.
//
// A view holds a pointer to its first element, its extents and a stride per
// dimension, counted in elements (a stride may be negative, and zero repeats
// one element).  It owns nothing: the viewed storage must outlive it.
// Elements are indexed from 0.
#pragma once

#include <cstddef>
#include <ranges>
#include <type_traits>

namespace quadruple_precision {

// `size` elements of T, `stride` elements apart.
template <class T>
class strided_vector {
 public:
  using element_type = T;

  constexpr strided_vector() noexcept = default;
  constexpr strided_vector(T* first, std::size_t size, std::ptrdiff_t stride = 1) noexcept
      : first_(first), size_(size), stride_(stride) {}

  // All of a contiguous range (a built-in array, std::array, std::vector,
  // std::span), stride 1.  A temporary range is accepted for a view of
  // constant elements only, to be used within the full expression.
  template <std::ranges::contiguous_range R>
    requires std::ranges::sized_range<R> &&
             std::is_convertible_v<std::remove_reference_t<std::ranges::range_reference_t<R>> (*)[], T (*)[]> &&
             (std::ranges::borrowed_range<R> || std::is_const_v<T>)
  constexpr strided_vector(R&& range) noexcept
      : first_(std::ranges::data(range)), size_(std::ranges::size(range)), stride_(1) {}

  // A view of modifiable elements seen as one of constant elements.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U (*)[], T (*)[]>)
  constexpr strided_vector(strided_vector<U> v) noexcept : first_(v.data()), size_(v.size()), stride_(v.stride()) {}

  constexpr T* data() const noexcept { return first_; }
  constexpr std::size_t size() const noexcept { return size_; }
  constexpr std::ptrdiff_t stride() const noexcept { return stride_; }
  constexpr bool empty() const noexcept { return size_ == 0; }

  // Element i, 0 <= i < size().
  constexpr T& operator[](std::size_t i) const noexcept { return first_[static_cast<std::ptrdiff_t>(i) * stride_]; }

 private:
  T* first_ = nullptr;
  std::size_t size_ = 0;
  std::ptrdiff_t stride_ = 1;
};

// `rows` x `cols` elements of T; element (i, j) is at first[i * row_stride +
// j * col_stride].  A row-major block has (row_stride, col_stride) = (cols, 1),
// a column-major one (1, rows); exchanging the strides and extents transposes.
template <class T>
class strided_matrix {
 public:
  using element_type = T;

  constexpr strided_matrix() noexcept = default;
  constexpr strided_matrix(T* first, std::size_t rows, std::size_t cols, std::ptrdiff_t row_stride,
                           std::ptrdiff_t col_stride) noexcept
      : first_(first), rows_(rows), cols_(cols), row_stride_(row_stride), col_stride_(col_stride) {}
  // A contiguous row-major block.
  constexpr strided_matrix(T* first, std::size_t rows, std::size_t cols) noexcept
      : strided_matrix(first, rows, cols, static_cast<std::ptrdiff_t>(cols), 1) {}
  // A built-in two-dimensional array.
  template <class U, std::size_t M, std::size_t N>
    requires std::is_convertible_v<U (*)[], T (*)[]>
  constexpr strided_matrix(U (&array)[M][N]) noexcept : strided_matrix(&array[0][0], M, N) {}

  // A view of modifiable elements seen as one of constant elements.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U (*)[], T (*)[]>)
  constexpr strided_matrix(strided_matrix<U> m) noexcept
      : strided_matrix(m.data(), m.rows(), m.cols(), m.row_stride(), m.col_stride()) {}

  constexpr T* data() const noexcept { return first_; }
  constexpr std::size_t rows() const noexcept { return rows_; }
  constexpr std::size_t cols() const noexcept { return cols_; }
  constexpr std::ptrdiff_t row_stride() const noexcept { return row_stride_; }
  constexpr std::ptrdiff_t col_stride() const noexcept { return col_stride_; }

  // Element (i, j), 0 <= i < rows(), 0 <= j < cols().
  constexpr T& operator()(std::size_t i, std::size_t j) const noexcept {
    return first_[static_cast<std::ptrdiff_t>(i) * row_stride_ + static_cast<std::ptrdiff_t>(j) * col_stride_];
  }
  // Row i and column j, as vectors.
  constexpr strided_vector<T> row(std::size_t i) const noexcept {
    return strided_vector<T>(first_ + static_cast<std::ptrdiff_t>(i) * row_stride_, cols_, col_stride_);
  }
  constexpr strided_vector<T> col(std::size_t j) const noexcept {
    return strided_vector<T>(first_ + static_cast<std::ptrdiff_t>(j) * col_stride_, rows_, row_stride_);
  }
  // The transpose, over the same elements.
  constexpr strided_matrix transposed() const noexcept {
    return strided_matrix(first_, cols_, rows_, col_stride_, row_stride_);
  }

 private:
  T* first_ = nullptr;
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::ptrdiff_t row_stride_ = 0;
  std::ptrdiff_t col_stride_ = 1;
};

}  // namespace quadruple_precision
