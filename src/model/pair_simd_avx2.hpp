// The library's expf in its FMA build, and the 4-lane vector type that finishes a row in the
// 8- and 16-lane kernels: SSE2 arithmetic with that exponential.  Included by those kernel
// files only, inside a target region that has AVX2 and FMA.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "model/expf_table.hpp"
#include "model/pair_simd_sse2.hpp"

namespace packscan::pair_paths {

namespace {

// Four (AVX2) or eight (AVX-512) double lanes of the library's expf in its FMA build:
// x * 32/ln2 is never rounded on its own (it feeds two fused operations), and the
// polynomial's multiply-adds are fused.
template <int kN>
struct FusedLanes : DoubleLanes<kN> {
  using typename DoubleLanes<kN>::D;
  using typename DoubleLanes<kN>::I;

  static D fmadd(D a, D b, D c) {
    if constexpr (kN == 4) return _mm256_fmadd_pd(a, b, c);
    else return _mm512_fmadd_pd(a, b, c);
  }
  static D fmsub(D a, D b, D c) {
    if constexpr (kN == 4) return _mm256_fmsub_pd(a, b, c);
    else return _mm512_fmsub_pd(a, b, c);
  }
  static I table(I k) {
    const auto* base = reinterpret_cast<const long long*>(expf_detail::kTable.data());
    if constexpr (kN == 4) return lanes_cast<I>(_mm256_i64gather_epi64(base, lanes_cast<__m256i>(k), 8));
    else return lanes_cast<I>(_mm512_i64gather_epi64(lanes_cast<__m512i>(k), base, 8));
  }
};

// The four lanes that finish a row of the 8- and 16-lane kernels.
struct Avx2Quarter : Sse2 {
  using Tail = Avx2Quarter;
  static F exp(F x) { return _mm256_cvtpd_ps(library_expf<FusedLanes<4>>(_mm256_cvtps_pd(x))); }
};

}  // namespace

}  // namespace packscan::pair_paths
