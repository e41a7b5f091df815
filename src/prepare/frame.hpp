// The frame packscan assumes for its molecule: the centroid of all atoms at the origin, the
// longest in-plane axis along x, the shorter along y and the plane normal along z.
//
// The axes are the principal axes of the unweighted second moment of all atoms (hydrogens
// included, as the program's width and thickness see them), by decreasing spread.  Signs, so
// that the same molecule gives the same file whichever way it came in and however it lay:
//   - x and y each point towards the side where the third moment of the atoms along the axis is
//     positive (the molecule's "heavier tail");
//   - where the molecule is symmetric across an axis, that moment vanishes (below 0.01 once
//     divided by N and the spreads, which leaves room for measured coordinates); for a
//     centrosymmetric molecule both vanish, and the sign of sum x^3 y then fixes which face
//     looks along +z (a trans-substituted molecule and its flipped copy differ);
//   - the choices still open give the same positions up to the molecule's own symmetry; the
//     first atom (in the input's order) more than 0.01 Å off an axis is put on its positive
//     side, so one input gives one file however it lay;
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
