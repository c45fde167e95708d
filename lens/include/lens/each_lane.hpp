// Independent chains side by side.  A statement under ORBISCA_EACH_LANE(i, N)
// runs for lanes i = 0 ... N-1 in turn, fully unrolled, before the next
// statement: the chains of the lanes are independent, and with their
// operations next to each other the processor overlaps them.  This changes the
// schedule only, never an operation or its operands.
#pragma once

#define ORBISCA_EACH_LANE(i, N) _Pragma("GCC unroll 8") for (int i = 0; i < (N); ++i)
