// packscan-prepare: writes packscan's input file for a molecule given as a SMILES, a molecule
// file or a crystal structure, or checks an existing one.
#include <iostream>
#include <string>
#include <vector>

#include "prepare/cli.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return packscan::prepare::run_cli(args, std::cout, std::cerr);
}
