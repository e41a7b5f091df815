// The configuration energy of the three-molecule cluster for the current angle (C2, S2),
// spacings (A, B) and an x shift: ETOT = E2 + 2 E1.  It leaves everything it computed in the
// latest evaluation, where the report, the stored records, the snapshots and the slide scan
// read it.
#pragma once

#include <cstdint>

#include "model/pair_kernel.hpp"
#include "run/cood.hpp"

namespace packscan {

// The molecule and its interaction model, fixed for the whole search, the kernel the run's
// pair loops use, and what that kernel keeps from one evaluation to the next.  Evaluations
// write only the two neighbour copies (cood.nb1, cood.nb2): the molecule, its charges and
// types, and the type table stay as they were when the cluster was made, so the fast
// kernel's tables are built once, here.
class Cluster {
 public:
  Cluster(Cood& cood, const MoleculeInfo& mol, const TypeTable& types, Kernel kernel = Kernel::fast);
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  const Cood& cood;  // the molecule and, as the latest evaluation left them, its copies
  Coords& nb1;       // the first neighbour, or a translated copy (cood.nb1)
  Coords& nb2;       // the second neighbour (cood.nb2)
  const MoleculeInfo& mol;
  const TypeTable& types;
  const Kernel kernel;
  const PairTables tables;  // unused by the reference kernel

  // The second neighbour is the molecule moved by (Fx, Fy, Fz), and that translation comes
  // from B, C2 and S2 alone: while it keeps its bits, as after a trial that moved only A or
  // XOFF, the copy's coordinates and therefore its sums and count are the same as last time.
  struct SecondNeighbour {
    bool known = false;
    std::array<std::uint32_t, 3> key{};
    PairSums sums;
  };
  SecondNeighbour second{};
};

// The cluster's energy from a second-neighbour energy and a first-neighbour one, which counts
// twice: ETOT = E2 + 2 E1, written E2 + (E1 + E1).
inline float cluster_energy(float e2, float e1) { return e2 + (e1 + e1); }

// Sets E2VDW, E2COUL, N3 and E2 from the sums of a copy and ETOT with the current E1.
void set_second_neighbour(Evaluation& ev, const PairSums& s);

float evaluate_configuration(float xshift, Cluster& cluster, Evaluation& ev);

// pair_energy with counting of the reference molecule with `copy`, through the cluster's
// kernel.
PairSums pair_energy(const Cluster& cluster, const Coords& copy);

}  // namespace packscan
