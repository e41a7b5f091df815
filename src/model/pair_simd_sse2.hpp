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

// Two double lanes of the library's expf in its build without FMA: every operation rounded
// on its own (-ffp-contract=off keeps a b + c apart).
struct Unfused2 : DoubleLanes<2> {
  static D fmadd(D a, D b, D c) { return a * b + c; }
  static D fmsub(D a, D b, D c) { return a * b - c; }
  static I table(I k) { return I{expf_detail::kTable[k[0]], expf_detail::kTable[k[1]]}; }
};

struct Sse2 : IntegerMaskLanes<4> {
  using Tail = Sse2;

  static F sqrt(F a) { return _mm_sqrt_ps(a); }
  static unsigned mask_bits(M m) { return static_cast<unsigned>(_mm_movemask_ps(lanes_cast<F>(m))); }
  static void store_pairs(float* p, F a, F b) {
    _mm_store_ps(p, _mm_unpacklo_ps(a, b));
    _mm_store_ps(p + 4, _mm_unpackhi_ps(a, b));
  }

  static F exp(F x) {
    const __m128 lo = _mm_cvtpd_ps(library_expf<Unfused2>(_mm_cvtps_pd(x)));
    const __m128 hi = _mm_cvtpd_ps(library_expf<Unfused2>(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
    return _mm_movelh_ps(lo, hi);
  }
};

}  // namespace

}  // namespace packscan::pair_paths
