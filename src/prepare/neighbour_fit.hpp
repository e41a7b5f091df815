// Fitting the neighbour record to a real neighbouring molecule.  packscan builds its first
// neighbour from the record (RX, RY, RZ, Theta) as the molecule mirrored in x and turned about
// x; the fit finds the record whose placement comes closest to a given neighbour's atoms.
#pragma once

#include <string>
#include <vector>

#include "prepare/structure.hpp"

namespace packscan::prepare {

// Which of packscan's two placements of the first neighbour a cell selects: the first when
// its a is strictly greater than its b, the second otherwise.
enum class Placement { a_greater_than_b, a_not_greater_than_b };

Placement placement_for_cell(double a, double b);

struct NeighbourRecordValues {
  double rx = 0, ry = 0, rz = 0, theta = 0;  // Å, Å, Å, degrees in [0, 180]
};

// Where packscan places the molecule's atoms for a record (double precision).
std::vector<Vec3> place_first_neighbour(const std::vector<Atom>& molecule,
                                        const NeighbourRecordValues& record, Placement placement);

// Root-mean-square distance between two copies of a molecule, the atoms paired one to one
// within each element in the pairing that makes it smallest.
// Throws std::invalid_argument when the two do not hold the same elements the same number of
// times.
double paired_rmsd(const std::vector<Atom>& a, const std::vector<Atom>& b);

struct NeighbourFit {
  NeighbourRecordValues record;
  double rmsd = 0;  // of the placed copy against the neighbour, paired as above
};

// Least-squares fit of the record to `neighbour`, both given in the molecule's frame.
NeighbourFit fit_neighbour(const std::vector<Atom>& molecule, const std::vector<Atom>& neighbour,
                           Placement placement);

// packscan accepts a record whose RZ lies strictly between 3 and 6 Å in magnitude.
bool record_accepted(const NeighbourRecordValues& record);

struct RankedNeighbour {
  int index = 0;  // into CrystalStructure::neighbours
  NeighbourFit fit;
};

// The candidates to write, in order of preference (at most three): first the nearest of the
// listed neighbours that is not a pure translation and whose fitted record is accepted; when
// none is, the nearest whose fitted record is accepted; then the other accepted ones by
// distance.  Empty when no fitted record is accepted.
std::vector<RankedNeighbour> choose_candidates(const CrystalStructure& crystal,
                                               const std::vector<NeighbourFit>& fits);

}  // namespace packscan::prepare
