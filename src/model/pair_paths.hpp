// The vector kernels behind pair_kernel.hpp, one set per instruction set, each compiled for
// its own target and called only where the processor supports it.
#pragma once

#include <cstddef>

#include "model/pair_kernel.hpp"

namespace packscan::pair_paths {

// The flags that the exponential term raises for p (underflow, with denormal operand where
// the exponential is subnormal): the same for every p of one window, so one evaluation
// raises them for all the pairs whose exponential a pass skipped in that window.
void raise_skipped_exp_flags(float from);

struct Passes {
  FirstNeighbourSums (*both)(const PairTables&, const Coords&);
  FirstNeighbourSums (*counting)(const PairTables&, const Coords&);
  FirstNeighbourSums (*plain)(const PairTables&, const Coords&);
  void (*expf)(const float*, float*, std::size_t);  // n a multiple of kMaxLaneWidth
};

#if defined(__x86_64__)
extern const Passes kSse2;
extern const Passes kAvx2;
extern const Passes kAvx512;
#endif

}  // namespace packscan::pair_paths
