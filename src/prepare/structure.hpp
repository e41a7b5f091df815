// What the preparation steps hand each other: a molecule as elements and Cartesian coordinates
// (Ångström), with bonds and charges when its source carries them, and what a crystal adds.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace packscan::prepare {

using Vec3 = std::array<double, 3>;

struct Atom {
  std::string element;  // standard capitalisation: "C", "H", "S", "Cl"
  Vec3 position{};
  std::string label;    // the source's own atom name where it has one ("C1", "H12"), else empty
};

struct Bond {
  int first = 0;   // 0-based atom indices
  int second = 0;
  int order = 1;   // 1, 2, 3; 4 for aromatic
};

struct Structure {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;                     // empty when the source has none (XYZ, a crystal)
  std::optional<std::vector<double>> charges;  // partial charges carried by the source (MOL2)
  std::vector<int> formal_charges;             // per atom where the source gives them, else empty
};

// A neighbouring molecule of a crystal: a whole copy of the reference molecule made by one
// symmetry operation and a lattice translation.
struct CrystalNeighbour {
  std::vector<Atom> atoms;       // Cartesian, the same frame as CrystalStructure::molecule
  std::string operation;         // e.g. "-x+3/2,y+1/2,-z+1", the translation folded in
  double centroid_distance = 0;  // Ångström, from the reference molecule's centroid
  bool pure_translation = false; // related to the reference molecule by a lattice vector only
};

struct CrystalStructure {
  std::array<double, 6> cell{};              // a, b, c (Å), alpha, beta, gamma (degrees)
  std::string space_group;                   // Hermann-Mauguin symbol as the file gives it
  Structure molecule;                        // the whole reference molecule, Cartesian, no bonds
  std::vector<CrystalNeighbour> neighbours;  // nearest first, by centroid distance
  int molecule_count = 1;                    // distinct molecules in the asymmetric unit
  std::vector<std::string> notes;            // what the reader decided for the user to see:
                                             // disorder resolved, molecule taken, no hydrogens
};

}  // namespace packscan::prepare
