/*
 * Chemistry steps of input preparation, built on RDKit. They cover element and atom-count limits,
 * splitting a structure into bonded fragments and extracting one, completing a molecule with
 * hydrogens under a neutrality check, and partial charges from the file, Gasteiger or MMFF94.
 * graph_of turns a Structure into an RDKit molecule with one conformer, and sanitize validates it.
 * complete_molecule and partial_charges each build and sanitise their own copy, so neither changes
 * the Structure passed in. The output of complete_molecule is kekulised, with bond orders 1 to 3.
 */
#include "prepare/chemistry.hpp"

#include <sstream>

#include <GraphMol/RDKitBase.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/GraphMol.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/PartialCharges/GasteigerCharges.h>
#include <GraphMol/PeriodicTable.h>
#include <RDGeneral/RDLog.h>

#include <array>
#include <cmath>
#include <memory>
#include <numeric>

#include <fmt/core.h>

#include "prepare/error.hpp"

namespace packscan::prepare {

// Returns "?" for a value outside the three enumerators.
const char* charge_model_name(ChargeModel m) {
  switch (m) {
    case ChargeModel::mmff94: return "mmff94";
    case ChargeModel::gasteiger: return "gasteiger";
    case ChargeModel::file: return "file";
  }
  return "?";
}

// Bare symbols, matched exactly, so "Cl" or a lower-case "c" is refused.
bool known_element(const std::string& element) {
  static constexpr std::array<const char*, 6> kKnown{"S", "C", "H", "N", "O", "F"};
  for (const char* k : kKnown)
    if (element == k) return true;
  return false;
}

namespace {

std::string atom_phrase(const std::vector<Atom>& atoms, std::size_t i) {
  return atoms[i].label.empty() ? fmt::format("atom {}", i + 1) : fmt::format("atom {} ({})", i + 1, atoms[i].label);
}

}  // namespace

// Throws at the first unknown element, naming the atom by its 1-based number and its label when it
// has one.
void check_elements(const std::vector<Atom>& atoms, const std::string& input) {
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (!known_element(atoms[i].element))
      throw PrepareError(input, fmt::format("{} is {}; packscan knows only S, C, H, N, O and F", atom_phrase(atoms, i),
                                            atoms[i].element));
}

// The count includes hydrogens: 100 atoms pass, 101 throw.
void check_atom_count(std::size_t atoms, const std::string& input) {
  if (atoms > 100)
    throw PrepareError(input,
                       fmt::format("the molecule has {} atoms, hydrogens included; packscan takes at most 100", atoms));
}

// Union-find over the bonds, with path halving in find. Fragments come out ordered by their lowest
// atom, each listing its atoms in ascending order. Example: four atoms with bonds 0-2 and 1-3 give
// {0, 2} and {1, 3}, and an atom with no bonds forms its own fragment.
std::vector<std::vector<int>> fragments(const Structure& s) {
  const int n = static_cast<int>(s.atoms.size());
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int i) {
    while (parent[static_cast<std::size_t>(i)] != i) i = parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    return i;
  };
  for (const auto& b : s.bonds) {
    const int x = find(b.first), y = find(b.second);
    // Linking the larger root under the smaller keeps each root at the lowest index of its
    // fragment.
    if (x != y) parent[static_cast<std::size_t>(std::max(x, y))] = std::min(x, y);
  }
  std::vector<std::vector<int>> out;
  std::vector<int> slot(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const int r = find(i);
    if (slot[static_cast<std::size_t>(r)] < 0) {
      slot[static_cast<std::size_t>(r)] = static_cast<int>(out.size());
      out.emplace_back();
    }
    out[static_cast<std::size_t>(slot[static_cast<std::size_t>(r)])].push_back(i);
  }
  return out;
}

