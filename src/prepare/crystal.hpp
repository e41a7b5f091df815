// A small-molecule crystal structure (CIF) as packscan-prepare needs it: the cell, one whole
// molecule and its nearest neighbouring molecules, each as a copy made by a symmetry operation.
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
// resolved, or with several distinct molecules when `molecule` does not name one.
CrystalStructure read_crystal(const std::string& path, const CrystalOptions& options);

}  // namespace packscan::prepare
