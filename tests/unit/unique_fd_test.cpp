// The owner of a descriptor: it closes the descriptor exactly once, whichever way ownership
// travelled, and never one it gave up.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "run/unique_fd.hpp"

namespace {

using packscan::UniqueFd;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int open_null() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

TEST(UniqueFd, ClosesOnceAfterAMove) {
  const int fd = open_null();
  {
    UniqueFd first(fd);
    {
      const UniqueFd second(std::move(first));
      EXPECT_EQ(first.get(), -1);
      EXPECT_EQ(second.get(), fd);
    }
    EXPECT_FALSE(is_open(fd)) << "the owner that received the descriptor did not close it";
    // A descriptor number may be handed out again; the emptied owner must not close that one.
    const int reused = open_null();
    first = UniqueFd();
    EXPECT_TRUE(is_open(reused));
    ::close(reused);
  }
}

TEST(UniqueFd, AssignmentClosesTheDescriptorItReplaces) {
  const int old_fd = open_null();
  const int new_fd = open_null();
  {
    UniqueFd owner(old_fd);
    owner = UniqueFd(new_fd);
    EXPECT_FALSE(is_open(old_fd));
    EXPECT_TRUE(is_open(new_fd));
    EXPECT_EQ(owner.get(), new_fd);
  }
  EXPECT_FALSE(is_open(new_fd));
}

TEST(UniqueFd, ReleasedDescriptorStaysOpen) {
  const int fd = open_null();
  {
    UniqueFd owner(fd);
    EXPECT_EQ(owner.release(), fd);
    EXPECT_EQ(owner.get(), -1);
  }
  EXPECT_TRUE(is_open(fd));
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
