// The 8-lane kernel: AVX2 with FMA, compiled for that target alone (the rest of the program
// keeps the baseline x86-64 instruction set) and run only where the processor has both.
#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_paths.hpp"

#pragma GCC push_options
#pragma GCC target("avx2,fma")

#include "model/pair_pass.hpp"
#include "model/pair_simd_avx2.hpp"

namespace packscan::pair_paths {

namespace {

FirstNeighbourSums both(const PairTables& t, const Coords& c) { return pass<Avx2, true, true>(t, c); }
FirstNeighbourSums counting(const PairTables& t, const Coords& c) { return pass<Avx2, true, false>(t, c); }
FirstNeighbourSums plain(const PairTables& t, const Coords& c) { return pass<Avx2, false, false>(t, c); }
void expf(const float* x, float* y, std::size_t n) { expf_lanes<Avx2>(x, y, n); }

}  // namespace

const Passes kAvx2{both, counting, plain, expf};

}  // namespace packscan::pair_paths

#pragma GCC pop_options

#endif
