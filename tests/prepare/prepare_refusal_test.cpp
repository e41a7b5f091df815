// packscan-prepare's refusals: one line on standard error naming the input and what is wrong,
// status 1, and an existing output file left exactly as it was (no temporary file left
// either).  Also the choices that let a refused input through: --molecule, --add-hydrogens,
// and the MOL2's own charges.
#include <gtest/gtest.h>

#include <filesystem>

#include "prepare_support.hpp"

using preparetest::cli;
using preparetest::data;

namespace {

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // the output option is added by the test
  const char* message;            // the line on standard error, after "packscan-prepare: "
};

// One more CH2 in the alkyl chain than the hundred-atom molecule of the speed test, and each CH2
// brings three atoms, so 100 + 3 = 103, three past packscan's limit.
const std::string kBig = "CCCCCCCCCCCCCc1ccc2c(c1)sc1c2sc2cc(OCCCCCCCCCCCCC)ccc21";  // 103 atoms

// Each row's arguments are run with "-o" and the output path appended; the "no input" row
// therefore passes only "-o PATH". A message may be just the tail of the line, as in "atom 1 is
// Na", because it is matched as a substring.
const Refusal kRefusals[] = {
    {"missing file", {data("no_such_file.sdf")}, "no_such_file.sdf: cannot open the file: No such file or directory"},
    {"unrecognised type", {data("README.txt")}, "README.txt: unrecognised file type"},
    {"unreadable content", {data("garbage.sdf")}, "garbage.sdf: no molecule could be read from the file as sdf"},
    {"SMILES that does not parse", {"--smiles", "c1ccc(c1"}, "'c1ccc(c1': the SMILES does not parse"},
    {"chlorine from SMILES", {"--smiles", "Clc1ccccc1"}, "'Clc1ccccc1': atom 1 is Cl; packscan knows only S, C, H, N, O and F"},
    {"chlorine from a file", {data("chlorobenzene.xyz")}, "chlorobenzene.xyz: atom 7 is Cl; packscan knows only S, C, H, N, O and F"},
    {"more than 100 atoms", {"--smiles", kBig}, "the molecule has 103 atoms, hydrogens included; packscan takes at most 100"},
    {"a cation", {"--smiles", "c1cc[nH+]cc1"}, "the formal charges sum to +1; packscan needs a neutral molecule"},
    {"an anion", {"--smiles", "[O-]C(=O)c1ccccc1"}, "the formal charges sum to -1; packscan needs a neutral molecule"},
    {"a salt", {"--smiles", "[NH4+].[O-]C(=O)c1ccccc1"}, "the SMILES holds 2 molecules"},
    {"sodium", {"--smiles", "[Na+].[O-]C(=O)c1ccccc1"}, "atom 1 is Na"},
    {"a solvate", {"--smiles", "c1ccccc1.O"}, "the SMILES holds 2 molecules"},
    {"two records", {data("two_records.sdf")}, "two_records.sdf: holds 2 molecules (several records, or a salt or solvate); name the one to prepare with --molecule N"},
    {"two molecules in an XYZ file", {data("benzene_water.xyz")}, "benzene_water.xyz: holds 2 molecules"},
    {"a molecule the file lacks", {data("two_records.sdf"), "--molecule", "3"}, "--molecule 3 asks for a molecule the input does not have (it holds 2)"},
    {"hydrogens missing", {data("benzene_no_h.sdf")}, "benzene_no_h.sdf: 6 hydrogen atoms are missing (the first at atom 1, C)"},
    {"file charges off zero", {data("benzene_charged.mol2")}, "benzene_charged.mol2: the partial charges in the file sum to 0.40000 e, not zero"},
    {"file charges that do not exist", {data("benzene_no_h.sdf"), "--add-hydrogens", "--charges", "file"}, "the file carries no partial charges"},
    {"a record packscan rejects", {"--smiles", "c1ccccc1", "--neighbour", "0,0,7.2,0"}, "would be rejected by packscan: RZ must lie strictly between 3 and 6 A"},
    {"a bad number", {"--smiles", "c1ccccc1", "--cell", "10,10,x,90,90,90"}, "--cell 10,10,x,90,90,90: \"x\" is not a number"},
    {"too few numbers", {"--smiles", "c1ccccc1", "--neighbour", "0,1,4"}, "--neighbour 0,1,4: expects 4 numbers separated by commas"},
    {"an unknown option", {"--smiles", "c1ccccc1", "--frobnicate"}, "unknown option --frobnicate"},
    {"no input", {}, "no input: give a molecule file, a .cif file or --smiles"},
    {"an unknown charge model", {"--smiles", "c1ccccc1", "--charges", "eem"}, "--charges eem: choose mmff94, gasteiger or file"},
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, OneLineStatusOneAndNothingWritten) {
  const Refusal& r = GetParam();
  testsupport::TempDir dir;
  const auto out = dir.path() / "atp.dat";
  // A file already stands at the output path so that the test can show a refusal leaves it byte
  // for byte as it was.
  testsupport::write_file(out, "an earlier input file\n");
  // The row is const, so its arguments are copied before the output option is added.
  auto args = r.args;
  args.push_back("-o");
  args.push_back(out.string());
  const auto c = cli(args);
  EXPECT_EQ(c.status, 1) << r.what;
  EXPECT_EQ(preparetest::count_lines(c.err), 1) << c.err;
  // rfind with position 0 only matches at the very start, so this checks that the single line
  // opens with the program's prefix.
  EXPECT_EQ(c.err.rfind("packscan-prepare: ", 0), 0u) << c.err;
  EXPECT_NE(c.err.find(r.message), std::string::npos) << r.what << "\n" << c.err;
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(testsupport::read_file(out), "an earlier input file\n");
  // Only atp.dat may remain in the folder; a temporary file written beside the output and not
  // removed raises the count above one.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

// Each case is named from its "what" text, so a failure names the refusal and not a row index.
INSTANTIATE_TEST_SUITE_P(Table, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return testsupport::test_name(info.param.what); });

