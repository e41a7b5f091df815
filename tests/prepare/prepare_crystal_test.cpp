// packscan-prepare on the real crystals of tests/data/crystals (COD files, headers kept): each
// gives a file that packscan runs; the written molecule superposes on the crystal's molecule;
// the fit RMSD in the summary is what packscan's own placement of the written record gives
// against the chosen neighbour, recomputed here with an independent superposition and pairing.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <algorithm>
#include <regex>

#include "geometry/placement.hpp"
#include "prepare/crystal.hpp"
#include "prepare/neighbour_fit.hpp"
#include "prepare/prepare.hpp"
#include "prepare_support.hpp"

using namespace packscan::prepare;

namespace {

std::string crystal(const std::string& name) { return std::string(PACKSCAN_CRYSTAL_DATA) + "/" + name; }

struct Superposition {
  Eigen::Matrix3d R;
  Eigen::Vector3d t;  // written = R * crystal + t
  double rmsd;
  double det;
};

// Kabsch: the best proper rotation taking `from` onto `to` (paired by index).
Superposition kabsch(const std::vector<Eigen::Vector3d>& from, const std::vector<Eigen::Vector3d>& to) {
  Eigen::Vector3d cf = Eigen::Vector3d::Zero(), ct = Eigen::Vector3d::Zero();
  for (std::size_t i = 0; i < from.size(); ++i) cf += from[i], ct += to[i];
  cf /= static_cast<double>(from.size());
  ct /= static_cast<double>(to.size());
  Eigen::Matrix3d H = Eigen::Matrix3d::Zero();
  for (std::size_t i = 0; i < from.size(); ++i) H += (from[i] - cf) * (to[i] - ct).transpose();
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(H, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
  D(2, 2) = (svd.matrixV() * svd.matrixU().transpose()).determinant() < 0 ? -1 : 1;
  Superposition s;
  s.R = svd.matrixV() * D * svd.matrixU().transpose();
  s.t = ct - s.R * cf;
  s.det = s.R.determinant();
  double sum = 0;
  for (std::size_t i = 0; i < from.size(); ++i) sum += (s.R * from[i] + s.t - to[i]).squaredNorm();
  s.rmsd = std::sqrt(sum / static_cast<double>(from.size()));
  return s;
}

struct CrystalCase {
  const char* file;
  bool flat;
};

const CrystalCase kCrystals[] = {
    {"naphthalene_hp_cod2100603.cif", true},
    {"benzene_cod2100348.cif", true},
    {"dimethylquinacridone_cod2202108.cif", true},
    {"nitrothiophenecarbaldehyde_cod2205750.cif", true},
    {"tetraazaarene_cod7052868.cif", false},
};

class Crystals : public ::testing::TestWithParam<CrystalCase> {};

TEST_P(Crystals, WrittenMoleculeAndReportedFitRmsdHoldUp) {
  const CrystalCase& c = GetParam();
  Options o;
  o.input = crystal(c.file);
  const double start = preparetest::cpu_seconds();
  const Prepared p = prepare(o, "atp.dat");
  EXPECT_LT(preparetest::cpu_seconds() - start, 1.0);
  EXPECT_EQ(p.warnings.empty(), c.flat) << (p.warnings.empty() ? "" : p.warnings.front());

  std::smatch m;
  ASSERT_TRUE(std::regex_search(p.summary, m, std::regex("neighbour (\\S+) at [0-9.]+ A, fit RMSD ([0-9.]+) A$")))
      << p.summary;
  const std::string operation = m[1];
  const double reported = std::stod(m[2]);

  // The file as packscan reads it, and packscan runs it.
  const auto rd = preparetest::read_with_core(p.text);
  ASSERT_TRUE(packscan::accept_candidate(rd->nb.NAME8, rd->nb.RZ));
  EXPECT_EQ(testsupport::run_in_memory(p.text).failure, "");

  // The written molecule on the crystal's: heavy atoms in the crystal's order, then hydrogens.
  CrystalOptions co;
  const CrystalStructure cs = read_crystal(crystal(c.file), co);
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(rd->cood.CELL[k], static_cast<float>(cs.cell[k]));
  std::vector<Eigen::Vector3d> from, to;
  std::vector<std::string> elements;
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& a : cs.molecule.atoms)
      if ((a.element == "H") == (pass == 1)) {
        from.emplace_back(a.position[0], a.position[1], a.position[2]);
        elements.push_back(a.element);
      }
  ASSERT_EQ(static_cast<int>(from.size()), rd->mol.NATOM);
  for (int j = 0; j < rd->mol.NATOM; ++j) {
    to.emplace_back(rd->cood.mol.X[j], rd->cood.mol.Y[j], rd->cood.mol.Z[j]);
    EXPECT_EQ(std::string(rd->cood.ELEM[j].view()), (elements[j] + "   ").substr(0, 4));
  }
  const Superposition s = kabsch(from, to);
  EXPECT_LT(s.rmsd, 2e-5 * 3) << "the written molecule is not the crystal's, turned and moved";
  EXPECT_NEAR(s.det, 1.0, 1e-9);

  // The reported RMSD: packscan's placement of the written record (single precision) against the
  // named neighbour, brought into the written frame by the superposition above.
  const CrystalNeighbour* nb = nullptr;
  for (const auto& n : cs.neighbours)
    if (n.operation == operation && !nb) nb = &n;
  ASSERT_NE(nb, nullptr) << operation;
  const float C2 = std::cos((0.5f * rd->nb.Theta) * packscan::DEG);
  const float S2 = std::sin((0.5f * rd->nb.Theta) * packscan::DEG);
  packscan::Coords placed;
  packscan::place_rotated(rd->cood.mol, rd->mol.NATOM, C2, S2, rd->nb.RY, rd->nb.RZ, rd->nb.RX,
                          packscan::first_neighbour_placement(rd->cood), placed);
  // Paired within each element as the fit pairs them; paired_rmsd itself is held against every
  // permutation in the crystal tests.
  std::vector<Atom> copy, neighbour;
  for (int j = 0; j < rd->mol.NATOM; ++j) copy.push_back(Atom{elements[j], {placed.X[j], placed.Y[j], placed.Z[j]}, {}});
  for (const auto& a : nb->atoms) {
    const Eigen::Vector3d p = s.R * Eigen::Vector3d(a.position[0], a.position[1], a.position[2]) + s.t;
    neighbour.push_back(Atom{a.element, {p.x(), p.y(), p.z()}, {}});
  }
  const double rmsd = paired_rmsd(copy, neighbour);
  EXPECT_NEAR(rmsd, reported, 0.0006) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Cod, Crystals, ::testing::ValuesIn(kCrystals), [](const auto& info) {
  std::string s = info.param.file;
  return s.substr(0, s.find('_'));
});

// Naphthalene's herringbone neighbour: the placement keeps long axes parallel, so it is
// reproduced only to about 1 A, and the summary says so.
TEST(CrystalSummary, NaphthaleneHerringboneIsReportedHonestly) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  const auto c = preparetest::cli({crystal("naphthalene_hp_cod2100603.cif"), "-o", out});
  ASSERT_EQ(c.status, 0) << c.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(c.out, m, std::regex("^packscan-prepare: wrote " + out +
                                                     ": 18 atoms C10H8, charges mmff94, plane RMS 0\\.00[0-9] A, "
                                                     "neighbour \\S+ at 4\\.98 A, fit RMSD ([0-9.]+) A\n$")))
      << c.out;
  EXPECT_NEAR(std::stod(m[1]), 1.0, 0.1);
  // The table of the nearest molecules stands after the coordinates, where packscan never looks.
  const std::string text = testsupport::read_file(out);
  EXPECT_LT(text.find(" Molecular Coord"), text.find(" Nearest molecules of the crystal"));
}

