// The 16-lane kernel: AVX-512 (F), compiled for that target alone and run only where the
// processor has it.
#if defined(__x86_64__)

// GCC 12's AVX-512 headers start some results from _mm512_undefined_*() and then warn that
// they may be used uninitialized; they are fully overwritten.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_paths.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma")

#include "model/pair_pass.hpp"
#include "model/pair_simd_avx512.hpp"

namespace packscan::pair_paths {

const Passes kAvx512 = passes_of_type<Avx512>();

}  // namespace packscan::pair_paths

#pragma GCC pop_options

#endif
