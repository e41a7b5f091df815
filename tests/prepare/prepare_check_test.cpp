// packscan-prepare --check on hand-made input files: a sound file (the naphthalene example)
// passes, and each fault that makes packscan run with status 0 and a meaningless answer is
// named.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "prepare/check.hpp"
#include "prepare/prepare.hpp"
#include "prepare_support.hpp"

using namespace packscan::prepare;

namespace {

using testsupport::join_lines;
using testsupport::lines_of;

// The example file is read once and kept for every later call.
const std::string& example() {
  static const std::string text = testsupport::read_file(std::string(PACKSCAN_EXAMPLES_DIR) + "/naphthalene/atp.dat");
  return text;
}

// The example's 18 atoms: atom records are lines 2..19, coordinate records 28..45 (1-based).
constexpr int kAtoms = 18;
// Index 1 is record 2 and index 27 is record 28, the first atom record and the first coordinate
// record.
constexpr int kFirstAtom = 1, kFirstCoord = 27;  // 0-based indices

// Applies the same move to each atom in both blocks, so the atom and coordinate records stay in
// agreement.
std::string with_coordinates(const std::function<void(double&, double&, double&)>& move) {
  auto lines = lines_of(example());
  for (int j = 0; j < kAtoms; ++j) {
    for (int block : {kFirstAtom, kFirstCoord}) {
      std::string& l = lines[static_cast<std::size_t>(block + j)];
      // Offsets 5, 15 and 25, each 10 wide, are columns 6-15, 16-25 and 26-35; the replace at 425
      // rewrites all 30 columns as three %10.5f fields.
      double x = std::stod(l.substr(5, 10)), y = std::stod(l.substr(15, 10)), z = std::stod(l.substr(25, 10));
      move(x, y, z);
      l.replace(5, 30, testsupport::printed("%10.5f%10.5f%10.5f", x, y, z));
    }
  }
  return join_lines(lines);
}

std::string edited(const std::function<void(std::vector<std::string>&)>& edit) {
  auto lines = lines_of(example());
  edit(lines);
  return join_lines(lines);
}

// Each fault builds its file only when the test calls it.
struct Fault {
  const char* what;
  std::function<std::string()> file;
  const char* problem;  // a phrase of the one line expected
};

// The CL edit appears twice because it must produce two different problem lines, one for the
// shared type and one for the unknown element.
const Fault kFaults[] = {
    {"neighbour record shifted by three columns",
     [] { return edited([](auto& l) { l[23].insert(38, "   "); }); },
     "record 24, columns 49-58: \"000   4.00\" has blanks between its digits"},
    {"molecule in the x-z plane", [] { return with_coordinates([](double&, double& y, double& z) { std::swap(y, z); }); },
     "not in the x-y plane: the normal of the molecule's plane is 90.0 degrees from z"},
    {"long axis along y", [] { return with_coordinates([](double& x, double& y, double&) { std::swap(x, y); }); },
     "long axis not along x: the longest axis of the molecule is 90.0 degrees from x"},
    {"charges summing to +0.4", [] { return edited([](auto& l) { l[kFirstCoord].replace(35, 10, "   0.27500"); }); },
     "charges do not sum to zero: they sum to +0.40000 e"},
    {"molecule 10 A from the origin", [] { return with_coordinates([](double& x, double&, double&) { x += 10.0; }); },
     "not centred: the centroid of the atoms is at (10.000, 0.000, 0.000), 10.000 A from the origin"},
    {"CL sharing carbon's type", [] { return edited([](auto& l) { l[kFirstAtom + 2].replace(44, 4, "CL  "); }); },
     "type 1 is shared by several elements (\"C   \", \"CL  \")"},
    {"CL is no element of the table", [] { return edited([](auto& l) { l[kFirstAtom + 2].replace(44, 4, "CL  "); }); },
     "atom 3: element \"CL  \" is none of"},
    {"hydrogen before carbon", [] {
       // Swapping atom 1 with atom 11 in both blocks keeps each atom's records matched while an H
       // comes first.
       return edited([](auto& l) {
         std::swap(l[kFirstAtom], l[kFirstAtom + 10]);
         std::swap(l[kFirstCoord], l[kFirstCoord + 10]);
       });
     },
     "hydrogens not last: atom 1 is H but atom 2 is \"C   \""},
    {"hydrogen not the highest type", [] {
       return edited([](auto& l) {
         // Writes '3' at offset 3 of the first ten coordinate records, after which the check
         // reports type 3 as higher than hydrogen's.
         for (int j = 0; j < 10; ++j) l[kFirstCoord + j][3] = '3';
       });
     },
     "hydrogen does not have the highest type number (3)"},
    {"no accepted neighbour record", [] { return edited([](auto& l) { l[23].replace(58, 10, "   7.20000"); }); },
     "no accepted neighbour record"},
};

class CheckFaults : public ::testing::TestWithParam<Fault> {};

// Only the expected phrase has to appear somewhere among the problems; other problems may be
// reported as well.
TEST_P(CheckFaults, TheFaultIsNamed) {
  const Fault& f = GetParam();
  const auto r = check_input(f.file());
  std::string all;
  for (const auto& p : r.problems) all += p + "\n";
  EXPECT_NE(all.find(f.problem), std::string::npos) << f.what << ":\n" << all;
}

// Each instance is named after its fault's description.
INSTANTIATE_TEST_SUITE_P(HandMade, CheckFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return testsupport::test_name(info.param.what); });

