// The molecules of a screen: names, libraries, folders and chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "screen/molecules.hpp"
#include "support/run.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;
using namespace packscan::screen;

// The cases trace safe_name's rules. Slashes, backslashes, commas, quotes, spaces and tabs become
// underscores, and bytes outside ASCII are replaced one for one. Leading dots and dashes are then
// dropped, so "../../etc/passwd" first becomes ".._.._etc_passwd" and then "_.._etc_passwd". A
// result left empty, as from "" or "...", becomes "molecule". A name ending in ".csv" gets an
// underscore appended.
TEST(SafeName, KeepsWhatFileSystemsTake) {
  const struct {
    const char* wanted;
    const char* name;
  } cases[] = {
      {"pentacene", "pentacene"},
      {"2,2'-bithiophene", "2_2_-bithiophene"},
      {"a/b\\c", "a_b_c"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {".hidden", "hidden"},
      {"-rf", "rf"},
      {"", "molecule"},
      {"...", "molecule"},
      {"perylene diimide", "perylene_diimide"},
      {"C\xc3\xa9sium", "C__sium"},
      {"summary.csv", "summary.csv_"},
      {"tab\there", "tab_here"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name(c.wanted), c.name) << c.wanted;
  // Overlong names are cut, so 300 characters come back as 100.
  EXPECT_EQ(safe_name(std::string(300, 'x')).size(), 100u);
}

// Comment and blank lines, including one of only spaces and a tab, give no molecule but still
// count toward the line numbers. A tab separates like a space, and the trailing "\r" and outer
// spaces are trimmed from the name.
TEST(Library, LinesGiveSmilesAndNames) {
  const std::string text =
      "# a comment\n"
      "c1ccccc1 benzene\n"
      "\n"
      "   \t\n"
      "c1ccc2ccccc2c1\tnaphthalene \r\n"
      "c1ccsc1\n"
      "CC(=O)O   acetic   acid  \n";
  const auto m = read_library(text, "lib.smi", "lib");
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].source, "c1ccccc1");
  EXPECT_EQ(m[0].name, "benzene");
  // The origin is the library's path and line number, here 2 because the comment line counts.
  EXPECT_EQ(m[0].origin, "lib.smi:2");
  EXPECT_EQ(m[1].source, "c1ccc2ccccc2c1");
  EXPECT_EQ(m[1].name, "naphthalene");
  // A line without a name is named after the library and its line.
  EXPECT_EQ(m[2].name, "lib_6");
  EXPECT_EQ(m[3].source, "CC(=O)O");
  // Only the outer whitespace is trimmed: the spaces inside a multi-word name stay.
  EXPECT_EQ(m[3].name, "acetic   acid");
  for (const auto& x : m) EXPECT_EQ(x.kind, Molecule::Kind::Smiles);
}

// notes.txt is skipped, and the upper-case ".XYZ" extension is still taken as a molecule file.
TEST(Collect, FoldersLibrariesAndUniqueNames) {
  testsupport::TempDir d;
  const fs::path in = d.path() / "in";
  fs::create_directories(in / "sub");
  testsupport::write_file(in / "b.sdf", "x");
  testsupport::write_file(in / "a.XYZ", "x");
  testsupport::write_file(in / "notes.txt", "not a molecule");
  testsupport::write_file(in / "sub" / "lib.smi", "c1ccccc1 A\nc1ccsc1 a\n");
  testsupport::write_file(in / "sub" / "c.cif", "x");
  testsupport::write_file(d.path() / "more.smi", "CC b\n");
  const auto m = collect_molecules({in.string(), (d.path() / "more.smi").string()});
  std::vector<std::string> names;
  for (const auto& x : m) names.push_back(x.name);
  // Path order within the folder; names unique regardless of case, in input order.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "A-2", "a-3", "b-2"}));
  EXPECT_EQ(m[0].kind, Molecule::Kind::File);
  EXPECT_EQ(m[0].source, (in / "a.XYZ").string());
  EXPECT_EQ(m[3].kind, Molecule::Kind::Smiles);
  EXPECT_EQ(m[3].origin, (in / "sub" / "lib.smi").string() + ":1");

  // A path that doesn't exist throws InputError, and the try block checks the exact text of the
  // message.
  EXPECT_THROW(collect_molecules({(d.path() / "missing.sdf").string()}), InputError);
  try {
    collect_molecules({(d.path() / "missing.sdf").string()});
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), (d.path() / "missing.sdf").string() + ": no such file or folder");
  }
}

TEST(Chunk, SlicesCoverTheListOnceAndAreStable) {
  std::vector<Molecule> all(23);
  for (std::size_t i = 0; i < all.size(); ++i) all[i].name = "m" + std::to_string(i);
  for (int n : {1, 2, 3, 7, 23, 30}) {
    std::multiset<std::string> seen;
    for (int k = 1; k <= n; ++k) {
      const auto part = select_chunk(all, parse_chunk(std::to_string(k) + "/" + std::to_string(n)));
      // The bound is integer division plus one: for 7 chunks of 23, 23/7 + 1 = 4. For 30 chunks it
      // is 1, so some chunks are empty.
      EXPECT_LE(part.size(), all.size() / static_cast<std::size_t>(n) + 1);
      for (const auto& m : part) seen.insert(m.name);
    }
    EXPECT_EQ(seen.size(), all.size()) << n;
    // The multiset size shows that no molecule is lost. The distinct count shows that none is
    // taken twice.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), all.size()) << n;
  }
  // Chunks are dealt round-robin: 2/5 takes indices 1, 6, 11, 16 and 21, five molecules.
  const auto c = select_chunk(all, parse_chunk("2/5"));
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].name, "m1");
  EXPECT_EQ(c[1].name, "m6");
  // Rejected: zero or out-of-range K, a missing or zero N, non-numbers, negatives and extra
  // fields.
  for (const char* bad : {"0/3", "4/3", "3", "a/b", "1/0", "-1/2", "1/2/3", "", "/"})
    EXPECT_THROW(parse_chunk(bad), InputError) << bad;
}
