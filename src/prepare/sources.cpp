#include "prepare/sources.hpp"

#include <sstream>

#include <GraphMol/RDKitBase.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <GraphMol/GraphMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <RDGeneral/RDLog.h>

#include <memory>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "prepare/chemistry.hpp"
#include "prepare/error.hpp"

namespace packscan::prepare {

std::string quoted_smiles(const std::string& smiles) { return fmt::format("'{}'", smiles); }

namespace {

// ETKDG's random start is seeded so that one SMILES always gives the same file.
constexpr int kEmbedSeed = 20240611;
// Several starts, each optimised briefly, the best one to the end: a single ETKDG start can end
// in a slightly twisted local minimum (indigo did, 0.06 Å from flat).  Embedding dominates the
// time (0.8 s a start for 100 atoms with two long chains), so large molecules get fewer starts.
constexpr unsigned kConformers = 4;
constexpr unsigned kConformersLarge = 2;
constexpr std::size_t kLargeAtoms = 60;
// MMFF94s, the variant of MMFF94 for time-averaged structures: delocalised nitrogens (N-H of
// amides, imides, indigo) planar rather than pyramidal.  Its charges are MMFF94's.
constexpr const char* kForceField = "MMFF94s";
constexpr int kScreenIterations = 300;

Structure structure_of(const RDKit::ROMol& mol) {
  Structure s;
  const auto& conf = mol.getConformer();
  for (const auto* a : mol.atoms()) {
    const auto p = conf.getAtomPos(a->getIdx());
    s.atoms.push_back(Atom{a->getSymbol(), Vec3{p.x, p.y, p.z}, {}});
    s.formal_charges.push_back(a->getFormalCharge());
  }
  for (const auto* b : mol.bonds()) {
    int order = 1;
    switch (b->getBondType()) {
      case RDKit::Bond::DOUBLE: order = 2; break;
      case RDKit::Bond::TRIPLE: order = 3; break;
      case RDKit::Bond::AROMATIC: order = 4; break;
      default: order = 1;
    }
    s.bonds.push_back(Bond{static_cast<int>(b->getBeginAtomIdx()), static_cast<int>(b->getEndAtomIdx()), order});
  }
  return s;
}

}  // namespace

Structure structure_from_smiles(const std::string& smiles) {
  const std::string input = quoted_smiles(smiles);
  std::unique_ptr<RDKit::RWMol> mol;
  {
    // The parser's own complaints would go to standard error beside ours.
    RDLog::LogStateSetter quiet;
    try {
      mol.reset(RDKit::SmilesToMol(smiles));
    } catch (const std::exception&) {
      mol.reset();
    }
  }
  if (!mol || smiles.empty()) throw PrepareError(input, "the SMILES does not parse");

  RDKit::MolOps::addHs(*mol);
  Structure graph;
  for (const auto* a : mol->atoms()) graph.atoms.push_back(Atom{a->getSymbol(), {}, {}});
  check_elements(graph.atoms, input);
  check_atom_count(graph.atoms.size(), input);
  for (const auto* b : mol->bonds())
    graph.bonds.push_back(Bond{static_cast<int>(b->getBeginAtomIdx()), static_cast<int>(b->getEndAtomIdx()), 1});
  const auto pieces = fragments(graph);
  if (pieces.size() > 1)
    throw PrepareError(input, fmt::format("the SMILES holds {} molecules; give one molecule (a salt or solvate: "
                                          "leave out the counter-ion or solvent)",
                                          pieces.size()));

  auto params = RDKit::DGeomHelpers::ETKDGv3;
  params.randomSeed = kEmbedSeed;
  std::vector<int> conf_ids;
  {
    RDLog::LogStateSetter quiet;
    const unsigned starts = graph.atoms.size() > kLargeAtoms ? kConformersLarge : kConformers;
    conf_ids = RDKit::DGeomHelpers::EmbedMultipleConfs(*mol, starts, params);
    if (conf_ids.empty()) {
      // Large fused systems sometimes need random starting coordinates.
      params.useRandomCoords = true;
      conf_ids = RDKit::DGeomHelpers::EmbedMultipleConfs(*mol, starts, params);
    }
  }
  if (conf_ids.empty()) throw PrepareError(input, "cannot build 3D coordinates for the SMILES");
  std::vector<std::pair<int, double>> results;
  {
    RDLog::LogStateSetter quiet;
    RDKit::MMFF::MMFFMolProperties props(*mol, kForceField);
    if (!props.isValid())
      throw PrepareError(input, "MMFF94 has no parameters for this molecule, so no flat 3D structure can be built");
    // A short optimisation of every start picks the one to finish: the full optimisation of
    // all of them costs seconds on 100 atoms with long chains.
    RDKit::MMFF::MMFFOptimizeMoleculeConfs(*mol, results, 1, kScreenIterations, kForceField);
  }
  int best = -1;
  for (std::size_t k = 0; k < results.size(); ++k)
    if (results[k].first >= 0 && (best < 0 || results[k].second < results[static_cast<std::size_t>(best)].second))
      best = static_cast<int>(k);
  if (best < 0) throw PrepareError(input, "MMFF94 cannot optimise the 3D structure of this molecule");
  const int keep = conf_ids[static_cast<std::size_t>(best)];
  for (const int id : conf_ids)
    if (id != keep) mol->removeConformer(static_cast<unsigned>(id));
  {
    RDLog::LogStateSetter quiet;
    const auto result = RDKit::MMFF::MMFFOptimizeMolecule(*mol, 20000, kForceField, 10.0, keep);
    if (result.first != 0) throw PrepareError(input, "the MMFF94 optimisation of the 3D structure did not converge");
  }
  RDKit::MolOps::Kekulize(*mol, true);
  return structure_of(*mol);
}

}  // namespace packscan::prepare
