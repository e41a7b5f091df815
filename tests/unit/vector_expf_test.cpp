// The pair kernels' vector exponential against the library's expf in this process, bit for
// bit: every float of (-37.5, 0] and -0.0 (the arguments the pair terms give it) through
// every vector kernel this processor runs, and lanes outside that range, which go to the
// library.  Run under GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA as well (see
// tests/CMakeLists.txt), so both builds of the library are the reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "model/pair_kernel.hpp"
#include "support/bits.hpp"

namespace {

using namespace packscan;

std::vector<Kernel> vector_kernels() {
  std::vector<Kernel> ks;
  for (const Kernel k : {Kernel::sse2, Kernel::avx2, Kernel::avx512})
    if (kernel_supported(k)) ks.push_back(k);
  return ks;
}

using testsupport::bits;
using testsupport::from_bits;
using testsupport::same_value;

struct Mismatches {
  long count = 0;
  std::uint32_t first = 0;  // the argument's bits
};

// Arguments number `from` to `to` (exclusive) of the range: -0.0 and the negative floats up to
// -37.5 by bit pattern, then +0.0 last.
void check_range(const std::vector<Kernel>& kernels, std::uint32_t from, std::uint32_t to,
                 std::vector<Mismatches>& out) {
  constexpr std::uint32_t kNegativeCount = 0x42160000u;  // bits(-37.5) - bits(-0.0)
  constexpr std::size_t kBlock = 1 << 12;
  std::vector<float> x(kBlock), want(kBlock), got(kBlock);
  out.assign(kernels.size(), {});
  for (std::uint32_t b = from; b < to;) {
    const std::size_t n = std::min<std::size_t>(kBlock, to - b);
    for (std::size_t k = 0; k < n; ++k, ++b) {
      x[k] = b < kNegativeCount ? from_bits(0x80000000u + b) : 0.0f;
      want[k] = std::exp(x[k]);
    }
    for (std::size_t p = 0; p < kernels.size(); ++p) {
      vector_expf(kernels[p], x.data(), got.data(), n);
      if (std::memcmp(got.data(), want.data(), n * sizeof(float)) == 0) continue;
      for (std::size_t k = 0; k < n; ++k)
        if (bits(got[k]) != bits(want[k]) && out[p].count++ == 0)
          out[p].first = bits(x[k]);
    }
  }
}

TEST(VectorExpf, EveryFloatOfThePairRangeGivesTheLibrarysBits) {
  const std::vector<Kernel> kernels = vector_kernels();
  ASSERT_FALSE(kernels.empty());
  // 0x42160000 negative floats and +0.0, in two halves side by side.
  constexpr std::uint32_t kCount = 0x42160000u + 1u, kHalf = kCount / 2;
  std::vector<Mismatches> lower, upper;
  std::thread second([&] { check_range(kernels, kHalf, kCount, upper); });
  check_range(kernels, 0, kHalf, lower);
  second.join();
  for (std::size_t p = 0; p < kernels.size(); ++p) {
    EXPECT_EQ(lower[p].count + upper[p].count, 0)
        << kernel_name(kernels[p]) << ": first at x bits " << std::hex
        << (lower[p].count != 0 ? lower[p].first : upper[p].first);
  }
}

// Lanes the vector form does not take, mixed with lanes it does, in every lane position.
TEST(VectorExpf, LanesOutsideTheRangeGoToTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float outside[] = {-37.5f,  std::nextafter(-37.5f, -inf), -87.3f, -88.0f, -103.9f, -104.0f, -200.0f,
                           1.0e-30f, 0.5f, 32.5646324f, 88.72f, 89.0f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(), -63.0994606f};
  const float inside[] = {-0.0f, 0.0f, -37.49999f, -std::numeric_limits<float>::denorm_min(), -1.0e-30f, -12.0f};
  std::vector<float> x;
  for (std::size_t k = 0; k < 64; ++k) {
    x.push_back(outside[k % std::size(outside)]);
    for (std::size_t m = 0; m < k % 3; ++m) x.push_back(inside[(k + m) % std::size(inside)]);
  }
  x.push_back(-5.0f);  // an odd count: the last partial group
  std::vector<float> got(x.size());
  for (const Kernel k : vector_kernels()) {
    vector_expf(k, x.data(), got.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      EXPECT_TRUE(same_value(got[i], std::exp(x[i]))) << kernel_name(k) << " at " << x[i] << " (lane " << i << ")";
  }
}

}  // namespace
