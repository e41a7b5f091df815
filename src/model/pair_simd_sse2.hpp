// The 4-lane vector type of the pair passes (SSE2): the whole of the 4-lane kernel, and the
// last group of a row in the wider kernels when four lanes hold what is left.  Included by
// the kernel files only, each time inside that file's target region.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_lanes.hpp"

namespace packscan::pair_paths {

namespace {

struct Sse2Vectors {
  static constexpr int W = 4;
  using F = __m128;
  using FU = __m128_u;
  using M = std::int32_t __attribute__((vector_size(16)));
  using UM = std::uint32_t __attribute__((vector_size(16)));
};

struct Sse2 : IntegerMaskLanes<Sse2Vectors> {
  using Tail = Sse2;

  static F sqrt(F a) { return _mm_sqrt_ps(a); }
  static unsigned mask_bits(M m) { return static_cast<unsigned>(_mm_movemask_ps(lanes_cast<F>(m))); }
  static void store_pairs(float* p, F a, F b) {
    _mm_store_ps(p, _mm_unpacklo_ps(a, b));
    _mm_store_ps(p + 4, _mm_unpackhi_ps(a, b));
  }

  // Two lanes of the library's expf in the build without FMA: every operation rounded on its
  // own, in the library's order.
  static __m128d exp2(__m128d xd) {
    const __m128d z = _mm_mul_pd(xd, _mm_set1_pd(expf_detail::kInvLn2N));
    const __m128d kds = _mm_add_pd(z, _mm_set1_pd(expf_detail::kShift));
    const __m128d kd = _mm_sub_pd(kds, _mm_set1_pd(expf_detail::kShift));
    const __m128d r = _mm_sub_pd(z, kd);
    const __m128i ki = _mm_castpd_si128(kds);
    const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(ki));
    const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ki, ki)));
    const __m128i t = _mm_set_epi64x(static_cast<long long>(expf_detail::kTable[hi % 32]),
                                     static_cast<long long>(expf_detail::kTable[lo % 32]));
    const __m128d s = _mm_castsi128_pd(_mm_add_epi64(t, _mm_slli_epi64(ki, 47)));
    const __m128d zp = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(expf_detail::kC0), r), _mm_set1_pd(expf_detail::kC1));
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(expf_detail::kC2), r), _mm_set1_pd(1.0));
    return _mm_mul_pd(_mm_add_pd(_mm_mul_pd(zp, r2), y), s);
  }
  static F exp(F x) {
    const __m128 lo = _mm_cvtpd_ps(exp2(_mm_cvtps_pd(x)));
    const __m128 hi = _mm_cvtpd_ps(exp2(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(lo, hi);
  }
};

}  // namespace

}  // namespace packscan::pair_paths
