#include "screen/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace packscan::screen {

namespace {

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ChildResult Children::run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                          const std::filesystem::path& output) {
  ChildResult res;
  SpawnSetup s;
  const std::string dir = folder.string();
  const std::string out = output.string();
  posix_spawn_file_actions_addchdir_np(&s.actions, dir.c_str());
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  // The screen blocks the stop signals in its threads; a child starts with none blocked and
  // with the default actions, in a process group of its own (a Ctrl-C reaches the screen only,
  // which then ends its children itself).
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setpgroup(&s.attr, 0);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  {
    // Started under the lock: a stop either comes first (nothing starts) or finds the child.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return res;
    const int rc = posix_spawn(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (rc != 0) throw SpawnError(argv[0], std::string("cannot start the program: ") + std::strerror(rc));
    running_.insert(pid);
  }
  res.started = true;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(pid);
  }
  res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (WIFEXITED(st)) res.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) {
    res.signal = WTERMSIG(st);
    res.status = 128 + res.signal;
  }
  return res;
}

void Children::stop(int sig) {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  for (pid_t pid : running_) kill(-pid, sig);
}

void Children::signal_all(int sig) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (pid_t pid : running_) kill(-pid, sig);
}

bool Children::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

std::size_t Children::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_.size();
}

}  // namespace packscan::screen
