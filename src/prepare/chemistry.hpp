// The one molecule graph every route ends in (RDKit's): bonds with their orders, formal charges,
// explicit hydrogens.  Charges are computed on it alone, so the same molecule gets the same
// charges whether it came from a SMILES, a molecule file, an XYZ file or a crystal.
#pragma once

#include <string>
#include <vector>

#include "prepare/structure.hpp"

namespace packscan::prepare {

enum class ChargeModel { mmff94, gasteiger, file };

const char* charge_model_name(ChargeModel m);

// packscan's own element table: S, C, H, N, O, F.
bool known_element(const std::string& element);

// Throws PrepareError naming `input` and the first atom whose element packscan does not know.
void check_elements(const std::vector<Atom>& atoms, const std::string& input);

// Throws PrepareError when there are more atoms than packscan takes (100).
void check_atom_count(std::size_t atoms, const std::string& input);

// The connected pieces of a structure (by its bonds), each as atom indices in ascending order,
// ordered by their first atom.
std::vector<std::vector<int>> fragments(const Structure& s);

// The atoms `keep` (ascending) of `s` with the bonds among them; charges kept alongside.
Structure sub_structure(const Structure& s, const std::vector<int>& keep);

// Builds the graph from the atoms, bonds and formal charges and checks it: valences that the
// bonds cannot explain (a nitro group perceived as N(=O)=O is rewritten as [N+](=O)[O-]);
// hydrogens missing from the structure (added at computed positions only when
// `add_hydrogens`); formal charges summing to zero.  Returns the structure with every hydrogen
// explicit, bonds in Kekulé orders and the formal charges.  Throws PrepareError naming `input`.
Structure complete_molecule(const Structure& s, bool add_hydrogens, const std::string& input);

// Partial charges from the graph of `s` (complete_molecule's result): MMFF94 or Gasteiger.
// For ChargeModel::file, the charges the structure carries.
std::vector<double> partial_charges(const Structure& s, ChargeModel model, const std::string& input);

}  // namespace packscan::prepare
