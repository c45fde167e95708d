// Sine, cosine and tangent of a `quad`, and the remainder on which their
// argument reduction rests.
//
// longcst reduces the argument by pi and then by pi/40, sums the Taylor series
// of sine and cosine of the small remainder d (|d| <= pi/80) in quad arithmetic
// and recombines with the table of sin(k pi/40).  Valid for |a| < 2^18 pi.
#pragma once

#include <array>

#include "mixed_arithmetic.hpp"

namespace quadruple_precision {

// pi/40, used as stored: hi + lo is 4.1e-33 above pi/40, lo exceeds half an
// ulp of hi.
inline constexpr quad piby40 = detail::quad_from_bits(0x3FB41B2F769CF0E1, 0xBC68F0BD852B0E61);

// sine_table[k] = sin(k pi/40), k = 0 ... 20, each within 6.1e-32; some pairs
// are not normalised and are used exactly as stored.
inline constexpr std::array<quad, 21> sine_table = {
    detail::quad_from_bits(0x0000000000000000, 0x0000000000000000),
    detail::quad_from_bits(0x3FB415E532398E49, 0x3C3B036BA52766E3),
    detail::quad_from_bits(0x3FC4060B67A85376, 0xBC7FF119D778119D),
    detail::quad_from_bits(0x3FCDE189A594FBCB, 0x3C77BBF36C8DAD22),
    detail::quad_from_bits(0x3FD3C6EF372FE951, 0xBC97D418C67F3F46),
    detail::quad_from_bits(0x3FD87DE2A6AEA963, 0xBC672CEDD3D5A612),
    detail::quad_from_bits(0x3FDD0E2E2B44DE01, 0xBC6DCAD11F226A7D),
    detail::quad_from_bits(0x3FE0B84EE8F52E9C, 0x3C930AF4300C1E15),
    detail::quad_from_bits(0x3FE2CF2304755A5F, 0xBCA124BD9A522CA2),
    detail::quad_from_bits(0x3FE4C8474600EEEF, 0xBCA05B0E7C4676DE),
    detail::quad_from_bits(0x3FE6A09E667F3BCD, 0xBC8BDD3413B26458),
    detail::quad_from_bits(0x3FE8553EE43DEF14, 0xBC9DE39D5113E28C),
    detail::quad_from_bits(0x3FE9E3779B97F4A9, 0xBCA3EA0C633F9FA4),
    detail::quad_from_bits(0x3FEB48D406A50540, 0x3C88F8BC804D7A1C),
    detail::quad_from_bits(0x3FEC83201D3D2C6E, 0xBCA540BC63B3A950),
    detail::quad_from_bits(0x3FED906BCF328D47, 0xBC9AEA067BF73950),
    detail::quad_from_bits(0x3FEE6F0E13445500, 0xBC94339123CB9E56),
    detail::quad_from_bits(0x3FEF1DA785F71BCE, 0x3C89D1B559B63A92),
    detail::quad_from_bits(0x3FEF9B24942FE45C, 0xBC8974E46EFC6628),
    detail::quad_from_bits(0x3FEFE6BF2E2660AF, 0x3C6C7B0E73511FFF),
    detail::quad_from_bits(0x3FF0000000000000, 0x0000000000000000),
};

// n = a/b rounded through binary32 to the nearest integer (halves away from
// zero), rem = a - n*b with n*b.hi and n*b.lo formed exactly.  For b.hi = 0 it
// writes "  *** Error in longmodr - 3rd argument zero ***" and leaves n and rem
// unchanged.  n is meaningful while a/b fits a 32-bit integer.
void longmodr(quad a, quad b, int& n, quad& rem);

// b = sin a, cos a or tan a as the flags select (the last one set wins).  A
// tangent whose cosine has a zero leading part writes "  *** Infinite tangent
// - routine longcst ***" and gives (largest binary64, 0).  Infinite and NaN
// arguments give NaN; for |a| >= 2^18 pi the result is not meaningful, and
// where the reduced index would leave the table b is (NaN, NaN).
void longcst(quad a, quad& b, bool sine, bool cosine, bool tangent);

// sin a, cos a, tan a through longcst.
quad longsin(quad a);
quad longcos(quad a);
quad longtan(quad a);

}  // namespace quadruple_precision
