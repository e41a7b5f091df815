// The acceptance test: the packscan program, run on each golden input in a fresh directory,
// writes every expected file byte for byte, writes no file that is not expected, and ends
// with the expected status (zero or non-zero).  ctest runs it again under PACKSCAN_KERNEL set
// to each kernel and under the library's build without FMA (tests/CMakeLists.txt); a kernel
// this processor cannot run is skipped there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/pair_kernel.hpp"
#include "support/golden.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, EveryFileByteForByteAndStatus) {
  const char* forced = std::getenv(packscan::kKernelVariable);
  for (const auto k : {packscan::Kernel::sse2, packscan::Kernel::avx2, packscan::Kernel::avx512})
    if (forced != nullptr && forced == std::string(packscan::kernel_name(k)) && !packscan::kernel_supported(k))
      GTEST_SKIP() << "this processor cannot run the " << forced << " kernel";
  const GoldenCase c = golden(GetParam());
  TempDir work;
  if (c.has_input()) fs::copy_file(c.input(), work.path() / "atp.dat");
  const int status = run_packscan(work.path());

  EXPECT_EQ(status == 0, c.finishes()) << "exit status " << status;
  for (const char* f : kOutputFiles) {
    const bool want = fs::exists(c.expected(f));
    const bool got = fs::exists(work.path() / f);
    ASSERT_EQ(want, got) << f << (want ? " was not written" : " was written but is not expected");
    if (want) {
      EXPECT_EQ(first_difference(read_file(c.expected(f)), read_file(work.path() / f)), "") << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
