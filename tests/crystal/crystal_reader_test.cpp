/*
 * Tests read_crystal against real crystal files and against small CIF texts written here. The
 * parameterised tests run each kCrystals entry through two checks. The first checks that the
 * molecule is whole, bonded sensibly and, when the file lists half of it, completed by inversion.
 * The second checks that each listed neighbour is its operation applied to the molecule, in
 * ascending centroid distance. Fixture tests build CIF text with cif(), write it into a temporary
 * directory for each test, and check refusals, options and special cases. All geometry is
 * recomputed with the helpers of crystal_test_support.hpp.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "crystal_test_support.hpp"
#include "prepare/crystal.hpp"
#include "prepare/error.hpp"
#include "prepare/frame.hpp"

namespace packscan::prepare {
namespace {

using namespace testing;

// Expected facts about one real crystal file, each compared with what read_crystal returns.
// first_fract goes through the test's own orthogonalisation and must land within 1e-9 A of the
// reader's first atom.
struct RealCrystal {
  const char* file;
  const char* formula;
  size_t atoms;
  const char* space_group;
  bool half;                 // the file lists half the molecule (on an inversion centre)
  const char* first_label;   // the first atom the file lists, and its fractional position
  Vec3 first_fract;
  double nearest;            // centroid distance of the nearest neighbour, A
};

// Three files list half a molecule on an inversion centre and two list it whole; the tetraazaarene
// entry also feeds the non-flat test below.
const RealCrystal kCrystals[] = {
    {"naphthalene_hp_cod2100603.cif", "C10H8", 18, "P 1 21/a 1", true, "C1",
     {0.0868, 0.0188, 0.3316}, 4.981},
    {"benzene_cod2100348.cif", "C6H6", 12, "P b c a", true, "C1", {-0.0537, 0.1425, 0.0097},
     4.945},
    {"dimethylquinacridone_cod2202108.cif", "C22H16N2O2", 42, "P 21/c", true, "O1",
     {0.3115, 0.73650, -0.12444}, 4.928},
    {"nitrothiophenecarbaldehyde_cod2205750.cif", "C5H3NO3S", 13, "P n a 21", false, "C1",
     {0.46363, 0.11451, 0.2365}, 3.8525},
    {"tetraazaarene_cod7052868.cif", "C40H32N4", 76, "P -1", false, "C41",
     {0.4963, 0.1531, -0.0318}, 7.553},
};

// Names a parameter by its file in gtest failure messages instead of a byte dump of the struct.
void PrintTo(const RealCrystal& c, std::ostream* os) { *os << c.file; }

class RealCrystalTest : public ::testing::TestWithParam<RealCrystal> {};

TEST_P(RealCrystalTest, WholeMoleculeWithSaneBonds) {
  const RealCrystal& c = GetParam();
  const CrystalStructure s = read_crystal(crystal_path(c.file), {});
  const auto& atoms = s.molecule.atoms;
  EXPECT_EQ(formula(atoms), c.formula);
  ASSERT_EQ(atoms.size(), c.atoms);
  EXPECT_EQ(s.space_group, c.space_group);
  // A count of 1 means one distinct molecule in the asymmetric unit; the two-ethylene fixtures
  // below report 2.
  EXPECT_EQ(s.molecule_count, 1);

  // The first atom stands where the file lists it.
  const Mat3 m = orthogonalisation(s.cell);
  EXPECT_EQ(atoms[0].label, c.first_label);
  // The 1e-9 A tolerance needs the reader to use the same convention as orthogonalisation: a along
  // x, b in the x-y plane.
  EXPECT_LT(distance(atoms[0].position, to_cartesian(m, c.first_fract)), 1e-9);

  // Every hydrogen has exactly one neighbour within 1.25 A, a heavy atom; every heavy atom has
  // its nearest heavy neighbour at a bond length; no two atoms clash; all are connected.
  for (size_t i = 0; i < atoms.size(); ++i) {
    int close = 0;
    double nearest_heavy = 1e9;
    for (size_t j = 0; j < atoms.size(); ++j) {
      if (i == j) continue;
      const double d = distance(atoms[i].position, atoms[j].position);
      // 0.85 A is shorter than any bond to hydrogen, so a closer pair means a duplicated or
      // misplaced atom.
      EXPECT_GT(d, 0.85) << atoms[i].label << "-" << atoms[j].label;
      // An X-H bond lies under 1.25 A and a C-C bond lies above it, so a hydrogen must count
      // exactly one such neighbour.
      if (d < 1.25) {
        ++close;
        if (atoms[i].element == "H") {
          EXPECT_NE(atoms[j].element, "H");
        }
      }
      // Hydrogens are left out of nearest_heavy, so a heavy atom's C-H bonds cannot hide a missing
      // bond to another heavy atom.
      if (atoms[j].element != "H") nearest_heavy = std::min(nearest_heavy, d);
    }
    // The 1.15 to 1.85 A window accepts ordinary bonds between heavy atoms. It rejects a heavy
    // atom with no heavy neighbour under 1.85 A.
    if (atoms[i].element == "H")
      EXPECT_EQ(close, 1) << atoms[i].label;
    else
      EXPECT_TRUE(nearest_heavy > 1.15 && nearest_heavy < 1.85) << atoms[i].label << " " << nearest_heavy;
  }
  // Flood fill from atom 0 over pairs closer than 1.9 A. An unreached atom means the molecule was
  // not joined into one piece, for example across a cell edge.
  std::vector<bool> reached(atoms.size(), false);
  std::vector<size_t> todo{0};
  reached[0] = true;
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    for (size_t j = 0; j < atoms.size(); ++j)
      if (!reached[j] && distance(atoms[i].position, atoms[j].position) < 1.9) {
        reached[j] = true;
        todo.push_back(j);
      }
  }
  EXPECT_TRUE(std::all_of(reached.begin(), reached.end(), [](bool r) { return r; }));

  // A molecule listed half is completed by its inversion image: each label twice, the two
  // atoms symmetric about the centroid, the centroid on an inversion centre of the lattice.
  std::map<std::string, std::vector<Vec3>> by_label;
  // The inversion image of a half-listed molecule reuses the labels, so each label appears twice
  // there and once otherwise.
  for (const Atom& a : atoms) by_label[a.label].push_back(a.position);
  const Vec3 g = centroid(atoms);
  for (const auto& [label, positions] : by_label) {
    ASSERT_EQ(positions.size(), c.half ? 2u : 1u) << label;
    if (c.half) {
      // The midpoint of a label's two copies equals the centroid only when one copy is the
      // inversion image of the other through the centroid.
      const Vec3 mid{(positions[0][0] + positions[1][0]) / 2, (positions[0][1] + positions[1][1]) / 2,
                     (positions[0][2] + positions[1][2]) / 2};
      EXPECT_LT(distance(mid, g), 1e-9) << label;
    }
  }
  if (c.half) {
    const Vec3 f = to_fractional(m, g);
    // An inversion centre of the lattice has every fractional coordinate a multiple of 1/2, so
    // twice it is an integer; for example 0.5 gives 1.
    for (double x : f) EXPECT_NEAR(2 * x, std::round(2 * x), 1e-9);
  }
}

TEST_P(RealCrystalTest, NeighboursAreTheOperationsAppliedToTheMolecule) {
  const RealCrystal& c = GetParam();
  const CrystalStructure s = read_crystal(crystal_path(c.file), {});
  const auto& mol = s.molecule.atoms;
  // With default options each real file gives at least six neighbours.
  ASSERT_GE(s.neighbours.size(), 6u);
  EXPECT_NEAR(s.neighbours[0].centroid_distance, c.nearest, 2e-3);

  const Mat3 m = orthogonalisation(s.cell);
  const Vec3 g = centroid(mol);
  std::set<std::string> operations;
  double previous = 0;
  // Each neighbour must come in ascending distance and carry a unique operation text. Its atoms
  // must follow the molecule's order, each equal to that operation applied to the molecule's atom.
  for (const CrystalNeighbour& nb : s.neighbours) {
    SCOPED_TRACE(nb.operation);
    EXPECT_GE(nb.centroid_distance, previous - 1e-6);  // equal ones differ in the last bits
    previous = nb.centroid_distance;
    EXPECT_TRUE(operations.insert(nb.operation).second) << "listed twice";
    ASSERT_EQ(nb.atoms.size(), mol.size());

    // The operation text is parsed here independently, lattice translation included (e.g.
    // "x,y-1,z"). The reader's stored atoms are thus checked against the text it reports.
    const Operation op = parse_operation(nb.operation);
    for (size_t i = 0; i < mol.size(); ++i) {
      const Vec3 expected = to_cartesian(m, op.apply(to_fractional(m, mol[i].position)));
      EXPECT_LT(distance(nb.atoms[i].position, expected), 1e-9) << mol[i].label;
      EXPECT_EQ(nb.atoms[i].element, mol[i].element);
    }
    EXPECT_NEAR(distance(centroid(nb.atoms), g), nb.centroid_distance, 1e-9);

    // A pure translation moves every atom by the same vector.
    const Vec3 shift{nb.atoms[0].position[0] - mol[0].position[0],
                     nb.atoms[0].position[1] - mol[0].position[1],
                     nb.atoms[0].position[2] - mol[0].position[2]};
    // Each shifted atom is matched to its nearest same-element atom, not to the same index.
    // pure_translation must be true exactly when the neighbour's atoms, taken as a set, are the
    // molecule moved by atom 0's shift.
    bool translated = true;
    for (size_t i = 0; i < mol.size(); ++i) {
      const Vec3 moved{mol[i].position[0] + shift[0], mol[i].position[1] + shift[1],
                       mol[i].position[2] + shift[2]};
      double best = 1e9;
      for (const Atom& a : nb.atoms)
        if (a.element == mol[i].element) best = std::min(best, distance(a.position, moved));
      translated = translated && best < 1e-6;
    }
    EXPECT_EQ(nb.pure_translation, translated);
  }
}

// Each test name takes the file name up to its first underscore, e.g. naphthalene from
// naphthalene_hp_cod2100603.cif.
INSTANTIATE_TEST_SUITE_P(Cod, RealCrystalTest, ::testing::ValuesIn(kCrystals),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('_'));
                         });

TEST(CrystalReader, NaphthaleneNeighbourShell) {
  // Four herringbone neighbours at 4.98 A, then the two translations along b (5.89 A).
  const CrystalStructure s =
      read_crystal(crystal_path("naphthalene_hp_cod2100603.cif"), {});
  // With default options the list ends after the two translations along b.
  ASSERT_EQ(s.neighbours.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.neighbours[i].centroid_distance, 4.981, 1e-3);
    EXPECT_FALSE(s.neighbours[i].pure_translation);
  }
  // The two equally distant translations come in a fixed order, the -1 before the +1.
  EXPECT_EQ(s.neighbours[4].operation, "x,y-1,z");
  EXPECT_EQ(s.neighbours[5].operation, "x,y+1,z");
  EXPECT_NEAR(s.neighbours[4].centroid_distance, 5.8899, 1e-4);
  EXPECT_TRUE(s.neighbours[4].pure_translation);
  // The whole list is made the same way every time.
  const CrystalStructure again =
      read_crystal(crystal_path("naphthalene_hp_cod2100603.cif"), {});
  // A second read must give the same order, ties included.
  for (size_t i = 0; i < s.neighbours.size(); ++i)
    EXPECT_EQ(s.neighbours[i].operation, again.neighbours[i].operation);
}

TEST(CrystalReader, NeighbourCountAndTies) {
  // Asking for 5 would cut the two equally distant translations apart: both are listed.
  CrystalOptions options;
  options.neighbour_count = 5;
  EXPECT_EQ(read_crystal(crystal_path("naphthalene_hp_cod2100603.cif"), options).neighbours.size(),
            6u);
  // Asking for twelve may yield more, because a shell of ties is kept whole; hence GE.
  options.neighbour_count = 12;
  const auto many = read_crystal(crystal_path("naphthalene_hp_cod2100603.cif"), options);
  EXPECT_GE(many.neighbours.size(), 12u);
  // Zero asks for no neighbours and gets an empty list.
  options.neighbour_count = 0;
  EXPECT_TRUE(read_crystal(crystal_path("naphthalene_hp_cod2100603.cif"), options).neighbours.empty());
}

TEST(CrystalReader, TetraazaareneIsNotFlat) {
  const CrystalStructure s = read_crystal(crystal_path("tetraazaarene_cod7052868.cif"), {});
  std::vector<Atom> heavy;
  for (const Atom& a : s.molecule.atoms)
    if (a.element != "H") heavy.push_back(a);
  EXPECT_EQ(heavy.size(), 44u);
  // The 44 heavy atoms must have a plane_rms above 0.3, so the fit to one plane is poor.
  EXPECT_GT(plane_rms(heavy), 0.3);
}

// Small hand-made structures: one molecule in a 10 A cubic cell unless said otherwise.
std::string cif(const std::string& symmetry, const std::string& atoms,
                const std::string& cell = "10 10 10 90 90 90") {
  // cell holds six blank-separated values: a b c alpha beta gamma. "none" leaves the cell out, and
  // a "?" passes through into the text.
  std::istringstream c(cell);
  std::string v[6];
  for (auto& x : v) c >> x;
  std::string out = "data_fixture\n";
  if (cell != "none")
    out += "_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] + "\n_cell_length_c " + v[2] +
           "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] +
           "\n_cell_angle_gamma " + v[5] + "\n";
  // symmetry is pasted as given, so an empty string gives a file with no operations.
  out += symmetry;
  // Every atom line must give seven values: label, element, x, y, z, occupancy and disorder group,
  // with "." for no group.
  out += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
         "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
         "_atom_site_disorder_group\n";
  return out + atoms;
}

// kP1 holds only the identity, so every neighbour is a lattice translation; kPm1 adds inversion
// through the origin.
const std::string kP1 = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n";
const std::string kPm1 = "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, -y, -z'\n";

// Ethylene around (0.5, 0.5, z), the C=C bond along x.
std::string ethylene(const std::string& z, const std::string& prefix = "") {
  // In the 10 A cell the carbons lie (0.5665-0.4335)*10 = 1.33 A apart and each H about 1.08 A
  // from its carbon. prefix renames the atoms of a second copy, e.g. BC1.
  return prefix + "C1 C 0.4335 0.5 " + z + " 1 .\n" + prefix + "C2 C 0.5665 0.5 " + z + " 1 .\n" +
         prefix + "H1 H 0.377 0.592 " + z + " 1 .\n" + prefix + "H2 H 0.377 0.408 " + z + " 1 .\n" +
         prefix + "H3 H 0.623 0.592 " + z + " 1 .\n" + prefix + "H4 H 0.623 0.408 " + z + " 1 .\n";
}

// Only the two carbons, for structures that lack hydrogen positions.
std::string ethylene_carbons() {
  return "C1 C 0.4335 0.5 0.5 1 .\nC2 C 0.5665 0.5 0.5 1 .\n";
}

// Carbon dioxide with its carbon on the inversion centre at the origin, written the old way
// with the carbon's site occupancy 1/2.
const std::string kCarbonDioxide = "C1 C 0 0 0 0.5 .\nO1 O 0.116 0 0 1 .\n";

class CrystalFixture : public ::testing::Test {
 protected:
  // The directory name joins the process id and the test name, so concurrent runs and tests do not
  // share files. TearDown removes it with everything written.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("packscan_crystal_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Returns the full path given to read_crystal; the tests expect PrepareError::input() to equal
  // it.
  std::string write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(CrystalFixture, Refusals) {
  struct Case {
    const char* name;
    std::string text;  // empty: the file is not created
    const char* reason;
  };
  // H3/H4 come in two disorder groups of equal occupancy 0.5, so neither group outweighs the
  // other.
  const std::string disordered_h =
      "C1 C 0.4335 0.5 0.5 1 .\nC2 C 0.5665 0.5 0.5 1 .\n"
      "H1 H 0.377 0.592 0.5 1 .\nH2 H 0.377 0.408 0.5 1 .\n"
      "H3 H 0.623 0.592 0.5 0.5 1\nH4 H 0.623 0.408 0.5 0.5 1\n"
      "H3' H 0.623 0.5 0.592 0.5 2\nH4' H 0.623 0.5 0.408 0.5 2\n";
  // Reasons are matched as substrings, so a case may give only the start of a longer message. In
  // overlapping, C3 is 0.26 A from C1. In chain, the 2.54 A axis puts each carbon 1.5 A from
  // copies on both sides. In two_structures, the replace renames the second block from
  // data_fixture to data_second. In across_symmetry, group -1 is the case under test.
  const Case cases[] = {
      {"missing.cif", "", "cannot open the file"},
      {"text.cif", "this is a list of molecules, not a crystal structure\n",
       "not a CIF file (line 1: expected block header (data_))"},
      {"short_loop.cif", "data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.1\nC2\n",
       "not a CIF file (line 2: wrong number of values in the loop)"},
      {"empty.cif", "\n", "not a CIF file (no data block)"},
      {"no_atoms.cif", "data_x\n_cell_length_a 10\n", "no atom sites with fractional coordinates"},
      {"no_cell.cif", cif(kP1, ethylene("0.5"), "none"), "no unit cell: _cell_length_a is missing"},
      {"bad_cell.cif", cif(kP1, ethylene("0.5"), "10 10 ? 90 90 90"),
       "no usable unit cell: _cell_length_c is ?"},
      {"no_symmetry.cif", cif("", ethylene("0.5")), "no symmetry operations"},
      {"name_only.cif", cif("_symmetry_space_group_name_H-M 'P -1'\n", ethylene("0.5")),
       "no symmetry operations"},
      {"bad_operation.cif", cif("loop_\n_symmetry_equiv_pos_as_xyz\n'x, y'\n", ethylene("0.5")),
       "cannot read the symmetry operation 'x, y'"},
      {"no_hydrogens.cif", cif(kP1, ethylene_carbons()), "no hydrogen positions"},
      {"some_hydrogens.cif", cif(kP1, ethylene_carbons() + "H1 H 0.377 0.592 0.5 1 .\n"),
       "hydrogen positions missing at 2 carbon atoms (C1, C2)"},
      {"two_molecules.cif", cif(kP1, ethylene("0.5") + ethylene("0.8", "B")),
       "2 distinct molecules in the asymmetric unit (1: C2H4, 2: C2H4)"},
      {"solvate.cif",
       cif(kP1, ethylene("0.5") + "O1 O 0.5 0.5 0.2 1 .\nH5 H 0.5757 0.5586 0.2 1 .\n"
                                  "H6 H 0.4243 0.5586 0.2 1 .\n"),
       "2 distinct molecules in the asymmetric unit (1: C2H4, 2: H2O)"},
      {"even_groups.cif", cif(kP1, disordered_h),
       "disorder that cannot be resolved: disorder groups"},
      {"half_occupied.cif", cif(kP1, ethylene("0.5") + "O1 O 0.5 0.5 0.2 0.5 .\n"),
       "disorder that cannot be resolved: atom O1 has occupancy 0.50"},
      {"across_symmetry.cif", cif(kPm1, "C1 C 0.05 0.02 0 0.5 -1\n"),
       "disorder that cannot be resolved: atom C1 is in disorder group -1"},
      {"overlapping.cif", cif(kP1, ethylene("0.5") + "C3 C 0.46 0.5 0.5 1 .\n"),
       "disorder that cannot be resolved: atoms"},
      {"chain.cif",
       cif(kP1, "C1 C 0 0.5 0.5 1 .\nC2 C 0.5 0.58 0.5 1 .\n", "2.54 10 10 90 90 90"),
       "endless chain or network"},
      {"unknown_element.cif", cif(kP1, "Q1 Q 0.5 0.5 0.5 1 .\n"), "atom Q1 has no known element"},
      {"two_structures.cif", cif(kP1, ethylene("0.5")) + "\n" + cif(kP1, ethylene("0.5")).replace(5, 7, "second"),
       "2 data blocks with atom sites"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing file is a path in the test directory that is never written.
    const std::string path = c.text.empty() ? (dir_ / c.name).string() : write(c.name, c.text);
    try {
      read_crystal(path, {});
      ADD_FAILURE() << "read without complaint";
    } catch (const PrepareError& e) {
      EXPECT_EQ(e.input(), path);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      // A reason must begin with a lowercase letter or a digit and must not end with a full stop.
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(e.reason()[0])) ||
                  std::isdigit(static_cast<unsigned char>(e.reason()[0])))
          << e.reason();
      EXPECT_NE(e.reason().back(), '.') << e.reason();
    }
  }
}

TEST_F(CrystalFixture, MoleculeOptionPicksOneOfSeveral) {
  const std::string path = write("two.cif", cif(kP1, ethylene("0.5") + ethylene("0.8", "B")));
  CrystalOptions options;
  // molecule counts from 1. Choosing 2 takes the second ethylene, whose labels carry the B prefix
  // and whose z of 0.8 becomes 8 A.
  options.molecule = 2;
  const CrystalStructure s = read_crystal(path, options);
  EXPECT_EQ(s.molecule_count, 2);
  ASSERT_EQ(s.molecule.atoms.size(), 6u);
  EXPECT_EQ(s.molecule.atoms[0].label, "BC1");
  EXPECT_NEAR(s.molecule.atoms[0].position[2], 8.0, 1e-9);
  // A number past the count throws PrepareError, including 2 for a file with one molecule.
  options.molecule = 3;
  EXPECT_THROW(read_crystal(path, options), PrepareError);
  // A single molecule has no second one to take.
  const std::string one = write("one.cif", cif(kP1, ethylene("0.5")));
  EXPECT_THROW(read_crystal(one, options), PrepareError);
  options.molecule = 1;
  EXPECT_EQ(read_crystal(one, options).molecule.atoms.size(), 6u);
}

TEST_F(CrystalFixture, AddHydrogensAcceptsHeavyAtomsOnly) {
  const std::string path = write("carbons.cif", cif(kP1, ethylene_carbons()));
  CrystalOptions options;
  // add_hydrogens lets a structure with no H through with a note, without adding any atoms: the
  // formula stays C2.
  options.add_hydrogens = true;
  const CrystalStructure s = read_crystal(path, options);
  EXPECT_EQ(formula(s.molecule.atoms), "C2");
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("no hydrogen positions"), std::string::npos);
}

TEST_F(CrystalFixture, MajorDisorderGroupIsKept) {
  // Group 1 at 0.7 outweighs group 2 at 0.3 and is kept. O9, with no group and occupancy 0.2, is
  // dropped. The kept atoms keep their file order, so H3' is listed before H3 in the file yet does
  // not appear.
  const std::string path = write(
      "major.cif", cif(kP1,
                       "C1 C 0.4335 0.5 0.5 1 .\nC2 C 0.5665 0.5 0.5 1 .\n"
                       "H1 H 0.377 0.592 0.5 1 .\nH2 H 0.377 0.408 0.5 1 .\n"
                       "H3' H 0.623 0.5 0.592 0.3 2\nH4' H 0.623 0.5 0.408 0.3 2\n"
                       "H3 H 0.623 0.592 0.5 0.7 1\nH4 H 0.623 0.408 0.5 0.7 1\n"
                       "O9 O 0.9 0.9 0.9 0.2 .\n"));
  const CrystalStructure s = read_crystal(path, {});
  EXPECT_EQ(formula(s.molecule.atoms), "C2H4");
  std::vector<std::string> labels;
  for (const Atom& a : s.molecule.atoms) labels.push_back(a.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"C1", "C2", "H1", "H2", "H3", "H4"}));
  EXPECT_EQ(s.notes.size(), 2u);  // the minor group, and the lone atom below one half
}

TEST_F(CrystalFixture, AtomOnInversionCentreAndHallSymbol) {
  // The carbon's occupancy 1/2 is its site occupancy on the centre, not disorder; the Hall
  // symbol stands in for a missing list of operations.
  for (const std::string& symmetry :
       {kPm1, std::string("_space_group_name_Hall '-P 1'\n")}) {
    SCOPED_TRACE(symmetry);
    const std::string path = write("co2.cif", cif(symmetry, kCarbonDioxide));
    const CrystalStructure s = read_crystal(path, {});
    // The carbon on the centre is not doubled: three atoms with one C, and no note about disorder.
    ASSERT_EQ(s.molecule.atoms.size(), 3u);
    EXPECT_EQ(formula(s.molecule.atoms), "CO2");
    EXPECT_EQ(s.molecule.atoms[0].label, "C1");
    // O1 lies 0.116*10 = 1.16 A from the carbon at the origin, so its inversion image is at x =
    // -1.16 A and comes third.
    EXPECT_NEAR(s.molecule.atoms[2].position[0], -1.16, 1e-9);  // O1 made by the inversion
    EXPECT_TRUE(s.notes.empty());
  }
}

TEST_F(CrystalFixture, CentringIsATranslation) {
  // In a C-centred cell the nearest copies are the centring translations; deuterium is hydrogen.
  std::string atoms = ethylene("0.5");
  // Changes each " H " type symbol to D; the reader must still count these atoms as hydrogen.
  for (size_t at = atoms.find(" H "); at != std::string::npos; at = atoms.find(" H ", at + 1))
    atoms[at + 1] = 'D';
  const std::string path = write(
      "centred.cif",
      cif("loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'x+1/2, y+1/2, z'\n", atoms));
  const CrystalStructure s = read_crystal(path, {});
  EXPECT_EQ(formula(s.molecule.atoms), "C2H4");
  ASSERT_GE(s.neighbours.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.neighbours[i].centroid_distance, std::sqrt(50.0), 1e-9);
    EXPECT_TRUE(s.neighbours[i].pure_translation) << s.neighbours[i].operation;
  }
  // Equally distant: by operation, then by translation.
  EXPECT_EQ(s.neighbours[0].operation, "x-1/2,y-1/2,z");
  EXPECT_EQ(s.neighbours[3].operation, "x+1/2,y+1/2,z");
}

// C1 at x 0.9665 and C2 at 0.0995 are 1.33 A apart only across the edge: (1.0995-0.9665)*10. The
// reader keeps C1 and moves C2 by one cell to 10.995 A.
TEST_F(CrystalFixture, MoleculeAcrossTheCellEdge) {
  // Listed partly at the far side of the cell: the molecule is joined across the edge.
  const std::string path =
      write("edge.cif", cif(kP1,
                            "C1 C 0.9665 0.5 0.5 1 .\nC2 C 0.0995 0.5 0.5 1 .\n"
                            "H1 H 0.91 0.592 0.5 1 .\nH2 H 0.91 0.408 0.5 1 .\n"
                            "H3 H 0.156 0.592 0.5 1 .\nH4 H 0.156 0.408 0.5 1 .\n"));
  const CrystalStructure s = read_crystal(path, {});
  ASSERT_EQ(s.molecule.atoms.size(), 6u);
  EXPECT_NEAR(distance(s.molecule.atoms[0].position, s.molecule.atoms[1].position), 1.33, 1e-9);
  EXPECT_NEAR(s.molecule.atoms[1].position[0], 10.995, 1e-9);
}

}  // namespace
}  // namespace packscan::prepare
