// The body of the fast pair passes, written once over a vector type V and compiled once per
// instruction set (pair_kernel_sse2.cpp, pair_kernel_avx2.cpp, pair_kernel_avx512.cpp), each
// time inside that file's target region.  Included by those files only.
//
// V provides, for W = V::W float lanes: Tail (the 4-lane type that finishes a row); F (a
// vector of floats) and M (a lane mask); load, store (aligned), loadu, storeu, set1, add, sub,
// mul, div, sqrt; le (a <= b, ordered and signalling, as a lane mask); bits_gt, bits_lt,
// bits_eq (the float's bit pattern against an integer, as a lane mask); bits_below_unsigned
// (the pattern below an integer, both taken as unsigned); mask_and, mask_or,
// mask_bits; zero_unless (keep a lane where the mask is set, +0 elsewhere); negate (flip the
// sign bit); store_pairs (two vectors interleaved, a0 b0 a1 b1 ...); and exp, the library's
// expf for lanes in (-37.5, 0] and -0.0.  The operations alike at every width come from
// pair_lanes.hpp; each kernel's type adds the rest (pair_simd_sse2.hpp, the 8- and 16-lane
// kernel files, and pair_simd_avx2.hpp for the four lanes that end their rows).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "model/pair_kernel.hpp"
#include "model/pair_paths.hpp"
#include "model/pair_term.hpp"