// The example must give no problems and exactly one note. Files that prepare writes from three
// SMILES must then pass the same check.
TEST(Check, SoundFilesPassAndNameTheAcceptedCandidate) {
  const auto r = check_input(example());
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], "neighbour candidate 1 accepted: RX 0.40000, RY 4.00000, RZ 3.40000, Theta 52.00000");
  // Every file the tool writes passes its own check, even a nearly square benzene.
  for (const char* smiles : {"c1ccccc1", "c1ccc2cc3ccccc3cc2c1", "O=C1/C(=C2\\Nc3ccccc3C2=O)Nc2ccccc21"}) {
    Options o;
    o.smiles = smiles;
    const auto p = prepare(o, "atp.dat");
    const auto c = check_input(p.text);
    EXPECT_TRUE(c.problems.empty()) << smiles << ": " << c.problems.front();
  }
}

// Two faults in one file give status 1 and three output lines, each problem prefixed with the
// path. The restored file gives status 0, and a missing file gives status 1 with its message on
// stderr.
TEST(Check, CommandLineStatusAndOneLinePerProblem) {
  testsupport::TempDir dir;
  const auto bad = dir.path() / "atp.dat";
  testsupport::write_file(bad, with_coordinates([](double& x, double& y, double& z) {
                            std::swap(y, z);
                            x += 10.0;
                          }));
  auto c = preparetest::cli({"--check", bad.string()});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(preparetest::count_lines(c.out), 3) << c.out;  // the accepted candidate, two problems
  EXPECT_NE(c.out.find(bad.string() + ": not centred"), std::string::npos);
  EXPECT_NE(c.out.find(bad.string() + ": not in the x-y plane"), std::string::npos);
  testsupport::write_file(bad, example());
  c = preparetest::cli({"--check", bad.string()});
  EXPECT_EQ(c.status, 0) << c.out;
  c = preparetest::cli({"--check", (dir.path() / "missing.dat").string()});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("cannot open the file"), std::string::npos);
}

TEST(Check, UnreadableFileIsOneProblem) {
  // Index kFirstCoord + 4 is record 32; a letter inside columns 6-15 makes the record unreadable,
  // and that must appear as the last problem.
  const auto r = check_input(edited([](auto& l) { l[kFirstCoord + 4].replace(5, 10, "   1.2x4  "); }));
  ASSERT_FALSE(r.problems.empty());
  EXPECT_NE(r.problems.back().find("packscan cannot read the molecule: atp.dat: record 32, columns 6-15"), std::string::npos)
      << r.problems.back();
}

}  // namespace
