/*
 * Turns one molecule, given as a SMILES string, a molecule file or (in builds with crystal
 * support) a CIF crystal, into the text of packscan's input file. prepare reads the source, picks
 * one molecule, completes it, gives it charges and the standard frame, and puts the atoms of the
 * highest type last. It then writes every record through packscan's own layouts: the cell, the
 * atoms, up to three neighbour candidates, the marker and the coordinates with charges. For a
 * crystal, each listed neighbour is fitted and ranked to choose the candidates; otherwise a given
 * or default record is used. The finished text is read back with packscan's reader to confirm the
 * atom count and the accepted record, and for a crystal the RMSD of packscan's own placement is
 * measured.
 */
#include "prepare/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include <fmt/core.h>

#include "geometry/placement.hpp"
#include "input/molecule_reader.hpp"
#include "input/neighbour_search.hpp"
#include "prepare/error.hpp"
#include "prepare/frame.hpp"
#include "prepare/sources.hpp"
#include "run/failure.hpp"
#include "run/record_stream.hpp"
#ifdef PACKSCAN_HAVE_CRYSTAL
#include "prepare/crystal.hpp"
#endif

namespace packscan::prepare {

namespace {

// Type numbers go, in this order, to the elements that are present, so H, when present, always
// gets the highest number; C, O and H alone give C=1, O=2, H=3.
constexpr std::array<const char*, 6> kTypeOrder{"C", "N", "O", "S", "F", "H"};

// Compares the extension case-insensitively, so "x.CIF" counts; a path with no extension gives an
// empty string and is not a CIF.
bool is_cif(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".cif";
}

// The molecule the options name among several (records of a file, pieces of a record).
Structure choose_molecule(std::vector<Structure> pieces, int wanted, const std::string& input) {
  if (pieces.size() == 1 && wanted <= 1) return std::move(pieces.front());
  if (wanted == 0)
    throw PrepareError(input, fmt::format("holds {} molecules (several records, or a salt or solvate); "
                                          "name the one to prepare with --molecule N",
                                          pieces.size()));
  if (wanted < 1 || static_cast<std::size_t>(wanted) > pieces.size())
    throw PrepareError(input, fmt::format("--molecule {} asks for a molecule the input does not have (it holds {})",
                                          wanted, pieces.size()));
  return std::move(pieces[static_cast<std::size_t>(wanted - 1)]);
}

// A record of one fragment is kept whole; any other becomes one sub-structure per fragment, in
// order, so --molecule N counts pieces across all records of the file.
std::vector<Structure> split(const std::vector<Structure>& records) {
  std::vector<Structure> out;
  for (const auto& r : records) {
    const auto parts = fragments(r);
    if (parts.size() == 1) {
      out.push_back(r);
      continue;
    }
    for (const auto& p : parts) out.push_back(sub_structure(r, p));
  }
  return out;
}

// Lengths to three decimals and Theta to two, comma-separated in the same form as the --neighbour
// argument.
std::string describe(const NeighbourRecordValues& r) {
  return fmt::format("{:.3f},{:.3f},{:.3f},{:.2f}", r.rx, r.ry, r.rz, r.theta);
}

struct Source {
  Structure molecule;
  std::vector<std::string> notes;
  std::optional<CrystalStructure> crystal;
};

// A SMILES string takes precedence over the input path, and a CIF is recognised only by its
// extension. `input` is only the name used in error messages. Molecule-file records are split into
// pieces before one is chosen.
Source read_source(const Options& o, const std::string& input) {
  Source src;
  if (o.smiles) {
    src.molecule = structure_from_smiles(*o.smiles);
    return src;
  }
  if (is_cif(o.input)) {
#ifdef PACKSCAN_HAVE_CRYSTAL
    CrystalOptions co;
    co.molecule = o.molecule;
    co.add_hydrogens = o.add_hydrogens;
    // The crystal reader is asked for six neighbours; each becomes one row of the table and one
    // fit.
    co.neighbour_count = 6;
    src.crystal = read_crystal(o.input, co);
    src.molecule = src.crystal->molecule;
    src.notes = src.crystal->notes;
    return src;
#else
    throw PrepareError(input, "this build of packscan-prepare reads no crystal structures (built without gemmi)");
#endif
  }
  auto records = read_molecule_file(o.input);
  src.molecule = choose_molecule(split(records), o.molecule, input);
  return src;
}

// The written file read back with packscan's own reader: the molecule as packscan sees it and
// the neighbour record it accepts.
struct ReadBack {
  Cood cood;
  MoleculeInfo mol;
  NeighbourRecord neighbour;
};

// Parses the text as if it were the file atp.dat, and the reader's report goes to a stream that is
// discarded. The molecule is read first and the neighbour record searched for after it, following
// the order of the records in the file.
std::unique_ptr<ReadBack> read_back(const std::string& text) {
  auto rb = std::make_unique<ReadBack>();
  std::istringstream in(text);
  std::ostringstream report;
  RecordInput input(in, "atp.dat");
  RecordOutput out(report, "report");
  read_molecule(input, out, rb->cood, rb->mol);
  find_neighbour_record(input, out, rb->neighbour);
  return rb;
}

#ifdef PACKSCAN_HAVE_CRYSTAL
// The RMSD of packscan's own placement (single precision, the reader's values) of the first
// neighbour against the crystal's neighbour, both in the molecule's frame.
// Only the atoms of `measured` take part: hydrogens added to a crystal's molecule have no
// counterpart in its neighbours.
double placed_rmsd(const ReadBack& rb, const std::vector<std::string>& elements, const std::vector<bool>& measured,
                   const std::vector<Atom>& neighbour) {
  // Works in float from the values the reader parsed, as packscan does. place_rotated takes the
  // cosine and sine of half of Theta, and DEG turns degrees into radians.
  const float th = rb.neighbour.Theta;
  const float C2 = std::cos((0.5f * th) * DEG);
  const float S2 = std::sin((0.5f * th) * DEG);
  Coords placed;
  place_rotated(rb.cood.mol, rb.mol.NATOM, C2, S2, rb.neighbour.RY, rb.neighbour.RZ, rb.neighbour.RX,
                first_neighbour_placement(rb.cood), placed);
  // Only measured atoms enter the copy, so its elements match the neighbour's; otherwise
  // paired_rmsd throws.
  std::vector<Atom> copy;
  for (int j = 0; j < rb.mol.NATOM; ++j)
    if (measured[static_cast<std::size_t>(j)])
      copy.push_back(Atom{elements[static_cast<std::size_t>(j)],
                        Vec3{placed.X[static_cast<std::size_t>(j)], placed.Y[static_cast<std::size_t>(j)],
                             placed.Z[static_cast<std::size_t>(j)]},
                        {}});
  return paired_rmsd(copy, neighbour);
}
#endif

// Judges the record as packscan would: RZ narrowed to float and tested under the neighbour name.
bool accepted(const NeighbourRecordValues& r) { return accept_candidate(kNeighbourName, static_cast<float>(r.rz)); }

}  // namespace

// Elements missing from kTypeOrder get 0. For example {H, C, O, H} gives C=1, O=2, H=3 and so {3,
// 1, 2, 3}.
std::vector<int> type_numbers(const std::vector<std::string>& elements) {
  std::map<std::string, int> number;
  int next = 1;
  for (const char* e : kTypeOrder)
    if (std::find(elements.begin(), elements.end(), e) != elements.end()) number[e] = next++;
  std::vector<int> out;
  for (const auto& e : elements) {
    const auto it = number.find(e);
    out.push_back(it == number.end() ? 0 : it->second);
  }
  return out;
}

// Subtracts the mean so that the charges sum to zero, counts them in units of 1e-5 e and rounds
// each one, then spreads the rounding error over the atoms. For example, 0.333334, 0.333333 and
// -0.666667 round to 33333, 33333 and -66667, which sum to -1. The first atom's residual of 0.4 is
// the largest, so it becomes 33334 and the sum is exactly zero.
std::vector<double> round_charges(const std::vector<double>& charges) {
  const std::size_t n = charges.size();
  if (n == 0) return {};
  double mean = 0;
  for (double q : charges) mean += q;
  mean /= static_cast<double>(n);
  std::vector<double> exact(n);
  std::vector<long long> units(n);
  long long sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    exact[i] = (charges[i] - mean) * 1e5;
    units[i] = std::llround(exact[i]);
    sum += units[i];
  }
  // Each step moves one atom by one unit in the direction that cancels the sum, choosing the
  // atom whose exact value lies nearest to the half-way point on that side.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A positive sum needs atoms moved down, and a zero or negative sum needs them moved up; for a
  // zero sum the loop below never runs.
  const long long step = sum > 0 ? -1 : 1;
  // Sorts by the residual signed toward the step, largest first, so the atoms that rounding pushed
  // furthest the wrong way move first; stable_sort keeps index order on ties.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return (exact[a] - static_cast<double>(units[a])) * static_cast<double>(step) >
           (exact[b] - static_cast<double>(units[b])) * static_cast<double>(step);
  });
  // Wraps around the atoms when |sum| exceeds n; each pass lowers |sum| by one, so the loop ends.
  for (std::size_t k = 0; sum != 0; k = (k + 1) % n) {
    units[order[k]] += step;
    sum += step;
  }
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(units[i]) / 1e5;
  return out;
}

