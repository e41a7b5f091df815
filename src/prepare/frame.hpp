// The frame packscan assumes for its molecule: the centroid of all atoms at the origin, the
// longest in-plane axis along x, the shorter along y and the plane normal along z.
//
// The axes are the principal axes of the unweighted second moment of all atoms (hydrogens
// included, as the program's width and thickness see them), by decreasing spread.  Signs, so
// that the same molecule gives the same file whichever way it came in:
//   - x and y each point towards the side where the third moment of the atoms along the axis is
//     positive (the molecule's "heavier tail"); when that moment vanishes (|m3| below 1e-6 Å^3,
//     a molecule symmetric across the axis) either sign gives the same set of positions, and the
//     axis is taken with its largest component positive;
//   - z = x × y, so the frame is a proper rotation: a crystal's neighbours keep their
//     handedness when the same frame is applied to them.
#pragma once

#include <array>
#include <vector>

#include "prepare/structure.hpp"

namespace packscan::prepare {

struct Frame {
  Vec3 origin{};                         // the centroid, in the source's coordinates
  std::array<Vec3, 3> axes{};            // unit x, y, z axes, in the source's coordinates
  std::array<double, 3> spread{};        // mean squared distance from the centroid along each axis

  // Source coordinates to frame coordinates.
  Vec3 apply(const Vec3& p) const;
};

// Throws PrepareError (input left empty) for a structure without atoms.
Frame standard_frame(const std::vector<Atom>& atoms);

// Root-mean-square distance of the given atoms from their own least-squares plane, Å (0 for
// fewer than four atoms).
double plane_rms(const std::vector<Atom>& atoms);

}  // namespace packscan::prepare
