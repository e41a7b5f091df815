// packscan-prepare on molecules: molecules the field studies from SMILES, each written, flat
// where its core is fused, and run through packscan; the rules of the written file (frame,
// atom order, types, names, charges); the same molecule reached three ways; speed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "prepare/chemistry.hpp"
#include "prepare/frame.hpp"
#include "prepare/prepare.hpp"
#include "prepare_support.hpp"

using namespace packscan::prepare;
using preparetest::cli;
using preparetest::data;

namespace {

Prepared from_smiles(const std::string& smiles) {
  Options o;
  o.smiles = smiles;
  return prepare(o, "atp.dat");
}

Prepared from_file(const std::string& path) {
  Options o;
  o.input = path;
  return prepare(o, "atp.dat");
}

struct FieldMolecule {
  const char* name;
  const char* smiles;
  const char* formula;
  bool fused;  // a fused aromatic core: flat to 0.05 A
};

const FieldMolecule kField[] = {
    {"naphthalene", "c1ccc2ccccc2c1", "C10H8", true},
    {"anthracene", "c1ccc2cc3ccccc3cc2c1", "C14H10", true},
    {"tetracene", "c1ccc2cc3cc4ccccc4cc3cc2c1", "C18H12", true},
    {"pentacene", "c1ccc2cc3cc4cc5ccccc5cc4cc3cc2c1", "C22H14", true},
    {"perylene", "c1cc2cccc3c4cccc5cccc(c(c1)c23)c54", "C20H12", true},
    {"DNTT", "c1ccc2cc3c(cc2c1)sc1c3sc3cc4ccccc4cc13", "C22H12S2", true},
    {"BTBT", "c1ccc2c(c1)c1sc3ccccc3c1s2", "C14H8S2", true},
    {"terthiophene", "c1csc(c1)-c1ccc(s1)-c1cccs1", "C12H8S3", false},
    {"perylene diimide", "O=C1NC(=O)c2ccc3c4ccc5C(=O)NC(=O)c6ccc(c7ccc1c2c37)c4c56", "C24H10N2O4", true},
    {"quinacridone", "O=C1c2ccccc2Nc2cc3c(cc21)Nc1ccccc1C3=O", "C20H12N2O2", true},
    {"indigo", "O=C1/C(=C2\\Nc3ccccc3C2=O)Nc2ccccc21", "C16H10N2O2", true},
    {"perfluoropentacene", "Fc1c(F)c(F)c2c(F)c3c(F)c4c(F)c5c(F)c(F)c(F)c(F)c5c(F)c4c(F)c3c(F)c2c1F", "C22F14", true},
    {"rubrene", "c1ccc(cc1)-c1c2ccccc2c(-c2ccccc2)c2c(-c3ccccc3)c3ccccc3c(-c3ccccc3)c12", "C42H28", false},
};

class FieldMolecules : public ::testing::TestWithParam<FieldMolecule> {};

TEST_P(FieldMolecules, PreparedFlatAndRunByPackscan) {
  const FieldMolecule& m = GetParam();
  const Prepared p = from_smiles(m.smiles);
  EXPECT_EQ(p.formula, m.formula);
  if (m.fused) {
    EXPECT_LT(p.plane_rms, 0.05) << m.name;
    EXPECT_TRUE(p.warnings.empty()) << m.name;
  }
  // The frame as packscan reads it: centred, flat molecules in the x-y plane.
  const auto rd = preparetest::read_with_core(p.text);
  ASSERT_EQ(rd->mol.NATOM, static_cast<int>(p.atoms.size()));
  double cx = 0, cy = 0, cz = 0, zz = 0;
  for (int j = 0; j < rd->mol.NATOM; ++j) {
    cx += rd->cood.mol.X[j];
    cy += rd->cood.mol.Y[j];
    cz += rd->cood.mol.Z[j];
    zz += rd->cood.mol.Z[j] * rd->cood.mol.Z[j];
  }
  const double n = rd->mol.NATOM;
  EXPECT_LT(std::hypot(cx / n, cy / n, cz / n), 1e-4) << m.name;
  if (m.fused) {
    EXPECT_LT(std::sqrt(zz / n), 0.05) << m.name;
  }
  EXPECT_TRUE(packscan::accept_candidate(rd->nb.NAME8, rd->nb.RZ));

  const auto run = testsupport::run_in_memory(p.text);
  EXPECT_EQ(run.failure, "") << m.name;
  EXPECT_NE(run.report.find("Theta"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Smiles, FieldMolecules, ::testing::ValuesIn(kField),
                         [](const auto& info) { return testsupport::test_name(info.param.name); });

// Indigo: heavy atoms first, hydrogens last; types C, N, O, H = 1..4; names per element; the
// written charges sum to exactly zero in their digits.
TEST(PreparedFile, OrderTypesNamesAndCharges) {
  const Prepared p = from_smiles("O=C1/C(=C2\\Nc3ccccc3C2=O)Nc2ccccc21");
  const std::map<std::string, int> want_type{{"C", 1}, {"N", 2}, {"O", 3}, {"H", 4}};
  bool seen_h = false;
  std::map<std::string, int> count;
  long long units = 0;
  for (std::size_t j = 0; j < p.atoms.size(); ++j) {
    const auto& a = p.atoms[j];
    if (a.element == "H") seen_h = true;
    else EXPECT_FALSE(seen_h) << "heavy atom " << j + 1 << " after a hydrogen";
    EXPECT_EQ(p.types[j], want_type.at(a.element));
    EXPECT_EQ(a.label, a.element + std::to_string(++count[a.element]));
    units += std::llround(p.charges[j] * 1e5);
  }
  EXPECT_EQ(units, 0);
  // Read back: NATM3 counts the 20 heavy atoms.
  const auto rd = preparetest::read_with_core(p.text);
  const auto run = testsupport::run_in_memory(p.text);
  EXPECT_NE(run.report.find("\n  30  10\n  20\n"), std::string::npos);
  // Charges as packscan reads them sum to zero as well.
  long long read_units = 0;
  for (int j = 0; j < rd->mol.NATOM; ++j) read_units += std::llround(rd->cood.Q[j] * 1e5);
  EXPECT_EQ(read_units, 0);
}

TEST(PreparedFile, TypeNumbersFollowTheDocumentedOrder) {
  EXPECT_EQ(type_numbers({"H", "C", "S", "N"}), (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(type_numbers({"F", "C"}), (std::vector<int>{2, 1}));  // perfluoro: F plays hydrogen's part
  EXPECT_EQ(type_numbers({"O", "H", "F", "S"}), (std::vector<int>{1, 4, 3, 2}));
}

TEST(PreparedFile, PerfluorinatedMoleculeCountsItsCarbons) {
  const Prepared p = from_smiles("Fc1c(F)c(F)c2c(F)c3c(F)c4c(F)c5c(F)c(F)c(F)c(F)c5c(F)c4c(F)c3c(F)c2c1F");
  const auto run = testsupport::run_in_memory(p.text);
  EXPECT_NE(run.report.find("\n  36  14\n  22\n"), std::string::npos);
}

struct RoundRow {
  std::vector<double> in;
};

TEST(PreparedFile, ChargeRoundingSumsExactlyToZero) {
  const std::vector<std::vector<double>> rows{
      {0.333333, 0.333333, -0.666666},
      {0.1, 0.1, 0.1, -0.3 + 3e-6},           // a residue from the source
      {0.123456, -0.123454, 0.000003, -0.000001},
      {0.4, 0.0, 0.0},                         // a sum of +0.4 is shifted away
      std::vector<double>(7, 1.0 / 7.0),
  };
  for (const auto& in : rows) {
    const auto out = round_charges(in);
    ASSERT_EQ(out.size(), in.size());
    long long units = 0;
    double mean = 0;
    for (double v : in) mean += v / static_cast<double>(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      units += std::llround(out[i] * 1e5);
      EXPECT_NEAR(out[i] * 1e5, std::round(out[i] * 1e5), 1e-6);  // 5 decimals
      EXPECT_LE(std::abs(out[i] - (in[i] - mean)), 1.5e-5);        // at most one unit moved
    }
    EXPECT_EQ(units, 0);
  }
}

// The frame's signs: the same molecule, turned and moved in any way (180 degrees about each
// axis included), gives the same file.  2-methylnaphthalene has no symmetry in its plane;
// trans-N,N'-dimethylquinacridone (from its crystal) is centrosymmetric, so only a higher moment
// tells its two faces apart.
TEST(PreparedFile, FrameDoesNotDependOnHowTheInputLies) {
  using Turn = std::array<std::array<double, 3>, 3>;
  const double c = std::cos(0.7), s = std::sin(0.7);
  const Turn turns[] = {
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},   // 180 about x
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},   // 180 about y
      {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},   // 180 about z
      {{{c, 0, -s}, {s * s, c, s * c}, {c * s, -s, c * c}}},  // a general turn
  };
  Options crystal;
  crystal.input = std::string(PACKSCAN_CRYSTAL_DATA) + "/dimethylquinacridone_cod2202108.cif";
  const Prepared sources[] = {from_smiles("Cc1ccc2ccccc2c1"), prepare(crystal, "atp.dat")};
  for (const Prepared& a : sources) {
    for (const Turn& t : turns) {
      testsupport::TempDir dir;
      std::ostringstream xyz;
      xyz.precision(10);
      xyz << a.atoms.size() << "\nturned\n";
      for (const auto& at : a.atoms) {
        const auto& p = at.position;
        xyz << at.element;
        for (int k = 0; k < 3; ++k) xyz << " " << (t[k][0] * p[0] + t[k][1] * p[1] + t[k][2] * p[2] + 3.0 * (k + 1));
        xyz << "\n";
      }
      testsupport::write_file(dir.path() / "turned.xyz", xyz.str());
      const Prepared b = from_file((dir.path() / "turned.xyz").string());
      ASSERT_EQ(a.atoms.size(), b.atoms.size());
      for (std::size_t j = 0; j < a.atoms.size(); ++j) {
        EXPECT_EQ(a.atoms[j].element, b.atoms[j].element);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.atoms[j].position[k], b.atoms[j].position[k], 1e-4) << a.formula << " atom " << j;
      }
    }
  }
  // The methyl carbon of 2-methylnaphthalene lies on +x, its heavier tail.
  double methyl_x = 0;
  for (const auto& at : sources[0].atoms)
    if (at.element == "C") methyl_x = std::max(methyl_x, at.position[0]);
  EXPECT_GT(methyl_x, 3.0);
}

TEST(PreparedFile, NotFlatMoleculeIsWrittenWithAWarning) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  // Triptycene: three benzene blades at 120 degrees.
  const auto c = cli({"--smiles", "c1ccc2c(c1)C1c3ccccc3C2c2ccccc21", "-o", out});
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.err.find("packscan-prepare: warning: 'c1ccc2c(c1)C1c3ccccc3C2c2ccccc21': the molecule is not flat"),
            std::string::npos)
      << c.err;
  EXPECT_TRUE(std::filesystem::exists(out));
}