namespace packscan::pair_paths {

// Internal linkage, as in pair_term.hpp: every kernel file has its own copy, compiled for its
// own instruction set.
namespace {

// Adds one pair's (evdw, ecoul), side by side at p, to the two sums in lanes 0 and 1.
inline __m128 add_pair(__m128 sums, const float* p) {
  return _mm_add_ps(sums, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
}

}  // namespace

// expf of n floats (n a multiple of V::W): lanes in (-37.5, 0] and -0.0 through V::exp,
// others through the library.
template <class V>
inline void expf_lanes(const float* x, float* y, std::size_t n) {
  const std::int32_t below = std::bit_cast<std::int32_t>(-37.5f);
  for (std::size_t k = 0; k < n; k += V::W) {
    const typename V::F v = V::loadu(x + k);
    // As signed integers, -0.0 ... -37.5 (exclusive) are exactly the patterns below that of
    // -37.5; +0.0 is the pattern 0.  Negative NaNs lie above both.
    const typename V::M taken = V::mask_or(V::bits_lt(v, below), V::bits_eq(v, 0));
    const unsigned in = V::mask_bits(taken);
    V::storeu(y + k, V::exp(V::zero_unless(taken, v)));
    unsigned out = ~in & ((1u << V::W) - 1u);
    while (out != 0) {
      const int lane = std::countr_zero(out);
      y[k + static_cast<std::size_t>(lane)] = std::exp(x[k + static_cast<std::size_t>(lane)]);
      out &= out - 1;
    }
  }
}

// One pass over all pairs, copy atom J outer and reference atom I inner as in pair_energy.
// Differences, squares, square roots, the power, the three divisions, the exponential and the
// contact test run W reference atoms at a time; IEEE square root and division are correctly
// rounded in every lane, and the vector exponential gives the library's bits, so each lane
// holds the bits the scalar loop computes.  The finished row is added to the two sums one
// pair at a time in the reference order while the next row is being formed, so the
// additions, which wait on each other, overlap with the divisions instead of following them.
// The sums are never reassociated: the two of them share one register, lane 0 the
// dispersion-repulsion sum and lane 1 the electrostatic sum, so each pair costs one addition
// (lanes 2 and 3 add zeros, which raises no flag).
template <class V, bool kCopyCount, bool kReferenceCount>
inline FirstNeighbourSums pass(const PairTables& t, const Coords& copy) {
  FirstNeighbourSums out;
  __m128 sums = _mm_setzero_ps();
  int copy_contacts = 0;
  std::array<std::uint64_t, (kMaxLanes + 63) / 64> near_ref{};  // bit i: reference atom i in contact
  // This row and the one before, evdw and ecoul of each pair side by side.
  alignas(64) std::array<std::array<float, 2 * kMaxLanes>, 2> rows;
  alignas(64) LaneReals row_p, row_e, row_v;
  constexpr unsigned kSubnormalWindow = 1, kZeroWindow = 2;
  unsigned windows_unseen = kSubnormalWindow | kZeroWindow;

  // p is a square root over a positive radius sum: +0, positive, +inf or NaN.  On such values
  // the order of the bit patterns as integers is the order of the numbers, and a NaN of
  // either sign falls outside every window; integer compares raise no flags.
  const std::int32_t from_bits = std::bit_cast<std::int32_t>(kExpNegligibleFrom);
  const std::int32_t sub_bits = std::bit_cast<std::int32_t>(kExpSubnormalFrom);
  const std::int32_t zero_bits = std::bit_cast<std::int32_t>(kExpZeroFrom);
  const std::int32_t below_bits = std::bit_cast<std::int32_t>(kExpSkippedBelow);

  const int natom = t.natom;
  float* row = nullptr;
  const float* prev = nullptr;
  const float* er = nullptr;
  const float* rsr = nullptr;
  float xj = 0.0f, yj = 0.0f, zj = 0.0f, qj = 0.0f;
  unsigned contact = 0;

  // The pairs of copy atom j with reference atoms i ... i + U::W - 1, and the sums of the
  // previous row's pairs over the same i.
  auto group = [&]<class U>(int i, int j) {
    using F = typename U::F;
    using M = typename U::M;
    constexpr int W = U::W;
    constexpr unsigned kAll = (1u << W) - 1u;
    const F dx = U::sub(U::load(&t.X[static_cast<std::size_t>(i)]), U::set1(xj));
    const F dy = U::sub(U::load(&t.Y[static_cast<std::size_t>(i)]), U::set1(yj));
    const F dz = U::sub(U::load(&t.Z[static_cast<std::size_t>(i)]), U::set1(zj));
    using Term = PairTerm<U>;
    const F r = Term::distance(dx, dy, dz);
    const F e = U::load(er + i);
    const F p = U::div(r, U::load(rsr + i));
    const F v = Term::dispersion(p);
    const F coul = Term::coulomb(U::load(&t.QC[static_cast<std::size_t>(i)]), U::set1(qj), r);
    // Without counting the loop compares no distance: an ordered compare of a NaN raises
    // the invalid flag, and the plain loop makes none then.
    if constexpr (kCopyCount || kReferenceCount) {
      const unsigned c = U::mask_bits(U::le(r, U::set1(RCONT)));
      contact |= c;
      if constexpr (kReferenceCount) near_ref[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{c} << (i & 63);
    }
    // The exponential is computed in the vector for p in [+0, kExpNegligibleFrom), where
    // -(12 p) lies in (-35.0, -0.0]; skipped (0 in its place) for p in
    // [kExpNegligibleFrom, kExpSkippedBelow); and left to the library beyond (p >= 64, where
    // it underflows with its flags, and NaN).  As unsigned integers the patterns of +0 ...
    // kExpNegligibleFrom come first; negative NaNs (the processor's default NaN is one) come
    // after every positive pattern.
    const M vec = U::bits_below_unsigned(p, from_bits);
    const M handled = U::bits_below_unsigned(p, below_bits);
    // The flags of the skipped windows are sticky: once a pass has seen a pair in each window,
    // it need not look again.  Until then most groups of a small molecule end at the first
    // test, since no pair lies as far as the subnormal window.
    if (windows_unseen != 0) {
      const unsigned far = U::mask_bits(U::bits_gt(p, sub_bits - 1));
      if (far != 0) {
        if (U::mask_bits(U::mask_and(U::bits_lt(p, zero_bits), U::bits_gt(p, sub_bits - 1))) != 0)
          windows_unseen &= ~kSubnormalWindow;
        if (U::mask_bits(U::mask_and(U::bits_gt(p, zero_bits - 1), U::bits_lt(p, below_bits))) != 0)
          windows_unseen &= ~kZeroWindow;
      }
    }
    // A group with no pair near enough (most of them in a large molecule) skips the
    // exponential; in the others a lane outside the range computes exp(0), then dropped.
    F x = U::set1(0.0f);
    if (U::mask_bits(vec) != 0) x = U::zero_unless(vec, U::exp(U::zero_unless(vec, Term::exponent(p))));
    const F vdw = Term::vdw(e, x, v);
    U::store_pairs(row + 2 * i, vdw, coul);
    const unsigned handled_bits = U::mask_bits(handled);
    if (handled_bits != kAll) {
      const unsigned real = natom - i < W ? (1u << (natom - i)) - 1u : kAll;
      const unsigned lib = ~handled_bits & real;
      if (lib != 0) {
        U::store(&row_p[static_cast<std::size_t>(i)], p);
        U::store(&row_e[static_cast<std::size_t>(i)], e);
        U::store(&row_v[static_cast<std::size_t>(i)], v);
        for (unsigned m = lib; m != 0; m &= m - 1) {
          const auto k = static_cast<std::size_t>(i + std::countr_zero(m));
          using Scalar = PairTerm<ScalarLanes>;
          row[2 * k] = Scalar::vdw(row_e[k], std::exp(Scalar::exponent(row_p[k])), row_v[k]);
        }
      }
    }

    if (j > 0) {
      const float* pr = prev + 2 * i;
      if (natom - i >= W) {
#pragma GCC unroll 16
        for (int k = 0; k < W; ++k) sums = add_pair(sums, pr + 2 * k);
      } else {
        for (int k = 0; k < natom - i; ++k) sums = add_pair(sums, pr + 2 * k);
      }
    }
  };

  for (int j = 0; j < natom; ++j) {
    row = rows[static_cast<std::size_t>(j & 1)].data();
    prev = rows[static_cast<std::size_t>(~j & 1)].data();
    const int tj = t.ITYPE[static_cast<std::size_t>(j)] - 1;
    er = t.E[static_cast<std::size_t>(tj)].data();
    rsr = t.RS[static_cast<std::size_t>(tj)].data();
    xj = copy.X[static_cast<std::size_t>(j)];
    yj = copy.Y[static_cast<std::size_t>(j)];
    zj = copy.Z[static_cast<std::size_t>(j)];
    qj = t.Q[static_cast<std::size_t>(j)];
    contact = 0;
    // Whole vectors while more than four atoms remain, then one of four lanes: fewer padded
    // lanes for the small molecules of a screening library.
    int i = 0;
    for (; natom - i > 4; i += V::W) group.template operator()<V>(i, j);
    if (i < natom) group.template operator()<typename V::Tail>(i, j);
    // Padded lanes repeat atom 1, so they can only confirm a contact that atom 1 makes.
    if (kCopyCount && j < t.NATM3 && contact != 0) ++copy_contacts;
  }
  if (natom > 0) {
    const float* last = rows[static_cast<std::size_t>((natom - 1) & 1)].data();
    for (int i = 0; i < natom; ++i) sums = add_pair(sums, last + 2 * i);
  }
  if ((windows_unseen & kSubnormalWindow) == 0) raise_skipped_exp_flags(kExpSubnormalFrom);
  if ((windows_unseen & kZeroWindow) == 0) raise_skipped_exp_flags(kExpZeroFrom);

  out.sums.vdw = _mm_cvtss_f32(sums);
  out.sums.coul = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, 1));
  out.sums.contacts = copy_contacts;
  if constexpr (kReferenceCount) {
    const int counted = t.NATM3 < natom ? t.NATM3 : natom;
    for (int i = 0; i < counted; ++i)
      if ((near_ref[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1u) ++out.reference_contacts;
  }
  return out;
}

// The three passes and the exponential of vector type V, for the kernel file that compiles
// them for V's instruction set.
template <class V>
constexpr Passes passes_of_type() {
  return Passes{pass<V, true, true>, pass<V, true, false>, pass<V, false, false>, expf_lanes<V>};
}

}  // namespace packscan::pair_paths
