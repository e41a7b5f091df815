// Running the helper programs as child processes: each in a folder of its own, its output
// appended to a file there, in a process group of its own so that the screen, not the terminal,
// decides when it stops.
#pragma once

#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace packscan::screen {

// A program that cannot be started at all (missing, not executable).
class SpawnError : public std::exception {
 public:
  SpawnError(std::string program, std::string why) : message_(program + ": " + why) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct ChildResult {
  bool started = false;  // false: the stop came first, nothing ran
  int status = 0;        // exit status when it exited
  int signal = 0;        // the signal that ended it, or 0
  double seconds = 0.0;  // wall time
};

// The children running now, so that a stop can end them all.
class Children {
 public:
  // Runs argv[0] (a path) with `argv` in `folder`, standard input from /dev/null, standard output
  // and error appended to `output`; waits for it.  Returns without starting it once stop() was
  // called.
  ChildResult run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::filesystem::path& output);
  // From now on nothing starts, and every running child's process group gets `sig`.
  void stop(int sig);
  // Sends `sig` to the children still running.
  void signal_all(int sig);
  bool stopped() const;
  std::size_t running() const;

 private:
  mutable std::mutex mutex_;
  std::set<pid_t> running_;
  bool stopped_ = false;
};

}  // namespace packscan::screen
