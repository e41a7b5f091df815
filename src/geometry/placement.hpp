// Placing the neighbour copies of the molecule in its own frame.
#pragma once

#include "run/cood.hpp"

namespace packscan {

// How the first neighbour sits against the molecule.  Both carry the molecule's z axis to
// (0, sin Theta, cos Theta) and mirror x about xshift/2; they differ in where its y axis goes.
enum class FirstNeighbour {
  rotation_reflection,  // a turn by Theta about x and the mirror in x (determinant -1)
  twofold_rotation,     // a half turn about the axis (0, S2, C2), halfway between the z axes
};

// The first neighbour: the molecule placed as `how` says for the angle Theta (through C2, S2,
// the cosine and sine of Theta/2), then moved by (RY, RZ).
void place_rotated(const Coords& mol, int natom, float C2, float S2, float RY, float RZ,
                   float xshift, FirstNeighbour how, Coords& target);

// The molecule moved by (tx, ty, tz).
void place_translated(const Coords& mol, int natom, float tx, float ty, float tz, Coords& target);

// A cell with a > b (strictly) has the rotation-reflection; any other the two-fold rotation.
inline FirstNeighbour first_neighbour_placement(const Cood& cood) {
  return cood.CELL[0] > cood.CELL[1] ? FirstNeighbour::rotation_reflection
                                     : FirstNeighbour::twofold_rotation;
}

}  // namespace packscan