// The fourth way to the same molecule: the crystal gives the elements, charges and (from the
// same geometry as the SDF) coordinates of the SDF route.
TEST(SameMolecule, CrystalAgreesWithSdfOfItsGeometry) {
  Options o;
  o.input = crystal("naphthalene_hp_cod2100603.cif");
  const Prepared cr = prepare(o, "atp.dat");
  o.input = preparetest::data("naphthalene_crystal.sdf");
  const Prepared sdf = prepare(o, "atp.dat");
  ASSERT_EQ(cr.formula, sdf.formula);
  ASSERT_EQ(cr.atoms.size(), sdf.atoms.size());
  for (std::size_t j = 0; j < cr.atoms.size(); ++j) {
    double best = 1e9;
    std::size_t k_best = 0;
    for (std::size_t k = 0; k < sdf.atoms.size(); ++k) {
      if (sdf.atoms[k].element != cr.atoms[j].element) continue;
      const auto& a = cr.atoms[j].position;
      const auto& b = sdf.atoms[k].position;
      const double d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
      if (d < best) best = d, k_best = k;
    }
    EXPECT_LT(best, 0.05) << j;
    EXPECT_NEAR(cr.charges[j], sdf.charges[k_best], 0.01) << j;
  }
}

// A nitro group has no bonds in a crystal; perceived from the coordinates it must come out as
// the SMILES's [N+](=O)[O-], and the molecule gets the SMILES route's charges in both models.
TEST(SameMolecule, NitroThiopheneFromCrystalAndSmiles) {
  for (const ChargeModel model : {ChargeModel::mmff94, ChargeModel::gasteiger}) {
    Options o;
    o.charges = model;
    o.input = crystal("nitrothiophenecarbaldehyde_cod2205750.cif");
    const Prepared cr = prepare(o, "atp.dat");
    o.input.clear();
    o.smiles = "O=Cc1ccc(s1)[N+](=O)[O-]";
    const Prepared sm = prepare(o, "atp.dat");
    ASSERT_EQ(cr.formula, sm.formula);
    std::vector<double> a = cr.charges, b = sm.charges;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 0.01) << charge_model_name(model);
  }
}

