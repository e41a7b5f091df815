// The packscan command as main runs it: the options --help and --version, and the run in the
// working folder with its files on disk.  Kept out of main so that tests call it in-process.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace packscan {

// `args` are the command-line arguments after the program name.  --help and --version print
// to `out` and return 0; any other argument is ignored.  Returns the exit status: 0, 1 after a
// failure, 128 + n after signal n.
int packscan_main(std::span<const char* const> args, std::ostream& out, std::ostream& err);

// The run in the working folder: atp.dat in, the report and the five snapshot files out.
int run_in_working_folder(std::ostream& err);

std::string help_text();
std::string version_text();  // "packscan 1.0.0"

}  // namespace packscan
