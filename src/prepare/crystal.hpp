// A small-molecule crystal structure (CIF) as packscan-prepare needs it: the cell, one whole
// molecule and its nearest neighbouring molecules, each as a copy made by a symmetry operation.
//
// How the file is read (gemmi's CIF parser; the geometry is done here):
//   - The structure is the one data block with _atom_site_fract_x; a file with several such
//     blocks is refused rather than guessed at.
//   - Symmetry: the operations the file lists (_space_group_symop_operation_xyz or
//     _symmetry_equiv_pos_as_xyz), else those of its Hall symbol.  A Hermann-Mauguin symbol alone
//     is not used: it does not fix the origin or cell choice.
//   - Elements from _atom_site_type_symbol (else the label), with standard capitalisation;
//     deuterium counts as hydrogen.  Sites flagged as dummies (calc_flag "dum") are skipped.
//   - Bonds: two atoms are bonded when closer than the sum of their covalent radii + 0.45 A
//     (never H-H).  Molecules grow over bonds across symmetry operations and cell edges, so a
//     molecule on an inversion centre, listed half, comes out whole.
//   - Disorder: an atom on a special position whose occupancy is 1/m (m the order of its site
//     symmetry, an old convention) is a full atom.  Within each disorder assembly, the disorder
//     group of highest mean occupancy is kept and the others are left out, provided it is higher
//     by more than 0.02; otherwise (50:50) the file is refused.  Partly occupied atoms without a
//     group are kept above one half and left out below; an occupancy of one half is refused.  A
//     negative disorder group (disorder across a symmetry element) is refused.  Atoms of one
//     molecule closer than 0.7 A are unresolved alternatives and are refused.  What was left out
//     is said in CrystalStructure::notes.
//   - Distinct molecules: the sites fall into groups that bond to each other (through any
//     symmetry image); each group is one distinct molecule of the asymmetric unit (Z' > 1, a salt,
//     a solvate).  They are numbered in the order of their first atom in the file.
//   - The reference molecule: the chosen group's first listed atom at the position the file
//     lists, and everything bonded to it.  Its atoms come in this order: the listed atoms
//     (moved by a lattice vector where the molecule crosses a cell edge) in the file's order,
//     then each part made by symmetry, by operation in the file's order, then by lattice
//     translation, each in the file's order.  An atom made by
//     symmetry keeps the label of its site, so labels repeat in a molecule on a symmetry element.
//   - Hydrogens: a carbon with fewer than three bonded neighbours (other than an sp carbon with two
//     neighbours in a line) is missing hydrogen positions.  Refused unless `add_hydrogens`; then
//     the molecule comes back with the atoms the file lists (heavy atoms only when it lists no
//     hydrogens) and a note says so.
//   - Neighbours: every copy of the reference molecule made by a symmetry operation and a lattice
//     translation, the reference itself excepted, sorted by the distance of its centroid (all
//     atoms equally weighted) from the reference's.  Ties (equal to 1e-6 A) are ordered by the
//     operation's place in the file's list (the identity first), then by the translation; the list is never cut inside
//     a run of equal distances, so it can hold more than `neighbour_count`.  A copy reached by
//     several operations (the molecule sits on a symmetry element) is named by a pure translation
//     when one reaches it, else by the first operation in the file's order.  The operation
//     string has the translation folded in ("-x+3/2,y+1/2,-z") and applies to the reference
//     molecule's fractional coordinates; neighbour atom i is the image of reference atom i.
//   - `pure_translation`: the copy is the reference moved by a lattice vector, centring vectors
//     included (an operation whose rotation part is the identity).
#pragma once

#include <string>

#include "prepare/structure.hpp"

namespace packscan::prepare {

struct CrystalOptions {
  int molecule = 0;              // which molecule of several (1-based); 0: refuse when several
  bool add_hydrogens = false;    // accept a structure without hydrogen positions
  int neighbour_count = 6;       // how many neighbouring molecules to list (nearest first)
};

// Reads `path`; throws PrepareError naming the file for an unreadable CIF, a structure without
// cell or symmetry, without hydrogen positions (unless allowed), with disorder that cannot be
// resolved, with atoms bonded into an endless chain or network, or with several distinct
// molecules when `molecule` does not name one.  Coordinates are Cartesian in the crystal's own
// axes (a along x, b in the x-y plane), not yet in the molecule's frame.
CrystalStructure read_crystal(const std::string& path, const CrystalOptions& options);

}  // namespace packscan::prepare
