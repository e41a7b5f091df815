/*
 * Turns a CIF file into the raw parts of a crystal: it opens and parses the file, picks the single
 * block holding fractional atom sites, and reads from that block the cell, the orthogonalisation
 * lattice, the symmetry operations and the sites. Every failure goes through refuse(), which
 * throws PrepareError carrying the path, so a caller gets either usable values or an exception.
 * The calls run in order: read_document, then structure_block, then the readers on that block,
 * with make_lattice taking read_cell's result. read_symmetry puts the identity first, and
 * read_sites drops dummy sites while still counting them for default labels.
 */
#include "prepare/crystal_cif.hpp"

#include <gemmi/elem.hpp>
#include <gemmi/numb.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <fmt/core.h>

namespace packscan::prepare::cif_input {

namespace {

// gemmi stores rotation and translation as integers scaled by Op::DEN; dividing gives fractions.
// identity_rotation ignores the translation, so a centring operation such as x+1/2,y+1/2,z also
// counts as one.
SymOp make_op(const gemmi::Op& op) {
  SymOp s;
  s.op = op;
  s.identity_rotation = true;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      s.rot[i][j] = static_cast<double>(op.rot[i][j]) / gemmi::Op::DEN;
      if (op.rot[i][j] != (i == j ? gemmi::Op::DEN : 0)) s.identity_rotation = false;
    }
    s.tran[i] = static_cast<double>(op.tran[i]) / gemmi::Op::DEN;
  }
  return s;
}

// Reading stops at the first non-letter, so "O2-" gives "O" and "C12" gives "C". When two letters
// name no element, the first letter alone is tried. An empty result means unknown, which
// read_sites refuses.
std::string element_of(std::string symbol) {
  // Type symbols may carry a charge or a number ("O2-", "C1"); the element is the leading one
  // or two letters.
  std::string letters;
  for (char ch : symbol) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) break;
    letters += ch;
    if (letters.size() == 2) break;
  }
  if (letters.empty()) return "";
  gemmi::Element el(letters);
  if (el.ordinal() == 0 && letters.size() == 2) el = gemmi::Element(letters.substr(0, 1));
  if (el.ordinal() == 0) return "";
  // Deuterium is hydrogen for the force field.
  if (el.elem == gemmi::El::D) return "H";
  return el.name();
}

bool is_calculated_dummy(const std::string& flag) { return flag == "dum"; }

}  // namespace

// Tags are tried in the order given, so the first listed tag wins even when a later one is present
// too.
const std::string* value(gemmi::cif::Block& block, std::initializer_list<const char*> tags) {
  for (const char* tag : tags)
    if (const std::string* v = block.find_value(tag)) return v;
  return nullptr;
}

// A missing tag yields NAN, which fails the finiteness test. Lengths must be positive and angles
// strictly between 0 and 180 degrees. The two cases get different messages.
std::array<double, 6> read_cell(gemmi::cif::Block& block, const std::string& path) {
  static const std::array<const char*, 6> tags = {"_cell_length_a",    "_cell_length_b",
                                                  "_cell_length_c",    "_cell_angle_alpha",
                                                  "_cell_angle_beta",  "_cell_angle_gamma"};
  std::array<double, 6> cell{};
  for (int i = 0; i < 6; ++i) {
    const std::string* v = block.find_value(tags[i]);
    cell[i] = v ? gemmi::cif::as_number(*v) : NAN;
    const bool sane = i < 3 ? cell[i] > 0 : (cell[i] > 0 && cell[i] < 180);
    if (!std::isfinite(cell[i]) || !sane)
      refuse(path, v ? fmt::format("no usable unit cell: {} is {}", tags[i], *v)
                     : fmt::format("no unit cell: {} is missing", tags[i]));
  }
  return cell;
}

