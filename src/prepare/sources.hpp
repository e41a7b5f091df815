// Where a molecule comes from: a SMILES built into a flat 3D structure, or a molecule file read
// with its bonds (perceived from the coordinates when the file has none).
#pragma once

#include <string>
#include <vector>

#include "prepare/structure.hpp"

namespace packscan::prepare {

// The SMILES as quoted in messages: 'c1ccccc1'.
std::string quoted_smiles(const std::string& smiles);

// Parses the SMILES, adds the hydrogens and builds 3D coordinates with ETKDG (fixed seed, so
// the same SMILES gives the same file) followed by an MMFF94 optimisation, which flattens
// conjugated cores that the distance-geometry embedding leaves slightly puckered.  The result
// carries bonds (Kekulé orders) and formal charges.  Throws PrepareError for a SMILES that does
// not parse, an element outside the six packscan knows (before any 3D work), more than 100
// atoms, several molecules, or an embedding that fails.
Structure structure_from_smiles(const std::string& smiles);

// Every molecule of a molecule file (SDF/MOL, MOL2, PDB, XYZ), each record as read.  Bonds come
// from the file or, when it has none (XYZ), are perceived from the coordinates with their
// orders; partial charges are kept from a MOL2 that carries them.  Throws PrepareError for a
// file that cannot be opened, an unknown extension, or a file with no readable molecule.
std::vector<Structure> read_molecule_file(const std::string& path);

// Bonds and bond orders perceived from the coordinates alone, the way the XYZ route gets them:
// for molecules cut out of a crystal.
std::vector<Bond> perceive_bonds(const std::vector<Atom>& atoms);

}  // namespace packscan::prepare
