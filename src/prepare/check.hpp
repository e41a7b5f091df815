// packscan-prepare --check: an existing input file read with packscan's own reader, and what in
// it would make packscan run with status 0 and a meaningless answer.
#pragma once

#include <string>
#include <vector>

namespace packscan::prepare {

struct CheckResult {
  std::vector<std::string> problems;  // one line each, without the file name
  std::vector<std::string> notes;     // what was found that is not a problem (the accepted candidate)
};

// `name` is only used in messages of the reader.
CheckResult check_input(const std::string& text);

}  // namespace packscan::prepare
