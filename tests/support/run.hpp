// Running packscan: the library in memory on an input text, and the built program in a folder
// of its own.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "model/pair_kernel.hpp"
#include "run/fp_note.hpp"
#include "run/run.hpp"
#include "support/text.hpp"

namespace testsupport {

inline constexpr std::array<const char*, 6> kOutputFiles{
    "qtVORNEL.dat", "coordN00.xyz", "coordN60.xyz", "coordN90.xyz", "coordN120.xyz", "coordN180.xyz"};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "packscan-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // A test may have taken the write permission away; the folder must go all the same.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole program in memory: the report and the five snapshot files as strings.
struct MemoryRun {
  std::string report;
  std::array<std::string, 5> snapshots;
  std::string failure;  // the Failure's message, empty after a normal end
  std::string fp_note;  // the note on the floating-point flags the run raised, empty for none
};

inline MemoryRun run_in_memory(const std::string& input, packscan::Kernel kernel = packscan::Kernel::fast) {
  std::istringstream in(input);
  std::ostringstream rep;
  std::array<std::ostringstream, 5> snaps;
  std::array<std::ostream*, 5> ptrs{&snaps[0], &snaps[1], &snaps[2], &snaps[3], &snaps[4]};
  MemoryRun r;
  packscan::clear_fp_flags();
  try {
    packscan::run(in, rep, ptrs, kernel);
  } catch (const std::exception& e) {
    r.failure = e.what();
  }
  r.fp_note = packscan::fp_note(packscan::raised_fp_flags());
  r.report = rep.str();
  for (std::size_t i = 0; i < 5; ++i) r.snapshots[i] = snaps[i].str();
  return r;
}

// Runs the packscan program in `dir`; its standard error goes to dir/.stderr.  Returns the
// exit status.
inline int run_packscan(const std::filesystem::path& dir) {
  const std::string cmd = "cd '" + dir.string() + "' && '" PACKSCAN_BINARY "' >/dev/null 2>.stderr </dev/null";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

// The program on disk: its status, its standard error and the six outputs as they are after
// the run (empty for a file that is not there).
struct DiskRun {
  int status = 0;
  std::string message;
  std::vector<std::string> files;  // in the order of kOutputFiles
};

inline DiskRun run_on_disk(const std::filesystem::path& dir) {
  DiskRun r;
  r.status = run_packscan(dir);
  r.message = read_file(dir / ".stderr");
  for (const char* f : kOutputFiles) r.files.push_back(read_file(dir / f));
  return r;
}

inline DiskRun run_in_dir(const std::string& input) {
  TempDir dir;
  write_file(dir.path() / "atp.dat", input);
  return run_on_disk(dir.path());
}

}  // namespace testsupport
