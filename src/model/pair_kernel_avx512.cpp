// The 16-lane kernel: AVX-512 (F), compiled for that target alone and run only where the
// processor has it.  Its lane masks are mask registers; a row ends with the 8-lane kernel's
// four-lane type (AVX2 and FMA, which every AVX-512 processor has).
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
#include "model/pair_lanes.hpp"
#include "model/pair_simd_avx2.hpp"

namespace packscan::pair_paths {

namespace {

struct Avx512 : LaneArithmetic<16> {
  using Tail = Avx2Quarter;
  using M = __mmask16;

  static F sqrt(F a) { return _mm512_sqrt_ps(a); }
  // Ordered and signalling, as the scalar <= (a NaN raises invalid).
  static M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OS); }
  static M bits_gt(F a, std::int32_t c) { return _mm512_cmpgt_epi32_mask(_mm512_castps_si512(a), _mm512_set1_epi32(c)); }
  static M bits_lt(F a, std::int32_t c) { return _mm512_cmplt_epi32_mask(_mm512_castps_si512(a), _mm512_set1_epi32(c)); }
  static M bits_below_unsigned(F a, std::int32_t c) {
    return _mm512_cmplt_epu32_mask(_mm512_castps_si512(a), _mm512_set1_epi32(c));
  }
  static M bits_eq(F a, std::int32_t c) { return _mm512_cmpeq_epi32_mask(_mm512_castps_si512(a), _mm512_set1_epi32(c)); }
  static unsigned mask_bits(M m) { return m; }
  static M mask_and(M a, M b) { return static_cast<M>(a & b); }
  static M mask_or(M a, M b) { return static_cast<M>(a | b); }
  static F zero_unless(M m, F a) { return _mm512_maskz_mov_ps(m, a); }
  static void store_pairs(float* p, F a, F b) {
    // Within each 128-bit quarter q: lo = a(4q) b(4q) a(4q+1) b(4q+1), hi = the next two.
    const __m512 lo = _mm512_unpacklo_ps(a, b);
    const __m512 hi = _mm512_unpackhi_ps(a, b);
    const __m512i first = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i second = _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    _mm512_store_ps(p, _mm512_permutex2var_ps(lo, first, hi));
    _mm512_store_ps(p + 16, _mm512_permutex2var_ps(lo, second, hi));
  }

  static F exp(F x) {
    const __m256 lo = _mm512_cvtpd_ps(library_expf<FusedLanes<8>>(_mm512_cvtps_pd(_mm512_castps512_ps256(x))));
    const __m256 hi = _mm512_cvtpd_ps(
        library_expf<FusedLanes<8>>(_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)))));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
  }
};

}  // namespace

const Passes kAvx512 = passes_of_type<Avx512>();

}  // namespace packscan::pair_paths

#pragma GCC pop_options

#endif
