// The command line of packscan-prepare, as a function the tests call in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace packscan::prepare {

// `args` without the program name.  Writes the summary (or --check's findings) to `out`, one
// line per failure or warning to `err`; returns the exit status (0, or 1 on any refusal).
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Replaces `path` by `text`: a temporary file in the same folder, then a rename, so a reader
// never sees half a file and a failure leaves the old file as it was.  Throws PrepareError.
void write_atomically(const std::string& path, const std::string& text);

}  // namespace packscan::prepare
