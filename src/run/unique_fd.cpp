/*
 * Closes the owned descriptor, if any, when its UniqueFd is destroyed.
 */
#include "run/unique_fd.hpp"

#include <unistd.h>

namespace packscan {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace packscan
