// The one way a preparation fails: the input it concerns and what is wrong with it, in words a
// chemist can act on.  The tools print it as one line and exit with status 1.
#pragma once

#include <fmt/core.h>

#include <stdexcept>
#include <string>

namespace packscan::prepare {

class PrepareError : public std::runtime_error {
 public:
  PrepareError(std::string input, std::string reason)
      : std::runtime_error(input.empty() ? reason : fmt::format("{}: {}", input, reason)),
        input_(std::move(input)),
        reason_(std::move(reason)) {}

  const std::string& input() const { return input_; }    // a file name, or the SMILES quoted
  const std::string& reason() const { return reason_; }  // a lower-case phrase, no full stop

 private:
  std::string input_;
  std::string reason_;
};

}  // namespace packscan::prepare
