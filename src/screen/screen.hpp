// packscan-screen: many molecules, each prepared by packscan-prepare and run by packscan in a
// folder of its own, summarised in-process, and tabulated in OUTDIR/summary.csv.
#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screen/molecules.hpp"

namespace packscan::screen {

// Exit status of the tool.
inline constexpr int kAllOk = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kInterrupted = 130;

inline constexpr const char* kSummaryJson = "summary.json";
inline constexpr const char* kMessages = "messages.txt";
inline constexpr const char* kTable = "summary.csv";

struct Options {
  std::vector<std::string> inputs;
  std::filesystem::path outdir;
  int jobs = 1;
  std::optional<Chunk> chunk;
  bool merge = false;
  float within = 1.0f;
  std::filesystem::path prepare;   // the packscan-prepare program
  std::filesystem::path packscan;  // the packscan program
  std::vector<std::string> prepare_options;  // passed on to every packscan-prepare
  // Progress: a bar redrawn in place on a terminal, else a line every `line_seconds`.
  bool terminal = false;
  double line_seconds = 10.0;
};

// The outcome of one molecule, as its summary.json holds it.
struct Outcome {
  std::string name;
  bool skipped = false;      // finished by an earlier run
  bool interrupted = false;  // stopped before it finished: nothing written as finished
  nlohmann::ordered_json json;
  double program_seconds = 0.0;  // packscan-prepare and packscan together
};

// Runs one molecule in OUTDIR/<name>/, or takes its earlier result when that folder already
// holds a finished one for the same input.
class Children;
Outcome run_molecule(const Molecule& m, const Options& opt, Children& children);

// Whether `folder` holds a finished result for `m` (summary.json for the same input and options).
std::optional<nlohmann::ordered_json> finished_result(const std::filesystem::path& folder,
                                                      const Molecule& m, const Options& opt);

// The screen's table: a header and one row per molecule, sorted by name.
std::string table_text(std::vector<nlohmann::ordered_json> results);

// The whole screen (or the merge) with these options.  `stop` is set from outside (a signal);
// the screen then ends its children, leaves unfinished molecules unfinished and returns
// kInterrupted.
int run_screen(const Options& opt, const std::atomic<bool>& stop, std::ostream& err);


}  // namespace packscan::screen
