/*
 * Tests the first-neighbour placement, the element-paired RMSD, the neighbour fit, the strict
 * record bounds and the choice of candidates. The helpers build a centred molecule with no
 * symmetry, and bring real crystals into the molecule's standard frame. place_first_neighbour is
 * checked against place_rotated, the program's own single-precision placement. paired_rmsd is
 * checked against a brute force over all pairings. Each fit_neighbour result is compared with a
 * known record, or with scanned_minimum, a brute-force scan of Theta.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

#include "crystal_test_support.hpp"
#include "geometry/placement.hpp"
#include "prepare/crystal.hpp"
#include "prepare/frame.hpp"
#include "prepare/neighbour_fit.hpp"

namespace packscan::prepare {
namespace {

using namespace testing;

constexpr Placement kFirst = Placement::a_greater_than_b;
constexpr Placement kSecond = Placement::a_not_greater_than_b;

// The element string fills both the first and the last field of the Atom.
Atom atom(const std::string& element, double x, double y, double z) {
  return {element, {x, y, z}, element};
}

// A small molecule without any symmetry (so that a record reproducing it is unique), centred.
std::vector<Atom> lopsided_molecule() {
  std::vector<Atom> m = {atom("C", 2.1, 0.3, 0.05),  atom("C", 0.8, 1.2, -0.1),
                         atom("C", -0.6, 0.7, 0.2),   atom("N", -1.9, -0.4, 0.0),
                         atom("O", 0.4, -1.3, 0.3),   atom("S", -3.2, 0.9, -0.4),
                         atom("H", 2.9, 1.0, 0.1),    atom("H", 1.0, 2.2, -0.3),
                         atom("H", -1.7, -1.4, 0.5),  atom("C", 1.5, -0.9, -0.6)};
  // Subtracting the centroid moves it to the origin, so the molecule is centred as its comment
  // says.
  const Vec3 c = centroid(m);
  for (Atom& a : m)
    for (int k = 0; k < 3; ++k) a.position[k] -= c[k];
  return m;
}

// Keeps every element and other field of molecule and replaces only the positions, by index, so
// positions[i] must belong to molecule[i].
std::vector<Atom> placed_as(const std::vector<Atom>& molecule, const std::vector<Vec3>& positions) {
  std::vector<Atom> out = molecule;
  for (size_t i = 0; i < out.size(); ++i) out[i].position = positions[i];
  return out;
}

// The crystal's molecule and its neighbours in the molecule's frame, as packscan-prepare sees
// them.
struct Framed {
  CrystalStructure crystal;
  std::vector<Atom> molecule;
  std::vector<std::vector<Atom>> neighbours;
};

// Reads with default options, builds the standard frame from the molecule alone and applies that
// one frame to the molecule and to every neighbour, so all of them share coordinates.
Framed framed(const std::string& file) {
  Framed p;
  p.crystal = read_crystal(crystal_path(file), {});
  const Frame f = standard_frame(p.crystal.molecule.atoms);
  p.molecule = p.crystal.molecule.atoms;
  for (Atom& a : p.molecule) a.position = f.apply(a.position);
  for (const CrystalNeighbour& nb : p.crystal.neighbours) {
    p.neighbours.push_back(nb.atoms);
    for (Atom& a : p.neighbours.back()) a.position = f.apply(a.position);
  }
  return p;
}

// The smallest paired RMSD over a scan of Theta, each angle with its best translation.
double scanned_minimum(const std::vector<Atom>& molecule, const std::vector<Atom>& neighbour,
                       Placement placement, double step) {
  // 1e9 is larger than any RMSD met here, so the first angle replaces it.
  double best = 1e9;
  const Vec3 h = centroid(neighbour);
  // The 1e-9 slack keeps 180 in the scan despite the rounding of repeated additions; a step of
  // 0.25 gives 721 angles from 0 to 180.
  for (double theta = 0; theta <= 180 + 1e-9; theta += step) {
    // First pass with zero translation: it only finds g, where the placed copy's centroid lands at
    // this angle.
    NeighbourRecordValues r{0, 0, 0, theta};
    const Vec3 g = centroid(placed_as(molecule, place_first_neighbour(molecule, r, placement)));
    // Second pass: shifting by h - g puts the placed centroid onto the neighbour's centroid h, the
    // translation used for this angle.
    r = {h[0] - g[0], h[1] - g[1], h[2] - g[2], theta};
    best = std::min(best, paired_rmsd(placed_as(molecule, place_first_neighbour(molecule, r, placement)),
                                      neighbour));
  }
  return best;
}

// The first variant is chosen only when the first length is strictly greater; equal lengths (5.89,
// 5.89) give the second.
TEST(FirstNeighbourPlacement, VariantChosenByCell) {
  EXPECT_EQ(placement_for_cell(8.03, 5.89), kFirst);
  EXPECT_EQ(placement_for_cell(5.89, 5.89), kSecond);
  EXPECT_EQ(placement_for_cell(4.93, 11.1), kSecond);
}

// One atom at (1, 2, 3), translated by (10, 20, 30). In every case x becomes -1, giving 9. At
// Theta 0 the first variant gives (-1, 2, 3) and so (9, 22, 33); at 180 it gives (-1, -2, -3), so
// (9, 18, 27). The second variant gives (-1, -2, 3) at 0 and (-1, 2, -3) at 180. At 90 both
// variants take the old z (3) to y, and z becomes -2 or +2.
TEST(FirstNeighbourPlacement, SpecialAngles) {
  const std::vector<Atom> one = {atom("C", 1, 2, 3)};
  struct Case {
    double theta;
    Placement placement;
    Vec3 expected;  // for RX 10, RY 20, RZ 30
  };
  const Case cases[] = {
      {0, kFirst, {9, 22, 33}},    {0, kSecond, {9, 18, 33}},   {180, kFirst, {9, 18, 27}},
      {180, kSecond, {9, 22, 27}}, {90, kFirst, {9, 23, 28}},   {90, kSecond, {9, 23, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta);
    const Vec3 p = place_first_neighbour(one, {10, 20, 30, c.theta}, c.placement)[0];
    EXPECT_LT(distance(p, c.expected), 1e-12);
  }
}

// The same record is placed by both routes, for six angles and both variants. The 1e-5 tolerance
// allows for place_rotated working in single precision.
TEST(FirstNeighbourPlacement, AgreesWithTheProgramsOwnPlacement) {
  const std::vector<Atom> m = lopsided_molecule();
  Coords mol;
  for (size_t i = 0; i < m.size(); ++i) {
    mol.X[i] = static_cast<float>(m[i].position[0]);
    mol.Y[i] = static_cast<float>(m[i].position[1]);
    mol.Z[i] = static_cast<float>(m[i].position[2]);
  }
  for (const double theta : {0.0, 17.0, 49.0, 90.0, 133.5, 180.0})
    for (const Placement placement : {kFirst, kSecond}) {
      const NeighbourRecordValues r{1.25, -3.5, 4.75, theta};
      // place_rotated takes the cosine and sine of half of Theta, worked out here in float as the
      // program does.
      const float half = 0.5f * static_cast<float>(theta);
      Coords out;
      // The translations go in as RY, RZ, RX, in that order, and the variant is mapped to the
      // matching FirstNeighbour kind.
      place_rotated(mol, static_cast<int>(m.size()), std::cos(half * DEG), std::sin(half * DEG),
                    static_cast<float>(r.ry), static_cast<float>(r.rz), static_cast<float>(r.rx),
                    placement == kFirst ? FirstNeighbour::rotation_reflection
                                        : FirstNeighbour::twofold_rotation,
                    out);
      const std::vector<Vec3> ours = place_first_neighbour(m, r, placement);
      for (size_t i = 0; i < m.size(); ++i)
        EXPECT_LT(distance(ours[i], {out.X[i], out.Y[i], out.Z[i]}), 1e-5) << theta;
    }
}

// Every atom is moved 0.5 along z, so each atom's own partner is 0.5 away and the RMSD is 0.5.
// Shuffling and swapping the arguments must not change it, because the pairing is found afresh
// each time.
TEST(PairedRmsd, IndependentOfAtomOrder) {
  const std::vector<Atom> m = lopsided_molecule();
  std::vector<Atom> moved = m;
  for (Atom& a : moved) a.position[2] += 0.5;
  std::vector<Atom> shuffled = moved;
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  EXPECT_NEAR(paired_rmsd(m, moved), 0.5, 1e-12);
  EXPECT_NEAR(paired_rmsd(m, shuffled), 0.5, 1e-12);
  EXPECT_NEAR(paired_rmsd(shuffled, m), 0.5, 1e-12);
}

// The C at 0 must pair with the C at 1, and the H with the H, so each distance is 1 and the RMSD
// is 1.0.
TEST(PairedRmsd, PairsOnlyWithinAnElement) {
  // Swapping a C and an H leaves the positions but not the elements: no zero.
  const std::vector<Atom> a = {atom("C", 0, 0, 0), atom("H", 1, 0, 0)};
  const std::vector<Atom> b = {atom("C", 1, 0, 0), atom("H", 0, 0, 0)};
  EXPECT_NEAR(paired_rmsd(a, b), 1.0, 1e-12);
  // Element counts that differ (C, H against C, C) and sizes that differ are both rejected with
  // invalid_argument.
  EXPECT_THROW(paired_rmsd(a, {atom("C", 0, 0, 0), atom("C", 1, 0, 0)}), std::invalid_argument);
  EXPECT_THROW(paired_rmsd(a, {atom("C", 0, 0, 0)}), std::invalid_argument);
}

// All atoms are carbon, so every one of the 720 pairings of six atoms is allowed. paired_rmsd must
// equal the minimum over all of them, not a greedy nearest-partner answer.
TEST(PairedRmsd, FindsTheOptimalPairing) {
  // Against every permutation, for random clouds where the nearest-partner pairing collides.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Atom> a, b;
    for (int i = 0; i < 6; ++i) {
      a.push_back(atom("C", u(rng), u(rng), u(rng)));
      b.push_back(atom("C", u(rng), u(rng), u(rng)));
    }
    std::vector<int> perm = {0, 1, 2, 3, 4, 5};
    double best = 1e9;
    do {
      double sum = 0;
      for (int i = 0; i < 6; ++i) {
        const double d = distance(a[static_cast<size_t>(i)].position, b[static_cast<size_t>(perm[static_cast<size_t>(i)])].position);
        sum += d * d;
      }
      best = std::min(best, std::sqrt(sum / 6));
    } while (std::next_permutation(perm.begin(), perm.end()));
    EXPECT_NEAR(paired_rmsd(a, b), best, 1e-12) << trial;
  }
}

// Each neighbour is made by placing the molecule with a known record and is then shuffled, so the
// fit must find the pairing as well as the record. The cases include Theta at and next to both
// ends, 0 and 180.
TEST(FitNeighbour, RecoversAKnownRecord) {
  const std::vector<Atom> m = lopsided_molecule();
  struct Case {
    NeighbourRecordValues record;
    Placement placement;
  };
  const Case cases[] = {
      {{1.2, -0.7, 4.5, 37}, kFirst},      {{-2.0, 3.0, -4.2, 0}, kFirst},
      {{0.3, 1.1, -3.7, 180}, kSecond},    {{0.5, -2.0, 5.5, 0.4}, kSecond},
      {{1.0, 1.0, -5.0, 179.6}, kFirst},   {{0.0, 0.0, 3.5, 90}, kSecond},
      {{-0.8, 4.1, -3.1, 151.25}, kSecond}, {{7.5, -1.0, -0.5, 2.0}, kFirst},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.theta);
    std::vector<Atom> nb = placed_as(m, place_first_neighbour(m, c.record, c.placement));
    std::shuffle(nb.begin(), nb.end(), rng);
    const NeighbourFit fit = fit_neighbour(m, nb, c.placement);
    EXPECT_LT(fit.rmsd, 1e-6);
    EXPECT_NEAR(fit.record.rx, c.record.rx, 1e-6);
    EXPECT_NEAR(fit.record.ry, c.record.ry, 1e-6);
    EXPECT_NEAR(fit.record.rz, c.record.rz, 1e-6);
    EXPECT_NEAR(fit.record.theta, c.record.theta, 1e-5);
  }
}

// The record with Theta -40 lies outside 0..180. An RMSD above 0.1 shows that no record in range
// reproduces it, and the fit must still match or beat a 0.25-degree scan.
TEST(FitNeighbour, ThetaStaysInItsRange) {
  // A neighbour turned by -40 degrees cannot be written; the best record inside the range is
  // what the fit gives, and nothing inside the range does better.
  const std::vector<Atom> m = lopsided_molecule();
  const std::vector<Atom> nb = placed_as(m, place_first_neighbour(m, {0.5, 1.0, 4.0, -40}, kFirst));
  const NeighbourFit fit = fit_neighbour(m, nb, kFirst);
  EXPECT_GE(fit.record.theta, 0.0);
  EXPECT_LE(fit.record.theta, 180.0);
  EXPECT_GT(fit.rmsd, 0.1);
  EXPECT_LE(fit.rmsd, scanned_minimum(m, nb, kFirst, 0.25) + 1e-9);
}

TEST(FitNeighbour, NaphthaleneHerringbone) {
  // The herringbone neighbour's long axis is tilted against the molecule's, which the
  // placement cannot follow: about 1 A at best, the planes turned by about 50 degrees.
  const Framed p = framed("naphthalene_hp_cod2100603.cif");
  // The 4.981 A centroid distance confirms that neighbours[0] is the herringbone partner the test
  // expects.
  ASSERT_NEAR(p.crystal.neighbours[0].centroid_distance, 4.981, 1e-3);
  const NeighbourFit fit = fit_neighbour(p.molecule, p.neighbours[0], kFirst);
  EXPECT_NEAR(fit.rmsd, 1.0, 0.05);
  // Theta and 180 - Theta are taken as the same tilt between the planes, so only the smaller of
  // the two is bounded.
  const double tilt = std::min(fit.record.theta, 180 - fit.record.theta);
  EXPECT_GT(tilt, 45.0);
  EXPECT_LT(tilt, 60.0);
  // Global: a fine scan of the angle finds nothing better.
  const double scanned = scanned_minimum(p.molecule, p.neighbours[0], kFirst, 0.05);
  // Together these bounds put the fit no higher than the 0.05-degree scan and at most 1e-4 below
  // it.
  EXPECT_LE(fit.rmsd, scanned + 1e-9);
  EXPECT_GT(fit.rmsd, scanned - 1e-4);
}

// A coarse 0.5-degree scan is used here, for five crystals, their three nearest neighbours and
// both variants.
TEST(FitNeighbour, NoScannedAngleDoesBetter) {
  // The three nearest neighbours of every crystal, in both placements.
  for (const char* file : {"naphthalene_hp_cod2100603.cif", "benzene_cod2100348.cif",
                           "dimethylquinacridone_cod2202108.cif",
                           "nitrothiophenecarbaldehyde_cod2205750.cif",
                           "tetraazaarene_cod7052868.cif"}) {
    const Framed p = framed(file);
    for (size_t k = 0; k < 3; ++k)
      for (const Placement placement : {kFirst, kSecond}) {
        SCOPED_TRACE(std::string(file) + " " + p.crystal.neighbours[k].operation);
        const NeighbourFit fit = fit_neighbour(p.molecule, p.neighbours[k], placement);
        EXPECT_LE(fit.rmsd, scanned_minimum(p.molecule, p.neighbours[k], placement, 0.5) + 1e-9);
      }
  }
}

// Each case picks one neighbour by its symmetry operation and expects an almost exact fit, with
// Theta within 0.5 of 180.
TEST(FitNeighbour, ExactNeighbours) {
  // An inversion partner, and a translated copy of a molecule symmetric under x -> -x, are
  // placements of the first kind (Theta 180); so is a translation of a centrosymmetric one.
  struct Case {
    const char* file;
    const char* operation;
    Placement placement;
    double theta;
  };
  const Case cases[] = {
      {"naphthalene_hp_cod2100603.cif", "x,y+1,z", kFirst, 180},
      {"tetraazaarene_cod7052868.cif", "-x+1,-y,-z", kFirst, 180},
      {"benzene_cod2100348.cif", "x+1,y,z", kFirst, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    CrystalOptions options;
    // Thirty neighbours are read so that the operation searched for is among them; ASSERT_NE ends
    // the case if it is not.
    options.neighbour_count = 30;
    const CrystalStructure s = read_crystal(crystal_path(c.file), options);
    const auto it = std::find_if(s.neighbours.begin(), s.neighbours.end(),
                                 [&](const CrystalNeighbour& n) { return n.operation == c.operation; });
    ASSERT_NE(it, s.neighbours.end());
    const Frame f = standard_frame(s.molecule.atoms);
    std::vector<Atom> m = s.molecule.atoms, nb = it->atoms;
    for (Atom& a : m) a.position = f.apply(a.position);
    for (Atom& a : nb) a.position = f.apply(a.position);
    const NeighbourFit fit = fit_neighbour(m, nb, c.placement);
    EXPECT_LT(fit.rmsd, 1e-3);
    EXPECT_NEAR(fit.record.theta, c.theta, 0.5);
  }
}

// Each fitted record is rounded as it would be written, placed by place_rotated and measured again
// with paired_rmsd. The result must match the fit's RMSD within 1e-3.
TEST(FitNeighbour, ReportedRmsdIsWhatTheProgramPlaces) {
  // The record as packscan reads it (five decimals, single precision) and its own placement
  // reproduce the reported RMSD.
  auto written = [](double v) { return static_cast<float>(std::round(v * 1e5) / 1e5); };
  for (const char* file : {"naphthalene_hp_cod2100603.cif", "benzene_cod2100348.cif",
                           "dimethylquinacridone_cod2202108.cif",
                           "nitrothiophenecarbaldehyde_cod2205750.cif",
                           "tetraazaarene_cod7052868.cif"}) {
    const Framed p = framed(file);
    // The variant comes from the first two cell lengths, through placement_for_cell.
    const Placement placement = placement_for_cell(p.crystal.cell[0], p.crystal.cell[1]);
    Coords mol;
    for (size_t i = 0; i < p.molecule.size(); ++i) {
      mol.X[i] = static_cast<float>(p.molecule[i].position[0]);
      mol.Y[i] = static_cast<float>(p.molecule[i].position[1]);
      mol.Z[i] = static_cast<float>(p.molecule[i].position[2]);
    }
    for (size_t k = 0; k < p.neighbours.size(); ++k) {
      SCOPED_TRACE(std::string(file) + " " + p.crystal.neighbours[k].operation);
      const NeighbourFit fit = fit_neighbour(p.molecule, p.neighbours[k], placement);
      const float Theta = written(fit.record.theta);
      Coords out;
      place_rotated(mol, static_cast<int>(p.molecule.size()), std::cos((0.5f * Theta) * DEG),
                    std::sin((0.5f * Theta) * DEG), written(fit.record.ry), written(fit.record.rz),
                    written(fit.record.rx),
                    placement == kFirst ? FirstNeighbour::rotation_reflection
                                        : FirstNeighbour::twofold_rotation,
                    out);
      std::vector<Atom> placed = p.molecule;
      for (size_t i = 0; i < placed.size(); ++i) placed[i].position = {out.X[i], out.Y[i], out.Z[i]};
      EXPECT_NEAR(paired_rmsd(placed, p.neighbours[k]), fit.rmsd, 1e-3);
    }
  }
}

// std::clock counts the process's CPU time, not wall time. The result is also recorded as a test
// property for the report.
TEST(FitNeighbour, FastEnoughForTheLargestCrystal) {
  // The tool has one second for a crystal; reading and six fits take a small part of it.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "timings under the address sanitizer say nothing";
#endif
  const std::clock_t start = std::clock();
  const CrystalStructure s = read_crystal(crystal_path("tetraazaarene_cod7052868.cif"), {});
  const Frame f = standard_frame(s.molecule.atoms);
  std::vector<Atom> m = s.molecule.atoms;
  for (Atom& a : m) a.position = f.apply(a.position);
  // Reads one crystal and fits its first six neighbours against the 0.5-second limit.
  for (size_t k = 0; k < 6; ++k) {
    std::vector<Atom> nb = s.neighbours[k].atoms;
    for (Atom& a : nb) a.position = f.apply(a.position);
    fit_neighbour(m, nb, placement_for_cell(s.cell[0], s.cell[1]));
  }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  RecordProperty("cpu_seconds", std::to_string(seconds));
  EXPECT_LT(seconds, 0.5);
}

// RX, RY and Theta stay fixed while RZ varies. Acceptance needs 3 < |RZ| < 6 on the value rounded
// to five decimals. So 3.00001 is accepted, while 2.999996 rounds to 3.00000 and is refused.
// Likewise 5.999994 rounds to 5.99999 and is accepted, while 5.999996 rounds to 6.00000 and is
// refused.
TEST(RecordAccepted, StrictBoundsOnTheWrittenValue) {
  struct Case {
    double rz;
    bool accepted;
  };
  const Case cases[] = {
      {4.5, true},       {-4.5, true},      {3.0, false},      {-3.0, false},
      {6.0, false},      {-6.0, false},     {0.0, false},      {3.00001, true},
      {2.999996, false}, {5.999994, true},  {5.999996, false}, {-3.000004, false},
      {-5.99999, true},  {7.0, false},      {2.9, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(record_accepted({1.0, 2.0, c.rz, 45.0}), c.accepted) << c.rz;
}

// The cases show the rule. The nearest accepted neighbour that is not a pure translation comes
// first, then the other accepted ones, nearest first, at most three in all. If no such neighbour
// is accepted, the accepted translations alone are listed.
TEST(ChooseCandidates, Table) {
  struct Case {
    const char* name;
    std::vector<bool> translation;  // per neighbour, nearest first
    std::vector<double> rz;         // fitted RZ per neighbour
    std::vector<int> expected;      // chosen neighbour indices, in order
  };
  const Case cases[] = {
      {"nearest non-translation accepted", {false, true, false}, {4, 4, 4}, {0, 1, 2}},
      {"translation-only nearest skipped", {true, true, false, false}, {4, -4, 5, 1}, {2, 0, 1}},
      {"non-translation not accepted", {true, false, false}, {4, 2, -5}, {2, 0}},
      {"fallback when all are translations", {true, true, true}, {2, -3.5, 4}, {1, 2}},
      {"fallback when no non-translation is accepted", {false, true, false, true}, {1, 7, 0, 5}, {3}},
      {"none accepted", {false, true, false}, {1, 7, 3}, {}},
      {"at most three", {false, false, false, false, false}, {4, 4, 4, 4, 4}, {0, 1, 2}},
      {"no neighbours", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrystalStructure crystal;
    std::vector<NeighbourFit> fits;
    for (size_t i = 0; i < c.rz.size(); ++i) {
      CrystalNeighbour nb;
      nb.pure_translation = c.translation[i];
      // Distances grow with the index, so index order is nearest-first order.
      nb.centroid_distance = 4.0 + static_cast<double>(i);
      crystal.neighbours.push_back(nb);
      // Each fit carries its own RZ, so the check below can tell that the chosen entry holds the
      // fit of that same index.
      fits.push_back({{0.5, 1.0, c.rz[i], 30.0}, 0.1 * static_cast<double>(i)});
    }
    const std::vector<RankedNeighbour> chosen = choose_candidates(crystal, fits);
    std::vector<int> indices;
    for (const RankedNeighbour& r : chosen) {
      indices.push_back(r.index);
      EXPECT_EQ(r.fit.record.rz, c.rz[static_cast<size_t>(r.index)]);
    }
    EXPECT_EQ(indices, c.expected);
  }
  CrystalStructure two;
  two.neighbours.resize(2);
  // Two neighbours with only one fit must be refused.
  EXPECT_THROW(choose_candidates(two, {NeighbourFit{}}), std::invalid_argument);
}

}  // namespace
}  // namespace packscan::prepare