// Copies the atoms in keep's order, renumbering them from 0. index maps old positions to new ones,
// with -1 for dropped atoms, so a bond survives only when both its ends are kept. Formal and
// partial charges follow the same order, but only when the source has them.
Structure sub_structure(const Structure& s, const std::vector<int>& keep) {
  Structure out;
  std::vector<int> index(s.atoms.size(), -1);
  for (std::size_t k = 0; k < keep.size(); ++k) {
    const auto i = static_cast<std::size_t>(keep[k]);
    index[i] = static_cast<int>(k);
    out.atoms.push_back(s.atoms[i]);
    if (!s.formal_charges.empty()) out.formal_charges.push_back(s.formal_charges[i]);
  }
  for (const auto& b : s.bonds) {
    const int a = index[static_cast<std::size_t>(b.first)], c = index[static_cast<std::size_t>(b.second)];
    if (a >= 0 && c >= 0) out.bonds.push_back(Bond{a, c, b.order});
  }
  if (s.charges) {
    std::vector<double> q;
    for (int i : keep) q.push_back((*s.charges)[static_cast<std::size_t>(i)]);
    out.charges = std::move(q);
  }
  return out;
}

namespace {

// Atoms are added in Structure order, so RDKit atom i is Structure atom i. The ownership arguments
// of addAtom and addConformer hand each atom and the conformer to the molecule.
std::unique_ptr<RDKit::RWMol> graph_of(const Structure& s) {
  auto mol = std::make_unique<RDKit::RWMol>();
  const auto* table = RDKit::PeriodicTable::getTable();
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    auto* a = new RDKit::Atom(table->getAtomicNumber(s.atoms[i].element));
    if (!s.formal_charges.empty()) a->setFormalCharge(s.formal_charges[i]);
    mol->addAtom(a, false, true);
  }
  for (const auto& b : s.bonds) {
    // Orders 2, 3 and 4 map to double, triple and aromatic; any other order becomes single.
    auto type = RDKit::Bond::SINGLE;
    if (b.order == 2) type = RDKit::Bond::DOUBLE;
    if (b.order == 3) type = RDKit::Bond::TRIPLE;
    if (b.order == 4) type = RDKit::Bond::AROMATIC;
    const auto i = static_cast<unsigned>(b.first), j = static_cast<unsigned>(b.second);
    mol->addBond(i, j, type);
    // An aromatic bond also marks both its atoms aromatic, so the flags on atoms and bonds agree
    // before sanitising.
    if (type == RDKit::Bond::AROMATIC) {
      mol->getBondBetweenAtoms(i, j)->setIsAromatic(true);
      mol->getAtomWithIdx(i)->setIsAromatic(true);
      mol->getAtomWithIdx(j)->setIsAromatic(true);
    }
  }
  auto* conf = new RDKit::Conformer(static_cast<unsigned>(s.atoms.size()));
  for (std::size_t i = 0; i < s.atoms.size(); ++i) {
    const auto& p = s.atoms[i].position;
    conf->setAtomPos(static_cast<unsigned>(i), RDGeom::Point3D(p[0], p[1], p[2]));
  }
  conf->set3D(true);
  mol->addConformer(conf, true);
  return mol;
}

void sanitize(RDKit::RWMol& mol, const std::string& input) {
  // Quiets RDKit's logging for this scope, so a refused molecule is reported only through the
  // PrepareError.
  RDLog::LogStateSetter quiet;
  try {
    // The clean-up step of sanitising rewrites a pentavalent nitro group as [N+](=O)[O-].
    RDKit::MolOps::sanitizeMol(mol);
  } catch (const std::exception& e) {
    throw PrepareError(input,
                       fmt::format("the bonds do not make a valid molecule ({}); check the structure or its hydrogens",
                                   e.what()));
  }
}

}  // namespace

