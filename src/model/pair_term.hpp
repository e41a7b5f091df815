// The energy of one atom pair, the exp-6 dispersion-repulsion term
// e ((exp(-(12 p)) 184000) - 2.25 / p^6) with p = r / rs and the Coulomb term
// (Q(J) (Q(I) 1380)) / r, written once over the arithmetic of its caller: plain floats in the
// reference loop (ScalarLanes), 4, 8 or 16 lanes in the vector kernels.  Every step is one
// IEEE operation on the same operands in the same order, so a lane holds the bits the plain
// loop computes.
#pragma once

#include <cmath>

#include "run/cood.hpp"

namespace packscan {

// Internal linkage: each vector kernel compiles this header inside its own target region, and
// each must keep its own copy of these functions rather than share one compiled for another
// instruction set.
namespace {

// Plain floats in the shape of a vector type of the kernels, for PairTerm.
struct ScalarLanes {
  using F = float;
  static F set1(float v) { return v; }
  static F add(F a, F b) { return a + b; }
  static F sub(F a, F b) { return a - b; }
  static F mul(F a, F b) { return a * b; }
  static F div(F a, F b) { return a / b; }
  static F negate(F a) { return -a; }
  static F sqrt(F a) { return std::sqrt(a); }
};

// The type-pair values of atoms of types TI (reference) and TJ (copy): the well depth
// sqrt(EPS(TI) EPS(TJ)) and the radius sum RV(TI) + RV(TJ).
inline float well_depth(float eps_ti, float eps_tj) { return std::sqrt(eps_ti * eps_tj); }
inline float radius_sum(float rv_ti, float rv_tj) { return rv_ti + rv_tj; }

template <class A>
struct PairTerm {
  using F = typename A::F;

  // sqrt((dx dx + dy dy) + dz dz).
  static F distance(F dx, F dy, F dz) {
    return A::sqrt(A::add(A::add(A::mul(dx, dx), A::mul(dy, dy)), A::mul(dz, dz)));
  }
  // The reference atom's charge scaled once, as the Coulomb term forms it first: Q(I) 1380.
  static F scaled_charge(F q) { return A::mul(q, A::set1(kCoulombFactor)); }
  // 2.25 / p^6, with p^6 formed as p2 (p2 p2).
  static F dispersion(F p) {
    const F p2 = A::mul(p, p);
    return A::div(A::set1(kExp6Dispersion), A::mul(p2, A::mul(p2, p2)));
  }
  // The exponential's argument, -(12 p).
  static F exponent(F p) { return A::negate(A::mul(A::set1(kExp6Steepness), p)); }
  // exp(-(12 p)) 184000, from the exponential.
  static F repulsion(F expo) { return A::mul(expo, A::set1(kExp6Repulsion)); }
  // e (repulsion - dispersion).
  static F vdw(F e, F expo, F disp) { return A::mul(A::sub(repulsion(expo), disp), e); }
  // (Q(J) (Q(I) 1380)) / r.
  static F coulomb(F scaled_qi, F qj, F r) { return A::div(A::mul(scaled_qi, qj), r); }
};

}  // namespace

}  // namespace packscan
