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

#include "prepare/chemistry.hpp"
#include "prepare/error.hpp"

namespace packscan::prepare {

std::string quoted_smiles(const std::string& smiles) { return "'" + smiles + "'"; }

namespace {

// ETKDG's random start is seeded so that one SMILES always gives the same file.
constexpr int kEmbedSeed = 20240611;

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
    throw PrepareError(input, "the SMILES holds " + std::to_string(pieces.size()) +
                                  " molecules; give one molecule (a salt or solvate: leave out the "
                                  "counter-ion or solvent)");

  auto params = RDKit::DGeomHelpers::ETKDGv3;
  params.randomSeed = kEmbedSeed;
  int conf_id = -1;
  {
    RDLog::LogStateSetter quiet;
    conf_id = RDKit::DGeomHelpers::EmbedMolecule(*mol, params);
    if (conf_id < 0) {
      // Large fused systems sometimes need random starting coordinates.
      params.useRandomCoords = true;
      conf_id = RDKit::DGeomHelpers::EmbedMolecule(*mol, params);
    }
  }
  if (conf_id < 0) throw PrepareError(input, "cannot build 3D coordinates for the SMILES");
  {
    RDLog::LogStateSetter quiet;
    RDKit::MMFF::MMFFMolProperties props(*mol);
    if (!props.isValid())
      throw PrepareError(input, "MMFF94 has no parameters for this molecule, so no flat 3D structure can be built");
    auto result = RDKit::MMFF::MMFFOptimizeMolecule(*mol, 10000);
    if (result.first != 0) throw PrepareError(input, "the MMFF94 optimisation of the 3D structure did not converge");
  }
  RDKit::MolOps::Kekulize(*mol, true);
  return structure_of(*mol);
}

}  // namespace packscan::prepare
