/*
 * Reference pair loops that take every molecule atom against every atom of a placed copy. They sum
 * the van der Waals and Coulomb terms of all natom squared pairs and count contacts within RCONT.
 */
#include "model/pair_energy.hpp"

#include <cmath>

#include "model/pair_term.hpp"

namespace packscan {

namespace {

using Term = PairTerm<ScalarLanes>;

}  // namespace

PairSums pair_energy(const Cood& cood, const Coords& copy, const TypeTable& types, int natom,
                     bool counting) {
  const Coords& m = cood.mol;
  PairSums s;
  for (int j = 0; j < natom; ++j) {
    const int tj = cood.ITYPE[j] - 1;
    bool contact = false;
    for (int i = 0; i < natom; ++i) {
      const int ti = cood.ITYPE[i] - 1;
      const float dx = m.X[i] - copy.X[j];
      const float dy = m.Y[i] - copy.Y[j];
      const float dz = m.Z[i] - copy.Z[j];
      const float r = Term::distance(dx, dy, dz);
      // The type of molecule atom i comes first in both the well-depth and radius-sum calls, the
      // same order build_pair_tables keeps.
      const float e = well_depth(types.EPS[ti], types.EPS[tj]);
      const float rs = radius_sum(types.RV[ti], types.RV[tj]);
      const float p = r / rs;
      const float evdw = Term::vdw(e, std::exp(Term::exponent(p)), Term::dispersion(p));
      const float ecoul = Term::coulomb(Term::scaled_charge(cood.Q[i]), cood.Q[j], r);
      s.vdw += evdw;
      s.coul += ecoul;
      // A contact is counted once per copy atom j below NATM3, however many molecule atoms lie
      // within RCONT.
      if (counting && r <= RCONT && j < types.NATM3) contact = true;
    }
    if (contact) ++s.contacts;
  }
  return s;
}

int count_reference_contacts(const Cood& cood, const Coords& copy, const TypeTable& types,
                             int natom) {
  const Coords& m = cood.mol;
  int count = 0;
  for (int i = 0; i < natom; ++i) {
    bool contact = false;
    for (int j = 0; j < natom; ++j) {
      const float dx = m.X[i] - copy.X[j];
      const float dy = m.Y[i] - copy.Y[j];
      const float dz = m.Z[i] - copy.Z[j];
      const float r = Term::distance(dx, dy, dz);
      // Here the roles swap: molecule atom i below NATM3 is counted once if any copy atom lies
      // within RCONT.
      if (r <= RCONT && i < types.NATM3) contact = true;
    }
    if (contact) ++count;
  }
  return count;
}

}  // namespace packscan
