// packscan-summary: the result of a run, read from its report.
#include <iostream>
#include <string>
#include <vector>

#include "summary/cli.hpp"

int main(int argc, char** argv) {
  return packscan::summary::summary_tool(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                         std::cerr);
}
