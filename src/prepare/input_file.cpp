// Molecule files through Open Babel: many formats, and bond perception from coordinates (the
// RDKit of Debian 12 has none).
#include <openbabel/atom.h>
#include <openbabel/bond.h>
#include <openbabel/elements.h>
#include <openbabel/mol.h>
#include <openbabel/obconversion.h>
#include <openbabel/oberror.h>
#include <openbabel/obiter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/core.h>

#include "prepare/error.hpp"
#include "prepare/sources.hpp"

namespace packscan::prepare {

namespace {

// The formats the tool promises; Open Babel would guess others from the extension too, but a
// format we have not tried is better refused than half understood.
const char* format_for(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".sdf" || ext == ".sd" || ext == ".mol") return "sdf";
  if (ext == ".mol2") return "mol2";
  if (ext == ".pdb" || ext == ".ent") return "pdb";
  if (ext == ".xyz") return "xyz";
  return nullptr;
}

Structure structure_of(OpenBabel::OBMol& mol, bool keep_charges) {
  Structure s;
  FOR_ATOMS_OF_MOL(a, mol) {
    const unsigned z = a->GetAtomicNum();
    std::string el = z > 0 ? OpenBabel::OBElements::GetSymbol(z) : "Xx";
    s.atoms.push_back(Atom{el, Vec3{a->GetX(), a->GetY(), a->GetZ()}, {}});
    s.formal_charges.push_back(a->GetFormalCharge());
  }
  FOR_BONDS_OF_MOL(b, mol) {
    int order = static_cast<int>(b->GetBondOrder());
    if (order < 1 || order > 3) order = b->IsAromatic() ? 4 : 1;
    s.bonds.push_back(Bond{static_cast<int>(b->GetBeginAtomIdx()) - 1, static_cast<int>(b->GetEndAtomIdx()) - 1, order});
  }
  if (keep_charges) {
    std::vector<double> q;
    bool any = false;
    // Read straight from the atoms: asking the molecule would start a charge model.
    FOR_ATOMS_OF_MOL(a, mol) {
      q.push_back(a->GetPartialCharge());
      any = any || q.back() != 0.0;
    }
    if (any) s.charges = std::move(q);
  }
  return s;
}

}  // namespace

std::vector<Structure> read_molecule_file(const std::string& path) {
  OpenBabel::obErrorLog.StopLogging();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw PrepareError(path, "is a folder, not a molecule file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PrepareError(path, fmt::format("cannot open the file: {}", std::strerror(errno)));
  const char* format = format_for(path);
  if (!format)
    throw PrepareError(path, "unrecognised file type; give an .sdf, .mol, .mol2, .pdb, .xyz or .cif file, or --smiles");

  OpenBabel::OBConversion conv;
  if (!conv.SetInFormat(format)) throw PrepareError(path, fmt::format("Open Babel lacks its {} reader", format));
  const bool mol2 = std::strcmp(format, "mol2") == 0;
  std::vector<Structure> out;
  OpenBabel::OBMol mol;
  bool ok = conv.Read(&mol, &in);
  while (ok) {
    if (mol.NumAtoms() > 0) {
      const bool charged = mol2 && mol.HasPartialChargesPerceived();
      out.push_back(structure_of(mol, charged));
    }
    mol.Clear();
    ok = conv.Read(&mol);
  }
  if (out.empty()) throw PrepareError(path, fmt::format("no molecule could be read from the file as {}", format));
  return out;
}

std::vector<Bond> perceive_bonds(const std::vector<Atom>& atoms) {
  OpenBabel::obErrorLog.StopLogging();
  OpenBabel::OBMol mol;
  mol.BeginModify();
  for (const auto& a : atoms) {
    OpenBabel::OBAtom* ob = mol.NewAtom();
    ob->SetAtomicNum(static_cast<int>(OpenBabel::OBElements::GetAtomicNum(a.element.c_str())));
    ob->SetVector(a.position[0], a.position[1], a.position[2]);
  }
  mol.EndModify();
  // The same two steps as Open Babel's XYZ reader, so crystal and XYZ molecules agree.
  mol.ConnectTheDots();
  mol.PerceiveBondOrders();
  return structure_of(mol, false).bonds;
}

}  // namespace packscan::prepare
