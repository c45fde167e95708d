// The double-double module quadruple_precision: the `quad` type (about 32
// significant digits as the unevaluated sum of two binary64 numbers), its
// arithmetic under the x87 64-bit evaluation model, mixed-mode arithmetic with
// the built-in numbers, the operator map, the elementary, trigonometric and
// inverse trigonometric functions, decimal text conversion, and sums, dot
// products and matrix products over strided views.
#pragma once

#include "quadruple_precision/quad_type.hpp"
#include "quadruple_precision/core_arithmetic.hpp"
#include "quadruple_precision/mixed_arithmetic.hpp"
#include "quadruple_precision/elementary.hpp"
#include "quadruple_precision/trigonometric.hpp"
#include "quadruple_precision/operators.hpp"
#include "quadruple_precision/inverse_trigonometric.hpp"
#include "quadruple_precision/decimal_text.hpp"
#include "quadruple_precision/strided.hpp"
#include "quadruple_precision/array_products.hpp"