// The same molecule four ways (SMILES, SDF with bonds, XYZ without; the crystal in the crystal
// tests): the same elements and charges, and from one geometry the same coordinates.
TEST(SameMolecule, SmilesSdfAndXyzAgree) {
  const Prepared sm = from_smiles("c1ccc2ccccc2c1");
  const Prepared sdf = from_file(data("naphthalene_crystal.sdf"));
  const Prepared xyz = from_file(data("naphthalene_crystal.xyz"));
  const Prepared pdb = from_file(data("naphthalene_crystal.pdb"));  // no bonds either
  for (const Prepared* p : {&sdf, &xyz, &pdb}) {
    ASSERT_EQ(p->formula, sm.formula);
    for (std::size_t j = 0; j < p->atoms.size(); ++j) {
      // Pair each atom with the nearest of the same element in the other file.
      auto nearest = [&](const Prepared& other) {
        std::size_t best = 0;
        double d = 1e9;
        for (std::size_t k = 0; k < other.atoms.size(); ++k) {
          if (other.atoms[k].element != p->atoms[j].element) continue;
          const auto& a = p->atoms[j].position;
          const auto& b = other.atoms[k].position;
          const double dk = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
          if (dk < d) d = dk, best = k;
        }
        return std::make_pair(best, d);
      };
      const auto [k_sm, d_sm] = nearest(sm);
      EXPECT_LT(d_sm, 0.3);  // a different geometry, the same frame
      EXPECT_NEAR(p->charges[j], sm.charges[k_sm], 0.01);
      const auto [k_sdf, d_sdf] = nearest(sdf);
      EXPECT_LT(d_sdf, 0.05);
      EXPECT_NEAR(p->charges[j], sdf.charges[k_sdf], 0.01);
    }
  }
  // Gasteiger charges agree across the routes too.
  Options o;
  o.charges = ChargeModel::gasteiger;
  o.smiles = "c1ccc2ccccc2c1";
  const Prepared gs = prepare(o, "atp.dat");
  o.smiles.reset();
  o.input = data("naphthalene_crystal.xyz");
  const Prepared gx = prepare(o, "atp.dat");
  std::multiset<long long> a, b;
  for (double q : gs.charges) a.insert(std::llround(q * 100));
  for (double q : gx.charges) b.insert(std::llround(q * 100));
  EXPECT_EQ(a, b);
}

