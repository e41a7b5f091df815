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

const Passes kAvx2 = passes_of_type<Avx2>();

}  // namespace packscan::pair_paths

#pragma GCC pop_options

#endif