// Gives a record with RX and Theta at 0, RZ at the default stack height and RY at half the width
// in y. For example, y from -2 to 3 with margw 1 gives a width of 2 + 2 + 5 = 9 and RY = 4.5.
NeighbourRecordValues default_neighbour(const std::vector<Atom>& atoms, double margw) {
  double lo = 0, hi = 0;  // the extent includes the origin, as packscan's does
  for (const auto& a : atoms) {
    lo = std::min(lo, a.position[1]);
    hi = std::max(hi, a.position[1]);
  }
  const double wid = 2.0 * margw + 2.0 + (hi - lo);
  return NeighbourRecordValues{0.0, 0.5 * wid, kDefaultStackHeight, 0.0};
}

Prepared prepare(const Options& o, const std::string& output_name) {
  const std::string input = o.smiles ? quoted_smiles(*o.smiles) : o.input;
  Source src = read_source(o, input);
  Structure& raw = src.molecule;
  check_elements(raw.atoms, input);
  check_atom_count(raw.atoms.size(), input);
  // Bonds are perceived only when the input gave none and there is more than one atom.
  if (raw.bonds.empty() && raw.atoms.size() > 1) raw.bonds = perceive_bonds(raw.atoms);
  // Only molecule files are re-split here; their records were split earlier on the bonds the file
  // gave, and those may have been absent.
  if (!src.crystal && !o.smiles) {
    // Perceived bonds can show that an XYZ file holds several molecules.
    auto pieces = fragments(raw);
    if (pieces.size() > 1) {
      std::vector<Structure> parts;
      for (const auto& p : pieces) parts.push_back(sub_structure(raw, p));
      raw = choose_molecule(std::move(parts), o.molecule, input);
    }
  }
  // The checks repeat on the completed molecule. Later, from_source treats indices below raw's
  // atom count as atoms from the source.
  Structure mol = complete_molecule(raw, o.add_hydrogens, input);
  check_elements(mol.atoms, input);
  check_atom_count(mol.atoms.size(), input);

  Prepared p;
  for (const auto& n : src.notes) p.warnings.push_back(fmt::format("{}: {}", input, n));
  // An explicit --charges wins; otherwise the file's charges when present, else MMFF94.
  p.charge_model = o.charges ? *o.charges : (mol.charges ? ChargeModel::file : ChargeModel::mmff94);
  std::vector<double> q = partial_charges(mol, p.charge_model, input);
  if (p.charge_model == ChargeModel::file) {
    double sum = 0;
    for (double v : q) sum += v;
    // File charges must sum to within 0.01 e of zero; round_charges then removes what remains by
    // shifting every atom by the mean.
    if (std::abs(sum) > 0.01)
      throw PrepareError(input, fmt::format("the partial charges in the file sum to {:.5f} e, not zero; "
                                            "choose --charges mmff94 or gasteiger",
                                            sum));
  }

  const Frame frame = standard_frame(mol.atoms);
  std::vector<std::string> elements;
  for (const auto& a : mol.atoms) elements.push_back(a.element);
  const std::vector<int> types = type_numbers(elements);
  const int highest = *std::max_element(types.begin(), types.end());
  // The atoms of the highest type (the hydrogens) last: packscan counts contacts of atoms
  // 1..NATM3 only, NATM3 being the number of atoms not of the highest type.
  std::vector<std::size_t> order;
  // Two passes keep the input order within each group. For example, types {3, 1, 2, 3} give the
  // order {1, 2, 0, 3}.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < mol.atoms.size(); ++i)
      if ((types[i] == highest) == (pass == 1)) order.push_back(i);

  // Indexed by original atom, so each charge follows its atom through the reordering below.
  const std::vector<double> rounded = round_charges(q);
  std::map<std::string, int> per_element;
  for (std::size_t i : order) {
    Atom a = mol.atoms[i];
    a.position = frame.apply(a.position);
    // A coordinate that would be written as -0.00000 is written as 0.00000.
    for (double& c : a.position)
      if (std::abs(c) < 5e-6) c = 0.0;
    // Labels count per element in written order (C1, C2, H1, and so on).
    a.label = fmt::format("{}{}", a.element, ++per_element[a.element]);
    p.atoms.push_back(a);
    p.from_source.push_back(i < raw.atoms.size());
    p.types.push_back(types[i]);
    p.charges.push_back(rounded[i]);
  }
  p.formula = hill_formula(p.atoms);

  std::vector<Atom> heavy;
  for (const auto& a : p.atoms)
    if (a.element != "H") heavy.push_back(a);
  p.plane_rms = plane_rms(heavy);
  if (p.plane_rms > kFlatLimit)
    p.warnings.push_back(fmt::format("{}: the molecule is not flat: its heavy atoms lie {:.3f} A (RMS) from their "
                                     "mean plane; packscan's model assumes a flat molecule",
                                     input, p.plane_rms));

  std::string neighbour_phrase;
  if (src.crystal) {
#ifdef PACKSCAN_HAVE_CRYSTAL
    const auto& cr = *src.crystal;
    p.cell = cr.cell;
    if (o.cell) p.cell = *o.cell;
    const Placement placement = placement_for_cell(p.cell[0], p.cell[1]);
    // Only atoms from the source are fitted: hydrogens added to a crystal's molecule have no
    // counterpart in its neighbours.
    std::vector<Atom> in_frame;
    for (std::size_t j = 0; j < p.atoms.size(); ++j)
      if (p.from_source[j]) in_frame.push_back(p.atoms[j]);
    std::vector<NeighbourFit> fits;
    std::vector<std::vector<Atom>> nb_atoms;
    for (const auto& nb : cr.neighbours) {
      std::vector<Atom> atoms = nb.atoms;
      // Each neighbour goes through the same frame as the molecule, so the fit compares both in
      // the molecule's frame.
      for (auto& a : atoms) a.position = frame.apply(a.position);
      fits.push_back(fit_neighbour(in_frame, atoms, placement));
      nb_atoms.push_back(std::move(atoms));
      NeighbourRow row;
      row.operation = nb.operation;
      row.distance = nb.centroid_distance;
      row.pure_translation = nb.pure_translation;
      row.fit = fits.back();
      p.neighbours.push_back(row);
    }
    // A given record replaces the ranking and leaves chosen_neighbour empty; the neighbour it
    // places best is found after the read-back.
    if (o.neighbour) {
      p.candidates.push_back(*o.neighbour);
    } else {
      const auto ranked = choose_candidates(cr, fits);
      if (ranked.empty())
        throw PrepareError(input, "no neighbouring molecule gives a neighbour record that packscan accepts "
                                  "(|RZ| strictly between 3 and 6 A); give one with --neighbour RX,RY,RZ,THETA");
      // Candidate numbers are 1-based and mark the table rows that were written as candidates.
      for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) {
        p.candidates.push_back(ranked[k].fit.record);
        p.neighbours[static_cast<std::size_t>(ranked[k].index)].candidate = static_cast<int>(k) + 1;
      }
      p.chosen_neighbour = nb_atoms[static_cast<std::size_t>(ranked.front().index)];
    }
#endif
  } else {
    p.cell = o.cell ? *o.cell : kDefaultCell;
    p.candidates.push_back(o.neighbour ? *o.neighbour : default_neighbour(p.atoms, o.margins[1]));
    neighbour_phrase =
        fmt::format("neighbour {} {}", describe(p.candidates.front()),
                    o.neighbour ? "(given)" : "(default: stacked 3.5 A above, slipped by half the width)");
  }
  // A ranked crystal candidate is already accepted, so this mainly stops a given or default record
  // that packscan would reject.
  if (!p.candidates.empty() && !accepted(p.candidates.front()))
    throw PrepareError(input, fmt::format("the neighbour record {} would be rejected by packscan: RZ must lie "
                                          "strictly between 3 and 6 A, or -6 and -3 A",
                                          describe(p.candidates.front())));

  // The file, every record through packscan's own layouts.
  std::ostringstream text;
  RecordOutput out(text, output_name);
  // Control characters become '?'. The padding to 16 keeps both compares inside the string. A line
  // showing the neighbour name in columns 7-14, or the marker in columns 1-16, is shifted one
  // column right.
  auto comment = [&](std::string line) {
    // Free text (a file name, a SMILES) must never pass for a neighbour record or the marker.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 32) c = '?';
    const std::string padded = line + std::string(16, ' ');
    if (padded.compare(6, 8, kNeighbourName.view()) == 0 || padded.compare(0, 16, kMarker.view()) == 0) line = " " + line;
    out.put(line + "\n");
  };
  // One record of eight: the six cell values and the two margins.
  std::array<float, 8> cellf{};
  for (int k = 0; k < 6; ++k) cellf[static_cast<std::size_t>(k)] = static_cast<float>(p.cell[static_cast<std::size_t>(k)]);
  cellf[6] = static_cast<float>(o.margins[0]);
  cellf[7] = static_cast<float>(o.margins[1]);
  write_record(out, kCellLayout, cellf[0], cellf[1], cellf[2], cellf[3], cellf[4], cellf[5], cellf[6], cellf[7]);
  for (std::size_t j = 0; j < p.atoms.size(); ++j) {
    const auto& a = p.atoms[j];
    write_record(out, kAtomLayout, static_cast<int>(j + 1), static_cast<float>(a.position[0]),
                 static_cast<float>(a.position[1]), static_cast<float>(a.position[2]), Name4::from(a.label),
                 Name4::from(a.element));
  }
  write_record(out, kAtomLayout, 0);
  write_record(out, kFlagLayout, 0);
  comment(fmt::format(" {} from {}, written by packscan-prepare", p.formula, input));
  comment(fmt::format(" Charges {}; cell {}; ISWAP 0", charge_model_name(p.charge_model),
                      src.crystal ? "of the crystal" : o.cell ? "from --cell" : "default"));
  // The candidates stand 5 records apart, as the reader takes them.  A slot without a
  // candidate holds a short text: its number fields read as blank (zero), so it is rejected
  // rather than ending the run.
  for (std::size_t k = 0; k < 3; ++k) {
    // Each slot is one record followed by four comments, which keeps successive candidates five
    // records apart.
    if (k < p.candidates.size()) {
      const auto& c = p.candidates[k];
      write_record(out, kNeighbourLayout, kNeighbourName, static_cast<float>(c.rx), static_cast<float>(c.ry),
                   static_cast<float>(c.rz), static_cast<float>(c.theta));
    } else {
      comment(" (no further candidate)");
    }
    comment(k == 0 ? " Neighbour candidates: name in columns 7-14, RX RY RZ in 39-68, Theta in 71-80"
                   : " .");
    comment(" .");
    comment(" .");
    comment(" .");
  }
  // The marker precedes the coordinate records, which carry each atom's type, position and rounded
  // charge in written order.
  write_record(out, kMarkerLayout, kMarker);
  comment("  TY          X         Y         Z    CHARGE");
  for (std::size_t j = 0; j < p.atoms.size(); ++j) {
    const auto& a = p.atoms[j];
    write_record(out, kCoordinateLayout, p.types[j], static_cast<float>(a.position[0]), static_cast<float>(a.position[1]),
                 static_cast<float>(a.position[2]), static_cast<float>(p.charges[j]));
  }
  if (!p.neighbours.empty()) {
    comment(" Nearest molecules of the crystal (not read by packscan); RMSD of the fitted placement:");
    comment("   n  operation                  distance        RX        RY        RZ     Theta      RMSD  candidate");
    for (std::size_t k = 0; k < p.neighbours.size(); ++k) {
      const auto& r = p.neighbours[k];
      // The table shows the candidate rank, "-" for a record that is accepted but not written, or
      // "rejected".
      const std::string candidate =
          r.candidate ? fmt::format("{}", r.candidate) : accepted(r.fit.record) ? "-" : "rejected";
      comment(fmt::format(" {:3}  {:<24} {:10.3f} {:9.3f} {:9.3f} {:9.3f} {:9.2f} {:9.3f}  {}", k + 1,
                          r.operation + (r.pure_translation ? " (t)" : ""), r.distance, r.fit.record.rx,
                          r.fit.record.ry, r.fit.record.rz, r.fit.record.theta, r.fit.rmsd, candidate));
    }
  }
  comment(" End of input");
  p.text = text.str();

  // The file as packscan reads it, and the crystal neighbour as packscan's own placement of the
  // written record reproduces it.
  const auto rb = read_back(p.text);
  // The read-back must find every written atom and accept the first neighbour record.
  if (rb->mol.NATOM != static_cast<int>(p.atoms.size()) || !accept_candidate(rb->neighbour.NAME8, rb->neighbour.RZ))
    throw PrepareError(input, "internal error: packscan would not read the written file as intended");
