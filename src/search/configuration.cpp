/*
 * Evaluates the energy of a three-molecule cluster made of the molecule, a rotated and shifted
 * first neighbour, and a translated second neighbour. Cluster holds the fixed molecule data and,
 * for any kernel but the reference one, pair tables built once at construction.
 * evaluate_configuration places both copies, sums their pair energies against the molecule through
 * the chosen kernel, and writes every part into the Evaluation. With the fast kernel, the second
 * neighbour's sums are cached in the cluster, keyed on the bits of its translation, so trials that
 * leave Fx, Fy and Fz unchanged skip its placement and pairing.
 */
#include "search/configuration.hpp"

#include <bit>

#include "geometry/angle_model.hpp"
#include "geometry/placement.hpp"
#include "model/pair_energy.hpp"

namespace packscan {

Cluster::Cluster(Cood& c, const MoleculeInfo& m, const TypeTable& t, Kernel k)
    : cood(c), nb1(c.nb1), nb2(c.nb2), mol(m), types(t), kernel(k),
      tables(k == Kernel::reference ? PairTables{} : build_pair_tables(c, t, m.NATOM, k)) {}

void set_second_neighbour(Evaluation& ev, const PairSums& s) {
  ev.E2VDW = s.vdw;
  ev.E2COUL = s.coul;
  ev.N3 = s.contacts;
  ev.E2 = ev.E2VDW + ev.E2COUL;
  ev.ETOT = cluster_energy(ev.E2, ev.E1);
}

float evaluate_configuration(float xshift, Cluster& cluster, Evaluation& ev) {
  const Cood& cood = cluster.cood;
  const int natom = cluster.mol.NATOM;
  // fast is null for the reference kernel, and each later branch chooses its path from it.
  const PairTables* fast = cluster.kernel != Kernel::reference ? &cluster.tables : nullptr;
  const NeighbourVectors v = neighbour_vectors(ev.A, ev.B, ev.C2, ev.S2);
  ev.RY = v.RY;
  ev.RZ = v.RZ;
  ev.Fx = v.Fx;
  ev.Fy = v.Fy;
  ev.Fz = v.Fz;

  place_rotated(cood.mol, natom, ev.C2, ev.S2, ev.RY, ev.RZ, xshift, first_neighbour_placement(cood),
                cluster.nb1);
  PairSums first;
  if (fast) {
    const FirstNeighbourSums f = pair_energy_both_counts(*fast, cluster.nb1);
    first = f.sums;
    ev.N2 = f.reference_contacts;
  } else {
    first = pair_energy(cood, cluster.nb1, cluster.types, natom, true);
    ev.N2 = count_reference_contacts(cood, cluster.nb1, cluster.types, natom);
  }
  ev.E1VDW = first.vdw;
  ev.E1COUL = first.coul;
  ev.N1 = first.contacts;
  ev.E1 = ev.E1COUL + ev.E1VDW;

  if (fast) {
    // An unchanged translation leaves nb2 as the evaluation that computed the sums placed it.
    Cluster::SecondNeighbour& s = cluster.second;
    // The key compares bits, not float values: +0 and -0 differ, and a NaN matches a NaN with the
    // same bits.
    const std::array<std::uint32_t, 3> key{std::bit_cast<std::uint32_t>(ev.Fx), std::bit_cast<std::uint32_t>(ev.Fy),
                                           std::bit_cast<std::uint32_t>(ev.Fz)};
    if (!s.known || s.key != key) {
      place_translated(cood.mol, natom, ev.Fx, ev.Fy, ev.Fz, cluster.nb2);
      s.sums = pair_energy(*fast, cluster.nb2, true);
      s.key = key;
      s.known = true;
    }
    // This comes after E1 is set, because set_second_neighbour computes ETOT from the current
    // ev.E1.
    set_second_neighbour(ev, s.sums);
  } else {
    place_translated(cood.mol, natom, ev.Fx, ev.Fy, ev.Fz, cluster.nb2);
    set_second_neighbour(ev, pair_energy(cood, cluster.nb2, cluster.types, natom, true));
  }
  return ev.ETOT;
}

PairSums pair_energy(const Cluster& cluster, const Coords& copy) {
  // Same kernel choice as evaluate_configuration, without reading or touching the second-neighbour
  // cache.
  if (cluster.kernel == Kernel::reference)
    return pair_energy(cluster.cood, copy, cluster.types, cluster.mol.NATOM, true);
  return pair_energy(cluster.tables, copy, true);
}

}  // namespace packscan