// What the crystal path refuses or is told: a crystal without hydrogens is refused unless
// --add-hydrogens, and then the added hydrogens take no part in the fit.
TEST(CrystalChoices, WithoutHydrogensRefusedThenCompleted) {
  testsupport::TempDir dir;
  std::string cif = testsupport::read_file(crystal("naphthalene_hp_cod2100603.cif"));
  // Leave out the hydrogen sites.
  std::string stripped;
  for (const std::string& line : testsupport::lines_of(cif))
    if (line.rfind("H H", 0) != 0) stripped += line + "\n";
  const auto path = dir.path() / "naphthalene_no_h.cif";
  testsupport::write_file(path, stripped);
  const auto out = (dir.path() / "atp.dat").string();
  auto c = preparetest::cli({path.string(), "-o", out});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("naphthalene_no_h.cif"), std::string::npos) << c.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  c = preparetest::cli({path.string(), "--add-hydrogens", "-o", out});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("18 atoms C10H8"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("fit RMSD"), std::string::npos) << c.out;
}

// The crystal refusals keep the tool's contract: one line naming the file, status 1, an
// existing output file left as it was.  The edited files are the naphthalene file without its
// symmetry, and a file that is no CIF at all.
TEST(CrystalChoices, RefusalsLeaveTheOutputAlone) {
  testsupport::TempDir dir;
  const std::string cif = testsupport::read_file(crystal("naphthalene_hp_cod2100603.cif"));
  std::string no_symmetry;
  bool in_ops = false;
  for (const std::string& line : testsupport::lines_of(cif)) {
    if (line.rfind("_symmetry_space_group_name_Hall", 0) == 0) continue;
    if (line.rfind("_symmetry_equiv_pos_as_xyz", 0) == 0) {
      in_ops = true;
      no_symmetry.resize(no_symmetry.size() - std::string("loop_\n").size());  // its loop_ too
      continue;
    }
    if (in_ops && line.rfind("'", 0) == 0) continue;
    in_ops = false;
    no_symmetry += line + "\n";
  }
  testsupport::write_file(dir.path() / "no_symmetry.cif", no_symmetry);
  testsupport::write_file(dir.path() / "not_a.cif", "this is not a crystal structure\n");
  const auto out = dir.path() / "atp.dat";
  for (const char* name : {"no_symmetry.cif", "not_a.cif"}) {
    testsupport::write_file(out, "an earlier input file\n");
    const auto c = preparetest::cli({(dir.path() / name).string(), "-o", out.string()});
    EXPECT_EQ(c.status, 1) << name;
    EXPECT_EQ(preparetest::count_lines(c.err), 1) << c.err;
    EXPECT_EQ(c.err.rfind("packscan-prepare: " + (dir.path() / name).string() + ": ", 0), 0u) << c.err;
    EXPECT_EQ(testsupport::read_file(out), "an earlier input file\n");
  }
}

// A record given by hand for a crystal is measured against the neighbour it places best, and
// the summary still reports a fit RMSD.
TEST(CrystalChoices, GivenRecordIsMeasuredToo) {
  Options o;
  o.input = crystal("naphthalene_hp_cod2100603.cif");
  const Prepared fitted = prepare(o, "atp.dat");
  const auto& c1 = fitted.candidates.front();
  o.neighbour = NeighbourRecordValues{c1.rx, c1.ry, c1.rz, c1.theta};
  const Prepared given = prepare(o, "atp.dat");
  std::smatch a, b;
  const std::regex rmsd("fit RMSD ([0-9.]+) A$");
  ASSERT_TRUE(std::regex_search(fitted.summary, a, rmsd)) << fitted.summary;
  ASSERT_TRUE(std::regex_search(given.summary, b, rmsd)) << given.summary;
  EXPECT_EQ(a[1], b[1]);
  EXPECT_NE(given.summary.find("(from --neighbour)"), std::string::npos) << given.summary;
}

}  // namespace
