// The signals that end a run early: SIGINT (Ctrl-C), SIGTERM and SIGHUP (a job scheduler, a
// closed terminal) and SIGXFSZ (a file-size limit).  Their handler only notes the signal; the
// run looks at the note between records and stops there, so no output is left half-written
// and the temporary files can be removed on the way out.
#pragma once

#include <csignal>
#include <functional>

namespace packscan {

class SignalWatch {
 public:
  // Installs the handler for each of the four signals that is not ignored: a run started with
  // nohup keeps ignoring SIGHUP.
  SignalWatch();
  // Puts the earlier actions back.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // 0, or the first of the signals that arrived since construction.
  int caught() const noexcept;

 private:
  struct sigaction earlier_[4];
};

// Runs f with the four signals held back, so that a signal cannot fall between the renames
// that put the outputs in place; one that arrives meanwhile is delivered when f returns or
// throws.
void with_signals_held(const std::function<void()>& f);

}  // namespace packscan
