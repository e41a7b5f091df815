// The command line of packscan-summary.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace packscan::summary {

// The tool: arguments without the program name.  Returns the exit status.
int summary_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace packscan::summary
