#include "run/signals.hpp"

#include <csignal>

namespace packscan {

namespace {

constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The one piece of state a signal handler may touch: a handler can reach nothing but a
// variable of static storage, and writing a volatile sig_atomic_t is all it may safely do.
volatile std::sig_atomic_t g_caught = 0;

extern "C" void note_signal(int signal) {
  if (g_caught == 0) g_caught = signal;
}

sigset_t watched_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

SignalWatch::SignalWatch() {
  g_caught = 0;
  struct sigaction act {};
  act.sa_handler = note_signal;
  act.sa_mask = watched_set();
  // Reads and writes of regular files are not interrupted anyway; restarting keeps every other
  // call free of EINTR.
  act.sa_flags = SA_RESTART;
  for (int k = 0; k < 4; ++k) {
    sigaction(kSignals[k], nullptr, &earlier_[k]);
    if (earlier_[k].sa_handler != SIG_IGN) sigaction(kSignals[k], &act, nullptr);
  }
}

SignalWatch::~SignalWatch() {
  for (int k = 0; k < 4; ++k) sigaction(kSignals[k], &earlier_[k], nullptr);
}

int SignalWatch::caught() const noexcept { return g_caught; }

void with_signals_held(const std::function<void()>& f) {
  const sigset_t set = watched_set();
  sigset_t earlier;
  sigprocmask(SIG_BLOCK, &set, &earlier);
  try {
    f();
  } catch (...) {
    sigprocmask(SIG_SETMASK, &earlier, nullptr);
    throw;
  }
  sigprocmask(SIG_SETMASK, &earlier, nullptr);
}

}  // namespace packscan