Structure complete_molecule(const Structure& s, bool add_hydrogens, const std::string& input) {
  auto mol = graph_of(s);
  sanitize(*mol, input);
  // Implicit hydrogens are counted after sanitising. first_missing is an RDKit index, which equals
  // the Structure index because graph_of keeps the order.
  int missing = 0;
  std::size_t first_missing = 0;
  for (const auto* a : mol->atoms())
    if (a->getNumImplicitHs() > 0) {
      if (missing == 0) first_missing = a->getIdx();
      missing += static_cast<int>(a->getNumImplicitHs());
    }
  if (missing > 0) {
    if (!add_hydrogens)
      throw PrepareError(input, fmt::format("{} hydrogen atoms are missing (the first at {}, {}); give every hydrogen "
                                            "position, or --add-hydrogens to place them",
                                            missing, atom_phrase(s.atoms, first_missing),
                                            s.atoms[first_missing].element));
    // Adds the hydrogens with coordinates, then sanitises the enlarged molecule again.
    RDKit::MolOps::addHs(*mol, false, true);
    sanitize(*mol, input);
  }
  int total_charge = 0;
  // Sums the formal charges as they stand after sanitising, which can set them, for example on a
  // rewritten nitro group.
  for (const auto* a : mol->atoms()) total_charge += a->getFormalCharge();
  if (total_charge != 0)
    throw PrepareError(input, fmt::format("the formal charges sum to {:+}; packscan needs a neutral molecule (an ion "
                                          "drives its neighbours apart)",
                                          total_charge));

  // Kekulising with aromatic flags cleared turns aromatic bonds into single and double ones, so
  // the loop below sees orders 1 to 3.
  RDKit::MolOps::Kekulize(*mol, true);
  Structure out;
  const auto& conf = mol->getConformer();
  for (const auto* a : mol->atoms()) {
    const auto p = conf.getAtomPos(a->getIdx());
    // Indices past the input's atom count belong to added hydrogens, which get no label.
    const std::string label = a->getIdx() < s.atoms.size() ? s.atoms[a->getIdx()].label : std::string();
    out.atoms.push_back(Atom{a->getSymbol(), Vec3{p.x, p.y, p.z}, label});
    out.formal_charges.push_back(a->getFormalCharge());
  }
  for (const auto* b : mol->bonds()) {
    int order = 1;
    if (b->getBondType() == RDKit::Bond::DOUBLE) order = 2;
    if (b->getBondType() == RDKit::Bond::TRIPLE) order = 3;
    out.bonds.push_back(Bond{static_cast<int>(b->getBeginAtomIdx()), static_cast<int>(b->getEndAtomIdx()), order});
  }
  // File charges are kept only when the atom count is unchanged, so adding hydrogens drops them.
  if (s.charges && s.charges->size() == out.atoms.size()) out.charges = s.charges;
  return out;
}

std::vector<double> partial_charges(const Structure& s, ChargeModel model, const std::string& input) {
  // The file model returns the Structure's own charges. The other models build a molecule of the
  // same atoms without adding hydrogens, so q holds one entry per atom.
  if (model == ChargeModel::file) {
    if (!s.charges) throw PrepareError(input, "the file carries no partial charges; choose --charges mmff94 or gasteiger");
    return *s.charges;
  }
  auto mol = graph_of(s);
  sanitize(*mol, input);
  std::vector<double> q(s.atoms.size(), 0.0);
  if (model == ChargeModel::gasteiger) {
    // Runs 12 iterations and throws on missing parameters. A non-finite result is refused below.
    RDKit::computeGasteigerCharges(*mol, q, 12, true);
    for (double v : q)
      if (!std::isfinite(v)) throw PrepareError(input, "the Gasteiger charges are not finite for this molecule");
    return q;
  }
  RDLog::LogStateSetter quiet;
  RDKit::MMFF::MMFFMolProperties props(*mol);
  // An invalid property set means MMFF94 typing failed for this molecule, so no charges are read.
  if (!props.isValid())
    throw PrepareError(input, "MMFF94 has no atom types for this molecule; choose --charges gasteiger");
  for (unsigned i = 0; i < q.size(); ++i) q[i] = props.getMMFFPartialCharge(i);
  return q;
}

}  // namespace packscan::prepare
