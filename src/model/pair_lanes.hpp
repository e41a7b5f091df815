// What the vector types of the pair passes write the same way at every width.  The intrinsic
// vector types (__m128, __m256, __m512) are GCC vector types: their operators work lane by
// lane, each one IEEE operation and the instruction the matching intrinsic names, and
// -ffp-contract=off keeps every product and sum apart.  Included by the vector-type headers
// only, each time inside its kernel file's target region.
#pragma once

#include <cstdint>
#include <utility>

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

// Loads, stores and arithmetic of T::W float lanes.  T names the vector types: F (aligned)
// and FU (its unaligned twin), both allowed to alias float.  (The types come inside T: as
// template arguments themselves they would lose those attributes.)
template <class T>
struct LaneArithmetic {
  static constexpr int W = T::W;
  using F = typename T::F;

  static F load(const float* p) { return *reinterpret_cast<const F*>(p); }
  static void store(float* p, F v) { *reinterpret_cast<F*>(p) = v; }
  static F loadu(const float* p) { return *reinterpret_cast<const typename T::FU*>(p); }
  static void storeu(float* p, F v) { *reinterpret_cast<typename T::FU*>(p) = v; }
  static F set1(float v) { return broadcast(v, std::make_integer_sequence<int, W>{}); }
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
// types, whose compare instructions give such vectors.  T adds M and UM, the signed and
// unsigned 32-bit integer vectors of F's size.
template <class T>
struct IntegerMaskLanes : LaneArithmetic<T> {
  using F = typename T::F;
  using M = typename T::M;

  // a <= b: ordered and signalling, as the scalar <= (a NaN raises invalid).
  static M le(F a, F b) { return a <= b; }
  // The float's bit pattern against an integer, as a signed or (below_unsigned) unsigned one.
  static M bits_gt(F a, std::int32_t c) { return lanes_cast<M>(a) > c; }
  static M bits_lt(F a, std::int32_t c) { return lanes_cast<M>(a) < c; }
  static M bits_eq(F a, std::int32_t c) { return lanes_cast<M>(a) == c; }
  static M bits_below_unsigned(F a, std::int32_t c) {
    return lanes_cast<typename T::UM>(a) < static_cast<std::uint32_t>(c);
  }
  static M mask_and(M a, M b) { return a & b; }
  static M mask_or(M a, M b) { return a | b; }
  // a where the mask is set, +0 elsewhere.
  static F zero_unless(M m, F a) { return lanes_cast<F>(lanes_cast<M>(a) & m); }
};

}  // namespace

}  // namespace packscan::pair_paths
