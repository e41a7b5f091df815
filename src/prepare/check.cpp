/*
 * Checks an input text for things packscan's own reader accepts but that would still yield a
 * meaningless answer, and collects one message per problem. check_input first splits the text into
 * lines and looks for blanks between digits in the number fields of the first record, the atom
 * records and the second atom block. It then feeds the same text through packscan's molecule
 * reader and neighbour search, sending their echoes to string streams that are either discarded or
 * counted. A reader Failure ends the check with the problems found so far, and the molecule checks
 * run only on a molecule that was read.
 */
#include "prepare/check.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <fmt/core.h>

#include "input/molecule_reader.hpp"
#include "input/neighbour_search.hpp"
#include "prepare/frame.hpp"
#include "run/cood.hpp"
#include "run/failure.hpp"
#include "run/field_scan.hpp"

namespace packscan::prepare {

namespace {

constexpr double kCentreTolerance = 0.01;  // Å
constexpr double kAxisTolerance = 5.0;     // degrees
constexpr double kPi = 3.14159265358979323846;

// Strips leading and trailing blanks only, not tabs. An empty or all-blank string gives an empty
// one.
std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of a CRLF line end, so column positions and line lengths match
    // those of LF-only text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

struct Field {
  int first, last;  // columns, 1-based
};

// Blanks inside a number field are skipped by the reader, so a field shifted across a column
// boundary still reads, as another number: the sign of a column slip.
void blank_digits(const std::vector<std::string>& lines, std::size_t record, std::initializer_list<Field> fields,
                  std::vector<std::string>& problems) {
  // A record past the end of the text, or a field that starts past the end of its line, has
  // nothing to check. A field that the line cuts short is checked as far as it goes, because
  // substr stops at the line's end.
  if (record >= lines.size()) return;
  const std::string& line = lines[record];
  for (const Field f : fields) {
    if (static_cast<std::size_t>(f.first) > line.size()) continue;
    const std::string raw = line.substr(static_cast<std::size_t>(f.first - 1), static_cast<std::size_t>(f.last - f.first + 1));
    const std::string t = trim(raw);
    // Example: columns 6-15 holding "  1 2.50  " trim to "1 2.50", which still has a blank inside,
    // so it is reported under its 1-based record number.
    if (t.find(' ') != std::string::npos)
      problems.push_back(fmt::format("record {}, columns {}-{}: {} has blanks between its digits, which packscan "
                                     "skips (a column slip?)",
                                     record + 1, f.first, f.last, quote_field(raw)));
  }
}

// Follows the reader's layout. First come the eight 10-column fields of the first record. Then
// come the atom records from the second record on, at most records 2 to 102. Then a record two
// past the end of that run. Last is the second atom block, which starts two records after the
// first marker record found within 300 records.
void lexical_checks(const std::vector<std::string>& lines, std::vector<std::string>& problems) {
  blank_digits(lines, 0, {{1, 10}, {11, 20}, {21, 30}, {31, 40}, {41, 50}, {51, 60}, {61, 70}, {71, 80}}, problems);
  std::size_t r = 1;
  for (; r < lines.size() && r <= 101; ++r) {
    int serial = 0;
    const std::string f = lines[r].substr(0, std::min<std::size_t>(4, lines[r].size()));
    // A serial that does not read, or reads as zero, ends the run. So r is the index of the first
    // non-atom record, and natom counts the atom records before it.
    if (!read_int_field(f, serial) || serial == 0) break;
    blank_digits(lines, r, {{1, 4}, {6, 15}, {16, 25}, {26, 35}}, problems);
  }
  const std::size_t natom = r - 1;
  const std::size_t flag = r + 1;
  blank_digits(lines, flag, {{39, 43}}, problems);
  for (std::size_t k = flag + 1; k < lines.size() && k <= flag + 300; ++k)
    if (lines[k].compare(0, 16, kMarker.view()) == 0) {
      // The second block is taken to hold as many records as the atom run, each checked in five
      // fields.
      for (std::size_t j = 0; j < natom; ++j)
        blank_digits(lines, k + 2 + j, {{1, 4}, {6, 15}, {16, 25}, {26, 35}, {36, 45}}, problems);
      break;
    }
}

// The candidates packscan examined (records m, m + 5, m + 10 after the first record named
// "UNIT p  "); a record it never reads cannot mislead it.
void candidate_checks(const std::vector<std::string>& lines, std::size_t examined, std::vector<std::string>& problems) {
  // Only the first kNeighbourScanWindow records are searched, and only the first line naming the
  // neighbour counts. The two appended blanks let a 12- or 13-character line still offer eight
  // characters at columns 7-14.
  for (std::size_t k = 0; k < lines.size() && k < static_cast<std::size_t>(kNeighbourScanWindow); ++k)
    if (lines[k].size() >= 12 && (lines[k] + "  ").compare(6, 8, kNeighbourName.view()) == 0) {
      // Candidate c sits 5 c records below that line, so examined = 3 checks that line and the
      // records 5 and 10 below it.
      for (std::size_t c = 0; c < examined; ++c)
        blank_digits(lines, k + 5 * c, {{39, 48}, {49, 58}, {59, 68}, {71, 80}, {81, 90}}, problems);
      break;
    }
}

struct Reader {
  Cood cood;
  MoleculeInfo mol;
  NeighbourRecord nb;
};

const std::array<std::string, 6> kKnown{"S   ", "C   ", "H   ", "N   ", "O   ", "F   "};

void molecule_checks(const Reader& rd, std::vector<std::string>& problems) {
  const int n = rd.mol.NATOM;
  // An empty molecule gives this one problem and returns, so none of the checks below runs on it.
  if (n == 0) {
    problems.push_back("the molecule has no atoms");
    return;
  }
  std::vector<Atom> atoms;
  for (int j = 0; j < n; ++j) {
    const auto k = static_cast<std::size_t>(j);
    atoms.push_back(Atom{trim(std::string(rd.cood.ELEM[k].view())), Vec3{rd.cood.mol.X[k], rd.cood.mol.Y[k], rd.cood.mol.Z[k]}, {}});
  }
  // The frame is built from the atoms' elements and positions. Its origin is tested against 0.01
  // A, its third axis against z and its first axis against x.
  const Frame f = standard_frame(atoms);
  const double off = std::hypot(f.origin[0], f.origin[1], f.origin[2]);
  if (off > kCentreTolerance)
    problems.push_back(fmt::format("not centred: the centroid of the atoms is at ({:.3f}, {:.3f}, {:.3f}), {:.3f} A "
                                   "from the origin",
                                   f.origin[0], f.origin[1], f.origin[2], off));
  // The plane and long-axis tests run only with at least three atoms.
  if (n >= 3) {
    // The acos of the third axis's absolute z component gives the normal's angle to z. min clamps
    // a component rounded just above 1, for which acos would return NaN.
    const double normal_angle = std::acos(std::min(1.0, std::abs(f.axes[2][2]))) * 180.0 / kPi;
    if (normal_angle > kAxisTolerance)
      problems.push_back(
          fmt::format("not in the x-y plane: the normal of the molecule's plane is {:.1f} degrees from z", normal_angle));
    // A nearly square molecule has no distinct long axis to check.
    const double long_angle = std::acos(std::min(1.0, std::abs(f.axes[0][0]))) * 180.0 / kPi;
    // The long axis is tested only when the first spread exceeds the second by more than 5
    // percent.
    if (f.spread[0] > 1.05 * f.spread[1] && long_angle > kAxisTolerance)
      problems.push_back(
          fmt::format("long axis not along x: the longest axis of the molecule is {:.1f} degrees from x", long_angle));
  }

  // Each charge is rounded to whole units of 1e-5 e before summing, so five-decimal charges that
  // cancel add to exactly zero. For example, 0.12345 and -0.12345 give 12345 - 12345 = 0, with no
  // float residue.
  long long units = 0;
  for (int j = 0; j < n; ++j) units += std::llround(static_cast<double>(rd.cood.Q[static_cast<std::size_t>(j)]) * 1e5);
  if (units != 0)
    problems.push_back(
        fmt::format("charges do not sum to zero: they sum to {:+.5f} e", static_cast<double>(units) / 1e5));

  std::map<int, std::set<std::string>> by_type;
  // This starts at 1, as make_type_table starts NTYPE, so it names the same highest type that the
  // type table uses.
  int highest = 1;
  for (int j = 0; j < n; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const std::string e(rd.cood.ELEM[k].view());
    by_type[rd.cood.ITYPE[k]].insert(e);
    highest = std::max(highest, rd.cood.ITYPE[k]);
    // kKnown holds the symbols padded to the four-character field, so a left-justified "C" matches
    // but " C  " does not.
    if (std::find(kKnown.begin(), kKnown.end(), e) == kKnown.end())
      problems.push_back(fmt::format("atom {}: element {} is none of \"S   \", \"C   \", \"H   \", \"N   \", \"O   \", "
                                     "\"F   \" (symbol in columns 45-48, left-justified, capital letter); its type "
                                     "gets the parameters of another atom or none",
                                     j + 1, quote_text(e)));
  }
  for (const auto& [t, els] : by_type)
    if (els.size() > 1) {
      std::string list;
      for (const auto& e : els) list += (list.empty() ? "" : ", ") + quote_text(e);
      problems.push_back(
          fmt::format("type {} is shared by several elements ({}): all its atoms get the parameters of the first", t,
                      list));
    }

  // Reports only the first non-hydrogen that follows a hydrogen, naming the first hydrogen.
  int first_h = -1;
  for (int j = 0; j < n; ++j) {
    const bool h = rd.cood.ELEM[static_cast<std::size_t>(j)].view() == "H   ";
    if (h && first_h < 0) first_h = j;
    if (!h && first_h >= 0) {
      problems.push_back(fmt::format("hydrogens not last: atom {} is H but atom {} is {}; packscan counts contacts of "
                                     "atoms 1..NATM3 only",
                                     first_h + 1, j + 1,
                                     quote_text(std::string(rd.cood.ELEM[static_cast<std::size_t>(j)].view()))));
      break;
    }
  }
  // make_type_table counts NATM3 as the atoms whose type is not the highest. So the hydrogens must
  // carry the highest type, and that type must hold no other element.
  if (first_h >= 0) {
    const auto& hi = by_type[highest];
    const int h_type = rd.cood.ITYPE[static_cast<std::size_t>(first_h)];
    if (h_type != highest || hi.size() != 1)
      problems.push_back(fmt::format(
          "hydrogen does not have the highest type number ({}): NATM3 then leaves out heavy atoms instead of the "
          "hydrogens",
          highest));
  }
}

}  // namespace

CheckResult check_input(const std::string& text) {
  CheckResult res;
  const auto lines = lines_of(text);
  lexical_checks(lines, res.problems);

  // The reader gets its own stream over the whole text. Its molecule echo goes to a report that is
  // never shown.
  auto rd = std::make_unique<Reader>();
  std::istringstream in(text);
  RecordInput input(in, "atp.dat");
  std::ostringstream report_text;
  RecordOutput report(report_text, "report");
  try {
    read_molecule(input, report, rd->cood, rd->mol);
  } catch (const Failure& e) {
    res.problems.push_back(fmt::format("packscan cannot read the molecule: {}", e.what()));
    return res;
  }
  molecule_checks(*rd, res.problems);

  std::ostringstream cand_text;
  RecordOutput cand(cand_text, "report");
  try {
    // The neighbour search reads on from the same input after the molecule.
    find_neighbour_record(input, cand, rd->nb);
  } catch (const Failure& e) {
    // When the search throws, the three candidates still get their blank-digit check before its
    // message is added.
    candidate_checks(lines, 3, res.problems);
    res.problems.push_back(fmt::format("no usable neighbour record: {}", e.what()));
    return res;
  }
  // One echo per candidate examined.
  const std::string echoes = cand_text.str();
  // Counting the echo lines gives the number of candidates examined. That sets how many candidate
  // records are checked and which one the note names.
  const auto examined = std::count(echoes.begin(), echoes.end(), '\n');
  candidate_checks(lines, static_cast<std::size_t>(examined), res.problems);
  const std::string values =
      fmt::format("RX {:.5f}, RY {:.5f}, RZ {:.5f}, Theta {:.5f}", rd->nb.RX, rd->nb.RY, rd->nb.RZ, rd->nb.Theta);
  // When accept_candidate refuses, packscan still runs on with the third candidate's values. So
  // this is reported as a problem, not as a read failure.
  if (accept_candidate(rd->nb.NAME8, rd->nb.RZ))
    res.notes.push_back(fmt::format("neighbour candidate {} accepted: {}", examined, values));
  else
    res.problems.push_back(
        fmt::format("no accepted neighbour record: none of the three candidates is named \"UNIT p  \" (columns 7-14) "
                    "with RZ strictly between 3 and 6 A or -6 and -3 A; packscan goes on with the third: {}",
                    values));
  return res;
}

}  // namespace packscan::prepare
