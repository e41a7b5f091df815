// The golden cases: one folder per case under tests/golden, holding the input atp.dat (absent
// in the case of a missing input) and expected/ with the status and the files a run writes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/text.hpp"

namespace testsupport {

struct GoldenCase {
  std::string name;
  std::filesystem::path dir;

  std::filesystem::path input() const { return dir / "atp.dat"; }
  bool has_input() const { return std::filesystem::exists(input()); }
  std::filesystem::path expected(const std::string& file) const { return dir / "expected" / file; }
  // The expected exit status is only told apart as zero or not: the program's non-zero
  // statuses are its own choice, the golden files' are another program's.
  bool finishes() const { return std::stoi(read_file(expected("status"))) == 0; }
};

inline GoldenCase golden(const std::string& name) {
  return {name, std::filesystem::path(PACKSCAN_GOLDEN_DIR) / name};
}

inline std::string golden_input(const std::string& name) { return read_file(golden(name).input()); }

enum class Cases { All, WithInput, Finishing };

// The case folders in the order of their names, so that parameterised tests keep their names
// and order from one machine to the next.
inline std::vector<GoldenCase> golden_cases(Cases which = Cases::All) {
  std::vector<GoldenCase> v;
  for (const auto& e : std::filesystem::directory_iterator(PACKSCAN_GOLDEN_DIR)) {
    if (!e.is_directory() || !std::filesystem::exists(e.path() / "expected" / "status")) continue;
    GoldenCase c = golden(e.path().filename().string());
    if (which == Cases::WithInput && !c.has_input()) continue;
    if (which == Cases::Finishing && !c.finishes()) continue;
    v.push_back(c);
  }
  std::sort(v.begin(), v.end(), [](const GoldenCase& a, const GoldenCase& b) { return a.name < b.name; });
  return v;
}

inline std::vector<std::string> golden_names(Cases which = Cases::All) {
  std::vector<std::string> names;
  for (const GoldenCase& c : golden_cases(which)) names.push_back(c.name);
  return names;
}

inline std::string naphthalene() { return golden_input("real_naphthalene"); }

// Naphthalene with the charge of H1 raised by 0.8 e: the molecule's charges sum to +0.8 e, so
// the first search drifts until its trial bound, about a second into the run.
inline std::string naphthalene_ion() {
  return edited(naphthalene(), "   2    3.37494   1.24001   0.00000   0.08797",
                "   2    3.37494   1.24001   0.00000   0.88797");
}

}  // namespace testsupport
