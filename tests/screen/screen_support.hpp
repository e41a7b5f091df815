// Helpers of the packscan-screen tests: what a molecule's folder says about its run.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/text.hpp"

namespace screentest {

// The summary.json of one molecule's folder.
inline nlohmann::json summary_of(const std::filesystem::path& folder) {
  return nlohmann::json::parse(testsupport::read_file(folder / "summary.json"));
}

}  // namespace screentest
