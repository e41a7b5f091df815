// The 16-lane vector type of the pair passes (AVX-512 F, with AVX2 and FMA for the 4-lane
// type that finishes a row).  Its lane masks are mask registers.  Included by the 16-lane
// kernel file only, inside its target region.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_lanes.hpp"
#include "model/pair_simd_avx2.hpp"

namespace packscan::pair_paths {

namespace {

struct Avx512Vectors {
  static constexpr int W = 16;
  using F = __m512;
  using FU = __m512_u;
};

struct Avx512 : LaneArithmetic<Avx512Vectors> {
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

  // Eight lanes of the library's expf in its FMA build, as in the 8-lane kernel.
  static __m512d exp8(__m512d xd) {
    const __m512d inv = _mm512_set1_pd(expf_detail::kInvLn2N);
    const __m512d shift = _mm512_set1_pd(expf_detail::kShift);
    const __m512d kds = _mm512_fmadd_pd(inv, xd, shift);
    const __m512d kd = _mm512_sub_pd(kds, shift);
    const __m512d r = _mm512_fmsub_pd(inv, xd, kd);
    const __m512i ki = _mm512_castpd_si512(kds);
    const __m512i idx = _mm512_and_si512(ki, _mm512_set1_epi64(31));
    const __m512i t = _mm512_i64gather_epi64(idx, expf_detail::kTable.data(), 8);
    const __m512d s = _mm512_castsi512_pd(_mm512_add_epi64(t, _mm512_slli_epi64(ki, 47)));
    const __m512d zp = _mm512_fmadd_pd(_mm512_set1_pd(expf_detail::kC0), r, _mm512_set1_pd(expf_detail::kC1));
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d y = _mm512_fmadd_pd(_mm512_set1_pd(expf_detail::kC2), r, _mm512_set1_pd(1.0));
    return _mm512_mul_pd(_mm512_fmadd_pd(zp, r2, y), s);
  }
  static F exp(F x) {
    const __m256 lo = _mm512_cvtpd_ps(exp8(_mm512_cvtps_pd(_mm512_castps512_ps256(x))));
    const __m256 hi = _mm512_cvtpd_ps(
        exp8(_mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)))));
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
  }
};

}  // namespace

}  // namespace packscan::pair_paths