// v2 is the squared volume factor. For alpha = beta = gamma = 90 it is 1, and orth becomes diag(a,
// b, c). A NaN v2 also fails the negated test. The columns of orth are the cell vectors a, b and c
// in Cartesian axes.
Lattice make_lattice(const std::array<double, 6>& cell, const std::string& path) {
  constexpr double deg = 3.14159265358979323846 / 180.0;
  const double a = cell[0], b = cell[1], c = cell[2];
  const double ca = std::cos(cell[3] * deg), cb = std::cos(cell[4] * deg),
               cg = std::cos(cell[5] * deg), sg = std::sin(cell[5] * deg);
  const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (!(v2 > 1e-6)) refuse(path, "no usable unit cell: its angles do not form a cell");
  const double volume = a * b * c * std::sqrt(v2);
  Lattice l;
  l.orth = {{{a, b * cg, c * cb},
             {0, b * sg, c * (ca - cb * cg) / sg},
             {0, 0, volume / (a * b * sg)}}};
  // Rows of the inverse of the upper-triangular orth are the reciprocal vectors.
  const auto& m = l.orth;
  const std::array<std::array<double, 3>, 3> inv = {{
      {1 / m[0][0], -m[0][1] / (m[0][0] * m[1][1]),
       (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / (m[0][0] * m[1][1] * m[2][2])},
      {0, 1 / m[1][1], -m[1][2] / (m[1][1] * m[2][2])},
      {0, 0, 1 / m[2][2]},
  }};
  // Example: for a 90-degree cell inv is diag(1/a, 1/b, 1/c), so the reciprocal lengths are 1/a,
  // 1/b and 1/c.
  for (int i = 0; i < 3; ++i)
    l.reciprocal_length[i] = std::sqrt(inv[i][0] * inv[i][0] + inv[i][1] * inv[i][1] +
                                       inv[i][2] * inv[i][2]);
  return l;
}

// Only the first tag with a non-empty column is read; the break keeps the two lists from being
// mixed. One unreadable operation refuses the whole file.
std::vector<SymOp> read_symmetry(gemmi::cif::Block& block, const std::string& path) {
  std::vector<SymOp> ops;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    gemmi::cif::Column column = block.find_values(tag);
    if (!column || column.length() == 0) continue;
    for (const std::string& raw : column) {
      const std::string text = gemmi::cif::as_string(raw);
      try {
        ops.push_back(make_op(gemmi::parse_triplet(text)));
      } catch (const std::exception& e) {
        refuse(path, fmt::format("cannot read the symmetry operation '{}': {}", text, e.what()));
      }
    }
    break;
  }
  if (ops.empty()) {
    // A Hall symbol names one setting exactly; a Hermann-Mauguin symbol alone does not (origin
    // choices, cell choices), so it is not used.
    if (const std::string* hall =
            value(block, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"})) {
      const std::string text = gemmi::cif::as_string(*hall);
      if (!text.empty()) {
        try {
          // These come in gemmi's sorted order, not in any order taken from the file.
          for (const gemmi::Op& op : gemmi::symops_from_hall(text.c_str()).all_ops_sorted())
            ops.push_back(make_op(op));
        } catch (const std::exception& e) {
          refuse(path, fmt::format("cannot read the Hall symbol '{}': {}", text, e.what()));
        }
      }
    }
  }
  if (ops.empty())
    refuse(path,
           "no symmetry operations (no _space_group_symop_operation_xyz, "
           "_symmetry_equiv_pos_as_xyz or Hall symbol)");
  // std::rotate moves only the identity to the front and keeps the others in their relative order:
  // [A, B, I, C] becomes [I, A, B, C].
  const auto identity = std::find_if(ops.begin(), ops.end(), [](const SymOp& s) {
    return s.identity_rotation && s.op.tran == gemmi::Op::Tran{0, 0, 0};
  });
  if (identity == ops.end()) refuse(path, "the symmetry operations do not include x,y,z");
  // The identity first, so that every site's first image is the site itself.
  std::rotate(ops.begin(), identity, identity + 1);
  return ops;
}

// Columns marked "?" are optional; has2 is false when a column is absent or its value is null.
std::vector<Site> read_sites(gemmi::cif::Block& block, const std::string& path) {
  enum { kX, kY, kZ, kLabel, kSymbol, kOcc, kGroup, kAssembly, kCalc };
  gemmi::cif::Table table =
      block.find("_atom_site_", {"fract_x", "fract_y", "fract_z", "?label", "?type_symbol",
                                 "?occupancy", "?disorder_group", "?disorder_assembly",
                                 "?calc_flag"});
  if (!table.ok() || table.length() == 0)
    refuse(path, "no atom sites with fractional coordinates");
  std::vector<Site> sites;
  int index = 0;
  for (auto row : table) {
    ++index;
    // The skip comes after the increment, so a default label still gives the site's row number in
    // the file.
    if (row.has2(kCalc) && is_calculated_dummy(row.str(kCalc))) continue;
    Site s;
    // A third row without _atom_site_label becomes "atom 3".
    s.label = row.has2(kLabel) ? row.str(kLabel) : fmt::format("atom {}", index);
    const std::string symbol = row.has2(kSymbol) ? row.str(kSymbol) : s.label;
    s.element = element_of(symbol);
    if (s.element.empty())
      refuse(path, fmt::format("atom {} has no known element ('{}')", s.label, symbol));
    for (int k = 0; k < 3; ++k) {
      s.fract[k] = gemmi::cif::as_number(row[kX + k]);
      if (!std::isfinite(s.fract[k]))
        refuse(path, fmt::format("atom {} has no usable coordinates", s.label));
    }
    if (row.has2(kOcc)) {
      s.occupancy = gemmi::cif::as_number(row[kOcc]);
      // Up to 1 + 0.02 is accepted, because CIFs round occupancies.
      if (!std::isfinite(s.occupancy) || s.occupancy < 0 || s.occupancy > 1 + kOccupancyTolerance)
        refuse(path, fmt::format("atom {} has occupancy '{}'", s.label, row[kOcc]));
    }
    if (row.has2(kGroup)) {
      s.disorder_group = row.str(kGroup);
      // Group "0" means no group, the same as an absent value, so downstream code sees only an
      // empty string.
      if (s.disorder_group == "0") s.disorder_group.clear();
    }
    if (row.has2(kAssembly)) s.disorder_assembly = row.str(kAssembly);
    s.covalent_radius = gemmi::Element(s.element).covalent_r();
    sites.push_back(std::move(s));
  }
  if (sites.empty()) refuse(path, "no atom sites with fractional coordinates");
  return sites;
}

gemmi::cif::Document read_document(const std::string& path) {
  std::error_code ec;
  // The directory and openability checks come before the parser runs, so each of these cases gets
  // its own plain message.
  if (std::filesystem::is_directory(path, ec)) refuse(path, "is a directory, not a CIF file");
  {
    std::ifstream probe(path);
    if (!probe) refuse(path, "cannot open the file");
  }
  try {
    return gemmi::cif::read_file(path);
  } catch (const std::exception& e) {
    std::string what = e.what();
    // The parser's message starts with the file name, which the failure already carries.
    if (what.rfind(path, 0) == 0) what = what.substr(path.size());
    while (!what.empty() && (what.front() == ':' || what.front() == ' ')) what.erase(0, 1);
    while (!what.empty() && (what.back() == '.' || what.back() == '\n')) what.pop_back();
    // "12:1: message" -> "line 12: message"
    const size_t colon = what.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(what.begin(), what.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
      const size_t end = what.find(": ", colon + 1);
      if (end != std::string::npos)
        what = fmt::format("line {}: {}", what.substr(0, colon), what.substr(end + 2));
    }
    if (const size_t m = what.find(": "); m != std::string::npos && m + 2 < what.size())
      what[m + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[m + 2])));
    refuse(path, fmt::format("not a CIF file ({})", what));
  }
}

// Exactly one block may have _atom_site_fract_x. With two such blocks the message reads "2 data
// blocks with atom sites".
gemmi::cif::Block& structure_block(gemmi::cif::Document& doc, const std::string& path) {
  if (doc.blocks.empty()) refuse(path, "not a CIF file (no data block)");
  std::vector<gemmi::cif::Block*> with_atoms;
  for (auto& block : doc.blocks)
    if (block.find_values("_atom_site_fract_x")) with_atoms.push_back(&block);
  if (with_atoms.empty()) refuse(path, "no atom sites with fractional coordinates");
  if (with_atoms.size() > 1)
    refuse(path, fmt::format("{} data blocks with atom sites; give a file with one structure",
                             with_atoms.size()));
  return *with_atoms.front();
}

}  // namespace packscan::prepare::cif_input
