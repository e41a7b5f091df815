// A file descriptor with one owner.  It is closed when its owner goes, on every way out
// including a throw, and it can be moved but not copied, so it is never closed twice.
#pragma once

#include <utility>

namespace packscan {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    UniqueFd(std::move(other)).swap(*this);
    return *this;
  }
  ~UniqueFd();

  int get() const noexcept { return fd_; }
  // Gives the descriptor up without closing it: for a caller that closes it itself because the
  // result of the close matters (a file system that reports a failed write only then).
  int release() noexcept { return std::exchange(fd_, -1); }
  void swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }

 private:
  int fd_ = -1;
};

}  // namespace packscan
