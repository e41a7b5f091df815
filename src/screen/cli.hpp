// The command line of packscan-screen.
#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace packscan::screen {

// The command line: arguments without the program name; `self_dir` is the folder of the
// packscan-screen program, where packscan-prepare and packscan are looked for.
int screen_tool(const std::vector<std::string>& args, const std::filesystem::path& self_dir,
                bool terminal, const std::atomic<bool>& stop, std::ostream& out, std::ostream& err);

}  // namespace packscan::screen
