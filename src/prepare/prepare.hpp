// packscan-prepare's work: from a SMILES, a molecule file or a crystal structure to the text of
// an input file that packscan reads as intended.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "prepare/chemistry.hpp"
#include "prepare/neighbour_fit.hpp"
#include "prepare/structure.hpp"

namespace packscan::prepare {

// Without a crystal: a cubic 10 Å cell.  Its a is not greater than its b, which selects the
// placement whose first neighbour is the molecule turned by a two-fold rotation (a proper
// rotation), never its mirror image.
inline constexpr std::array<double, 6> kDefaultCell{10.0, 10.0, 10.0, 90.0, 90.0, 90.0};
// Without a crystal: a neighbour stacked 3.5 Å above the plane (inside the accepted RZ window),
// slipped along y by half the molecule's stack width (2 Å plus twice MARGW plus its y extent,
// as packscan measures it).  packscan's reference second neighbour is then the molecule moved
// by that width along y, beside it in its plane; a slip of 0 would put it on top of the
// molecule itself and make that reference energy infinite.
inline constexpr double kDefaultStackHeight = 3.5;
NeighbourRecordValues default_neighbour(const std::vector<Atom>& atoms_in_frame, double margw);
// Beyond this heavy-atom RMS distance from the mean plane (Å) the molecule is written with a
// warning: packscan's width and thickness model assumes a flat molecule.
inline constexpr double kFlatLimit = 0.1;

struct Options {
  std::string input;                      // molecule file or .cif; empty when `smiles` is set
  std::optional<std::string> smiles;
  std::optional<ChargeModel> charges;     // default: the file's (MOL2 with charges), else mmff94
  std::optional<std::array<double, 6>> cell;
  std::array<double, 2> margins{0.0, 0.0};  // MARGT, MARGW
  std::optional<NeighbourRecordValues> neighbour;
  int molecule = 0;                       // which of several molecules (1-based); 0: refuse
  bool add_hydrogens = false;
};

// One neighbouring molecule of a crystal, fitted.
struct NeighbourRow {
  std::string operation;
  double distance = 0;        // centroid distance, Å
  bool pure_translation = false;
  NeighbourFit fit;           // the fitted record, RMSD of the double-precision placement
  int candidate = 0;          // 1..3 when written as a candidate, else 0
  double written_rmsd = -1;   // candidates: RMSD of packscan's placement of the written record
};

struct Prepared {
  std::string text;                 // the whole input file
  std::string summary;              // "wrote atp.dat: 36 atoms C22H14, ..." (the tool prefixes its name)
  std::vector<std::string> warnings;  // flatness, and what the crystal reader decided
  // What was written, in file order (for callers that look further than the text).
  std::vector<Atom> atoms;          // in the frame, names in `label`
  std::vector<int> types;
  std::vector<bool> from_source;    // false for a hydrogen added by --add-hydrogens
  std::vector<double> charges;      // as written (5 decimals)
  std::array<double, 6> cell{};
  std::vector<NeighbourRecordValues> candidates;  // as written, in order of preference
  ChargeModel charge_model = ChargeModel::mmff94;
  double plane_rms = 0;             // heavy atoms
  std::string formula;              // "C22H14"
  std::vector<NeighbourRow> neighbours;  // crystal only, nearest first
  std::vector<Atom> chosen_neighbour;  // crystal only: the first candidate's atoms, in the frame
};

// `output_name` is only named in the summary.  Throws PrepareError.
Prepared prepare(const Options& options, const std::string& output_name);

// Type numbers: one per element present, in the order C, N, O, S, F, H, numbered from 1.
// Hydrogen is highest so that packscan's NATM3 counts the heavy atoms; fluorine comes just
// before it, so that in a perfluorinated molecule the fluorines take hydrogen's place.
std::vector<int> type_numbers(const std::vector<std::string>& elements);

// Rounds to 5 decimals so that the written digits sum to exactly zero: the charges are first
// shifted by their mean, and the rounding residue is given, 0.00001 e at a time, to the atoms
// whose exact charge lies closest to the other rounding.
std::vector<double> round_charges(const std::vector<double>& charges);

// "C22H14": carbon, hydrogen, then the others alphabetically.
std::string formula_of(const std::vector<Atom>& atoms);

}  // namespace packscan::prepare
