// packscan: reads "atp.dat" in the working directory and writes the report "qtVORNEL.dat" and
// five xyz snapshot files beside it.  --help and --version answer; other arguments are ignored.
#include <iostream>
#include <span>

#include "run/program.hpp"

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv + 1, argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  return packscan::packscan_main(args, std::cout, std::cerr);
}