#ifdef PACKSCAN_HAVE_CRYSTAL
  // chosen_neighbour is filled only when the candidates were ranked; p.from_source follows the
  // written order, which is the order the reader returns.
  if (src.crystal && !p.chosen_neighbour.empty()) {
    std::vector<std::string> written_elements;
    for (const auto& a : p.atoms) written_elements.push_back(a.element);
    const double rmsd = placed_rmsd(*rb, written_elements, p.from_source, p.chosen_neighbour);
    for (auto& r : p.neighbours)
      if (r.candidate == 1) {
        r.written_rmsd = rmsd;
        neighbour_phrase = fmt::format("neighbour {} at {:.2f} A, fit RMSD {:.3f} A", r.operation, r.distance, rmsd);
      }
  } else if (src.crystal && !p.neighbours.empty()) {
    // A record given by hand: measured against the neighbour it places best.
    std::vector<std::string> written_elements;
    for (const auto& a : p.atoms) written_elements.push_back(a.element);
    // -1 means no neighbour measured yet; on ties the earlier neighbour is kept.
    double best = -1;
    std::size_t best_k = 0;
    for (std::size_t k = 0; k < src.crystal->neighbours.size(); ++k) {
      std::vector<Atom> atoms = src.crystal->neighbours[k].atoms;
      for (auto& a : atoms) a.position = frame.apply(a.position);
      const double r = placed_rmsd(*rb, written_elements, p.from_source, atoms);
      if (best < 0 || r < best) {
        best = r;
        best_k = k;
        p.chosen_neighbour = atoms;
      }
    }
    p.neighbours[best_k].written_rmsd = best;
    neighbour_phrase = fmt::format("neighbour {} (from --neighbour) nearest {} at {:.2f} A, fit RMSD {:.3f} A",
                                   describe(p.candidates.front()), p.neighbours[best_k].operation,
                                   p.neighbours[best_k].distance, best);
  }
#endif

  // neighbour_phrase stays empty for a crystal whose record was not measured.
  p.summary = fmt::format("wrote {}: {} atoms {}, charges {}, plane RMS {:.3f} A, {}", output_name, p.atoms.size(),
                          p.formula, charge_model_name(p.charge_model), p.plane_rms, neighbour_phrase);
  return p;
}

}  // namespace packscan::prepare