// What an option or the input itself lets through.
TEST(Choices, MoleculeOptionTakesTheNamedRecord) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  // two_records.sdf is refused without --molecule (see the table); the reported "3 atoms H2O"
  // shows that the second record is the one prepared.
  const auto c = cli({data("two_records.sdf"), "--molecule", "2", "-o", out, "--neighbour", "0,2,3.4,0"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("3 atoms H2O"), std::string::npos) << c.out;
}

TEST(Choices, AddHydrogensCompletesTheMolecule) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  // The same file is refused in the table for six missing hydrogens; with the option the six are
  // added, giving 6 + 6 = 12 atoms.
  const auto c = cli({data("benzene_no_h.sdf"), "--add-hydrogens", "-o", out});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("12 atoms C6H6"), std::string::npos) << c.out;
}

TEST(Choices, Mol2ChargesAreTheDefaultAndOtherModelsOverride) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  // No --charges is given, so the charges stored in the MOL2 are used, and the summary line says
  // "charges file".
  auto c = cli({data("benzene.mol2"), "-o", out});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("charges file"), std::string::npos) << c.out;
  auto rd = preparetest::read_with_core(testsupport::read_file(out));
  // Elements are read back padded to four characters, so hydrogen is "H   ". Each hydrogen must
  // read +0.1 and each carbon -0.1; benzene's six of each sum to zero.
  for (int j = 0; j < rd->mol.NATOM; ++j)
    EXPECT_FLOAT_EQ(rd->cood.Q[j], rd->cood.ELEM[j].view() == "H   " ? 0.1f : -0.1f);
  // Naming a model overrides the file's charges even for a MOL2. Atom 0 is a carbon because heavy
  // atoms are written before hydrogens, and it reads -0.15.
  c = cli({data("benzene.mol2"), "--charges", "mmff94", "-o", out});
  EXPECT_EQ(c.status, 0) << c.err;
  rd = preparetest::read_with_core(testsupport::read_file(out));
  EXPECT_FLOAT_EQ(rd->cood.Q[0], -0.15f);
}

TEST(Choices, CellMarginsAndNeighbourAreWrittenAsGiven) {
  testsupport::TempDir dir;
  const auto out = (dir.path() / "atp.dat").string();
  const auto c = cli({"--smiles", "c1ccc2ccccc2c1", "--cell", "8.235,6.003,8.658,90,122.92,90", "--margins", "0.15,0.1",
                      "--neighbour", "0.4,4,3.4,52", "-o", out});
  ASSERT_EQ(c.status, 0) << c.err;
  const auto rd = preparetest::read_with_core(testsupport::read_file(out));
  // CELL holds the six --cell numbers in order, so index 0 is the first length and index 4 the
  // fifth number, 122.92.
  EXPECT_FLOAT_EQ(rd->cood.CELL[0], 8.235f);
  EXPECT_FLOAT_EQ(rd->cood.CELL[4], 122.92f);
  EXPECT_FLOAT_EQ(rd->mol.MARGT, 0.15f);
  EXPECT_FLOAT_EQ(rd->mol.MARGW, 0.1f);
  EXPECT_FLOAT_EQ(rd->nb.RX, 0.4f);
  EXPECT_FLOAT_EQ(rd->nb.RY, 4.0f);
  EXPECT_FLOAT_EQ(rd->nb.RZ, 3.4f);
  EXPECT_FLOAT_EQ(rd->nb.Theta, 52.0f);
  // No option sets ISWAP, and it is expected to read back as 0.
  EXPECT_EQ(rd->mol.ISWAP, 0);
}

// The output is replaced atomically: it keeps the mode of the file it replaces, and an output
// folder that does not exist is one refusal line.
TEST(Choices, OutputReplacedInPlace) {
  testsupport::TempDir dir;
  const auto out = dir.path() / "atp.dat";
  testsupport::write_file(out, "old\n");
  // The old file is given mode 0600 first, so keeping that mode after the replacement is a visible
  // result.
  std::filesystem::permissions(out, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto c = cli({"--smiles", "c1ccccc1", "-o", out.string()});
  ASSERT_EQ(c.status, 0) << c.err;
  // Masking with perms::all compares only the permission bits, leaving out any other bits the
  // status may carry.
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_NE(testsupport::read_file(out), "old\n");
  // An output folder that does not exist gives status 1 and exactly one refusal line.
  c = cli({"--smiles", "c1ccccc1", "-o", (dir.path() / "no_such_folder" / "atp.dat").string()});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(preparetest::count_lines(c.err), 1);
  EXPECT_NE(c.err.find("cannot create a file beside it"), std::string::npos) << c.err;
}

TEST(Choices, HelpAndVersion) {
  auto c = cli({"--help"});
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.out.find("usage: packscan-prepare INPUT"), std::string::npos);
  c = cli({"--version"});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out.rfind("packscan-prepare ", 0), 0u);
}

}  // namespace
