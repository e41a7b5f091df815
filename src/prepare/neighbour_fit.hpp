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

// Where packscan places the molecule's atoms for a record (double precision): x -> RX - x, then
// the first placement takes (y, z) to (RY + y cos T + z sin T, RZ - y sin T + z cos T) and the
// second to (RY - y cos T + z sin T, RZ + y sin T + z cos T), T = Theta.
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

// Least-squares fit of the record to `neighbour`, both given in the molecule's frame: the
// record whose placement has the smallest paired RMSD against the neighbour, Theta in [0, 180].
//
// For a given Theta the best RX, RY, RZ bring the centroids together, whatever the pairing, and
// for a given pairing the sum of squares is a sinusoid in Theta with a closed-form minimum; so
// the sum over Theta is the lower envelope of one sinusoid per pairing.  Theta is searched on a
// 2-degree grid over the whole range (both ends included), then from each of the six deepest
// valleys the angle and the pairing are improved in turn until the pairing no longer changes.
// Theta outside [0, 180] is never needed as such: where the molecule's own symmetry makes it
// equivalent to an angle inside, the paired RMSD of that angle is the same and the search finds
// it.  Deterministic: no random starts.  Throws std::invalid_argument when the two do not hold
// the same atoms.
NeighbourFit fit_neighbour(const std::vector<Atom>& molecule, const std::vector<Atom>& neighbour,
                           Placement placement);

// packscan accepts a record whose RZ lies strictly between 3 and 6 Å in magnitude.  Judged on
// RZ rounded to the five decimals the record carries, as packscan will read it.
bool record_accepted(const NeighbourRecordValues& record);

struct RankedNeighbour {
  int index = 0;  // into CrystalStructure::neighbours
  NeighbourFit fit;
};

// The candidates to write, in order of preference (at most three): first the nearest of the
// listed neighbours that is not a pure translation and whose fitted record is accepted; when
// none is, the nearest whose fitted record is accepted; then the other accepted ones by
// distance.  Empty when no fitted record is accepted.  `fits` holds one fit per listed
// neighbour, in the same order (std::invalid_argument otherwise).
std::vector<RankedNeighbour> choose_candidates(const CrystalStructure& crystal,
                                               const std::vector<NeighbourFit>& fits);

}  // namespace packscan::prepare
