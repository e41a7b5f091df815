// packscan-screen: packscan over a library of molecules.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "screen/cli.hpp"

int main(int argc, char** argv) {
  // The stop signals are taken by one thread, which asks the screen to stop; every other thread
  // (and, through the mask, nothing else) sees them.
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  static std::atomic<bool> stop{false};
  std::thread([stops] {
    int sig = 0;
    if (sigwait(&stops, &sig) == 0) stop = true;
  }).detach();

  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return packscan::screen::screen_tool(std::vector<std::string>(argv + 1, argv + argc),
                                       ec ? std::filesystem::path(".") : self.parent_path(),
                                       isatty(STDERR_FILENO) != 0, stop, std::cout, std::cerr);
}
