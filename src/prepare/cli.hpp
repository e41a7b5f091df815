// The command line of packscan-prepare, as a function the tests call in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace packscan::prepare {

// `args` without the program name.  Writes the summary (or --check's findings) to `out`, one
// line per failure or warning to `err`; returns the exit status (0, or 1 on any refusal).
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace packscan::prepare
