// What the vector types of the pair passes write the same way at every width.  The intrinsic
// vector types (__m128, __m256, __m512) are GCC vector types: their operators work lane by
// lane, each one IEEE operation and the instruction the matching intrinsic names, and
// -ffp-contract=off keeps every product and sum apart.  Included by the vector-type headers
// only, each time inside its kernel file's target region.
#pragma once

#include <cstdint>
#include <utility>

#include "model/expf_table.hpp"

namespace packscan::pair_paths {

// Internal linkage: each kernel file compiles its own copy for its own instruction set.
namespace {

// The same bits as another vector type of the same size.  (Not std::bit_cast: that is
// compiled outside the kernels' target regions, and a wide vector passed through it would
// change the calling convention.)
template <class To, class From>
To lanes_cast(From v) {
  return __builtin_bit_cast(To, v);
}

// Loads, stores and arithmetic of kW float lanes.  F is the intrinsics' vector type of that
// width (__m128, __m256, __m512: the same type), FU its unaligned twin.
template <int kW>
struct LaneArithmetic {
  static constexpr int W = kW;
  typedef float F __attribute__((vector_size(4 * kW), __may_alias__));
  typedef float FU __attribute__((vector_size(4 * kW), __may_alias__, __aligned__(1)));

  static F load(const float* p) { return *reinterpret_cast<const F*>(p); }
  static void store(float* p, F v) { *reinterpret_cast<F*>(p) = v; }
  static F loadu(const float* p) { return *reinterpret_cast<const FU*>(p); }
  static void storeu(float* p, F v) { *reinterpret_cast<FU*>(p) = v; }
  static F set1(float v) { return broadcast(v, std::make_integer_sequence<int, kW>{}); }
  static F add(F a, F b) { return a + b; }
  static F sub(F a, F b) { return a - b; }
  static F mul(F a, F b) { return a * b; }
  static F div(F a, F b) { return a / b; }
  static F negate(F a) { return -a; }  // flips the sign bit, NaNs included

 private:
  template <int... I>
  static F broadcast(float v, std::integer_sequence<int, I...>) {
    return F{(static_cast<void>(I), v)...};
  }
};

// Lane masks as vectors of 32-bit integers, all ones where a lane is set: the 4- and 8-lane
// types, whose compare instructions give such vectors.
template <int kW>
struct IntegerMaskLanes : LaneArithmetic<kW> {
  using typename LaneArithmetic<kW>::F;
  typedef std::int32_t M __attribute__((vector_size(4 * kW)));
  typedef std::uint32_t UnsignedLanes __attribute__((vector_size(4 * kW)));

  // a <= b: ordered and signalling, as the scalar <= (a NaN raises invalid).
  static M le(F a, F b) { return a <= b; }
  // The float's bit pattern against an integer, as a signed or (below_unsigned) unsigned one.
  static M bits_gt(F a, std::int32_t c) { return lanes_cast<M>(a) > c; }
  static M bits_lt(F a, std::int32_t c) { return lanes_cast<M>(a) < c; }
  static M bits_eq(F a, std::int32_t c) { return lanes_cast<M>(a) == c; }
  static M bits_below_unsigned(F a, std::int32_t c) {
    return lanes_cast<UnsignedLanes>(a) < static_cast<std::uint32_t>(c);
  }
  static M mask_and(M a, M b) { return a & b; }
  static M mask_or(M a, M b) { return a | b; }
  // a where the mask is set, +0 elsewhere.
  static F zero_unless(M m, F a) { return lanes_cast<F>(lanes_cast<M>(a) & m); }
};

// kN double lanes for the library's expf.  U gives fmadd and fmsub (a b + c, a b - c: fused
// for the library's FMA build, rounded twice for its build without) and table (the 64-bit
// entries of expf_detail::kTable at kN indices).
template <int kN>
struct DoubleLanes {
  typedef double D __attribute__((vector_size(8 * kN), __may_alias__));
  typedef std::uint64_t I __attribute__((vector_size(8 * kN)));

  static D set1(double v) { return broadcast(v, std::make_integer_sequence<int, kN>{}); }

 private:
  template <int... J>
  static D broadcast(double v, std::integer_sequence<int, J...>) {
    return D{(static_cast<void>(J), v)...};
  }
};

// The library's expf of U::D's double lanes, operation for operation (see expf_table.hpp).
// Always inlined: out of line, the 4-lane kernel pays a call and the spill of every vector
// register around it for each half of a group (measured: 9% on a 36-atom first neighbour).
template <class U>
[[gnu::always_inline]] inline typename U::D library_expf(typename U::D x) {
  using D = typename U::D;
  using I = typename U::I;
  const D inv = U::set1(expf_detail::kInvLn2N);
  const D shift = U::set1(expf_detail::kShift);
  const D kds = U::fmadd(inv, x, shift);
  const D kd = kds - shift;
  const D r = U::fmsub(inv, x, kd);
  const I ki = lanes_cast<I>(kds);
  const D s = lanes_cast<D>(U::table(ki & 31) + (ki << 47));
  const D zp = U::fmadd(U::set1(expf_detail::kC0), r, U::set1(expf_detail::kC1));
  const D r2 = r * r;
  const D y = U::fmadd(U::set1(expf_detail::kC2), r, U::set1(1.0));
  return U::fmadd(zp, r2, y) * s;
}

}  // namespace

}  // namespace packscan::pair_paths