TEST(Speed, HundredAtomsFromSmilesUnderFiveSeconds) {
  const double start = preparetest::cpu_seconds();
  const Prepared p = from_smiles("CCCCCCCCCCCCc1ccc2c(c1)sc1c2sc2cc(OCCCCCCCCCCCCC)ccc21");
  const double s = preparetest::cpu_seconds() - start;
  EXPECT_EQ(p.atoms.size(), 100u);
  EXPECT_LT(s, 5.0);
  EXPECT_EQ(testsupport::run_in_memory(p.text).failure, "");
}

// Pentacene end to end with the built programs, in an empty folder.
TEST(EndToEnd, PentaceneInAnEmptyFolder) {
  testsupport::TempDir dir;
  const std::string cmd = "cd '" + dir.path().string() + "' && '" PACKSCAN_PREPARE_BINARY
                          "' --smiles 'c1ccc2cc3cc4cc5ccccc5cc4cc3cc2c1' >.out 2>.err && '" PACKSCAN_BINARY
                          "' >/dev/null 2>>.err";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << testsupport::read_file(dir.path() / ".err");
  const std::string out = testsupport::read_file(dir.path() / ".out");
  EXPECT_EQ(out.rfind("packscan-prepare: wrote atp.dat: 36 atoms C22H14, charges mmff94, plane RMS ", 0), 0u) << out;
  EXPECT_EQ(testsupport::read_file(dir.path() / ".err"), "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "qtVORNEL.dat"));
}

}  // namespace
