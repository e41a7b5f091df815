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

struct Avx2 : IntegerMaskLanes<8> {
  using Tail = Avx2Quarter;

  static F sqrt(F a) { return _mm256_sqrt_ps(a); }
  static unsigned mask_bits(M m) { return static_cast<unsigned>(_mm256_movemask_ps(lanes_cast<F>(m))); }
  static void store_pairs(float* p, F a, F b) {
    const __m256 lo = _mm256_unpacklo_ps(a, b);  // a0 b0 a1 b1 | a4 b4 a5 b5
    const __m256 hi = _mm256_unpackhi_ps(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    _mm256_store_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_store_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }

  static F exp(F x) {
    const __m128 lo = _mm256_cvtpd_ps(library_expf<FusedLanes<4>>(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
    const __m128 hi = _mm256_cvtpd_ps(library_expf<FusedLanes<4>>(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
    return _mm256_set_m128(hi, lo);
  }
};

}  // namespace

const Passes kAvx2 = passes_of_type<Avx2>();

}  // namespace packscan::pair_paths

#pragma GCC pop_options

#endif
