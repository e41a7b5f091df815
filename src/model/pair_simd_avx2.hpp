// The 8-lane vector type of the pair passes (AVX2 with FMA), and the 4-lane one that finishes
// a row in the 8- and 16-lane kernels: SSE2 arithmetic with this exponential.  Included by
// the kernel files only, inside a target region that has AVX2 and FMA.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_simd_sse2.hpp"

namespace packscan::pair_paths {

namespace {

struct Avx2Vectors {
  static constexpr int W = 8;
  using F = __m256;
  using FU = __m256_u;
  using M = std::int32_t __attribute__((vector_size(32)));
  using UM = std::uint32_t __attribute__((vector_size(32)));
};

struct Avx2 : IntegerMaskLanes<Avx2Vectors> {
  using Tail = struct Avx2Quarter;

  static F sqrt(F a) { return _mm256_sqrt_ps(a); }
  static unsigned mask_bits(M m) { return static_cast<unsigned>(_mm256_movemask_ps(lanes_cast<F>(m))); }
  static void store_pairs(float* p, F a, F b) {
    const __m256 lo = _mm256_unpacklo_ps(a, b);  // a0 b0 a1 b1 | a4 b4 a5 b5
    const __m256 hi = _mm256_unpackhi_ps(a, b);  // a2 b2 a3 b3 | a6 b6 a7 b7
    _mm256_store_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_store_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }

  // Four lanes of the library's expf in its FMA build: x * 32/ln2 is never rounded on its own
  // (it feeds two fused operations), and the polynomial's three multiply-adds are fused.
  static __m256d exp4(__m256d xd) {
    const __m256d inv = _mm256_set1_pd(expf_detail::kInvLn2N);
    const __m256d shift = _mm256_set1_pd(expf_detail::kShift);
    const __m256d kds = _mm256_fmadd_pd(inv, xd, shift);
    const __m256d kd = _mm256_sub_pd(kds, shift);
    const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
    const __m256i ki = _mm256_castpd_si256(kds);
    const __m256i idx = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    const __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(expf_detail::kTable.data()), idx, 8);
    const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(t, _mm256_slli_epi64(ki, 47)));
    const __m256d zp = _mm256_fmadd_pd(_mm256_set1_pd(expf_detail::kC0), r, _mm256_set1_pd(expf_detail::kC1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(expf_detail::kC2), r, _mm256_set1_pd(1.0));
    return _mm256_mul_pd(_mm256_fmadd_pd(zp, r2, y), s);
  }
  static F exp(F x) {
    const __m128 lo = _mm256_cvtpd_ps(exp4(_mm256_cvtps_pd(_mm256_castps256_ps128(x))));
    const __m128 hi = _mm256_cvtpd_ps(exp4(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))));
    return _mm256_set_m128(hi, lo);
  }
};

struct Avx2Quarter : Sse2 {
  using Tail = Avx2Quarter;
  static F exp(F x) { return _mm256_cvtpd_ps(Avx2::exp4(_mm256_cvtps_pd(x))); }
};

}  // namespace

}  // namespace packscan::pair_paths
