// Helpers of the packscan-prepare tests: the command line in-process, fixtures, and reading
// back what a prepared file holds with packscan's own reader.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "input/molecule_reader.hpp"
#include "input/neighbour_search.hpp"
#include "prepare/cli.hpp"
#include "run/cood.hpp"
#include "support/run.hpp"
#include "support/text.hpp"

namespace preparetest {

inline std::string data(const std::string& name) { return std::string(PACKSCAN_PREPARE_DATA) + "/" + name; }

struct Cli {
  int status = -1;
  std::string out, err;
};

inline Cli cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Cli c;
  c.status = packscan::prepare::run_cli(args, out, err);
  c.out = out.str();
  c.err = err.str();
  return c;
}

// CPU seconds of this process: the speed limits are about the work done, not about the other
// programs that share the machine while the tests run.
inline double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

using testsupport::count_lines;

// What packscan's reader takes from a file.
struct Read {
  packscan::Cood cood;
  packscan::MoleculeInfo mol;
  packscan::NeighbourRecord nb;
};

inline std::unique_ptr<Read> read_with_core(const std::string& text) {
  auto r = std::make_unique<Read>();
  std::istringstream in(text);
  std::ostringstream rep;
  packscan::RecordInput input(in, "atp.dat");
  packscan::RecordOutput report(rep, "report");
  packscan::read_molecule(input, report, r->cood, r->mol);
  packscan::find_neighbour_record(input, report, r->nb);
  return r;
}

}  // namespace preparetest
