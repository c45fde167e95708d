// Sizes of the fixed storage of a run, chosen for the largest case.
#pragma once

namespace orbisca {

inline constexpr int max_mp = 9;                   // 2^9 shells at most
inline constexpr int max_shells = 1 << max_mp;     // 512
inline constexpr int max_orders = 1000;            // rows of the order x shell tables
inline constexpr int max_lmax = 785;               // the dialogue's highest order (size parameter up to 744.89)
inline constexpr int max_terms = max_orders;       // the physical model's highest order (853 at 744.89)
inline constexpr int angle_count = 1801;           // nmax

}  // namespace orbisca
