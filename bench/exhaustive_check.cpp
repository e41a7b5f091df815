// Checks over every one of the 2^32 floats, too slow for the test suite:
//   packscan_exhaustive expf    the vector exponential of every kernel the processor runs
//                               against the library's expf (lanes outside (-37.5, 0] go to
//                               the library, so this checks which lanes the vector takes);
//   packscan_exhaustive format  format_real against format_real_to_chars for F10.4, F10.5
//                               and F5.1.
// Two threads; prints the count of mismatches and the first few, and exits 1 if any.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model/pair_kernel.hpp"
#include "run/format_record.hpp"

namespace {

using namespace packscan;

struct Found {
  std::uint64_t count = 0;
  std::vector<std::string> first;
  void add(std::string what) {
    if (count++ < 10) first.push_back(std::move(what));
  }
};

// Calls check(from, to, found) on two halves of [0, 2^32) side by side.
template <class Check>
Found over_all_floats(Check check) {
  constexpr std::uint64_t kAll = std::uint64_t{1} << 32;
  Found a, b;
  std::thread t([&] { check(kAll / 2, kAll, b); });
  check(0, kAll / 2, a);
  t.join();
  a.count += b.count;
  for (auto& s : b.first) a.first.push_back(s);
  return a;
}

std::vector<Kernel> vector_kernels() {
  std::vector<Kernel> ks;
  for (const Kernel k : {Kernel::sse2, Kernel::avx2, Kernel::avx512})
    if (kernel_supported(k)) ks.push_back(k);
  return ks;
}

Found check_expf() {
  const std::vector<Kernel> kernels = vector_kernels();
  return over_all_floats([&](std::uint64_t from, std::uint64_t to, Found& found) {
    constexpr std::size_t kBlock = 1 << 12;
    std::vector<float> x(kBlock), want(kBlock), got(kBlock);
    for (std::uint64_t b = from; b < to; b += kBlock) {
      for (std::size_t k = 0; k < kBlock; ++k) {
        x[k] = std::bit_cast<float>(static_cast<std::uint32_t>(b + k));
        want[k] = std::exp(x[k]);
      }
      for (const Kernel kernel : kernels) {
        vector_expf(kernel, x.data(), got.data(), kBlock);
        for (std::size_t k = 0; k < kBlock; ++k) {
          const bool same = (std::isnan(got[k]) && std::isnan(want[k])) ||
                            std::bit_cast<std::uint32_t>(got[k]) == std::bit_cast<std::uint32_t>(want[k]);
          if (!same) {
            char line[128];
            std::snprintf(line, sizeof line, "%s: x bits %08x: %a, library %a", kernel_name(kernel),
                          static_cast<unsigned>(b + k), static_cast<double>(got[k]), static_cast<double>(want[k]));
            found.add(line);
          }
        }
      }
    }
  });
}

Found check_format() {
  struct Field {
    int w, d;
  };
  const Field fields[] = {{10, 4}, {10, 5}, {5, 1}};
  return over_all_floats([&](std::uint64_t from, std::uint64_t to, Found& found) {
    std::string fast, exact;
    for (std::uint64_t b = from; b < to; ++b) {
      const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
      for (const Field& f : fields) {
        fast.clear();
        exact.clear();
        format_real(fast, v, f.w, f.d);
        format_real_to_chars(exact, v, f.w, f.d);
        if (fast != exact)
          found.add("F" + std::to_string(f.w) + "." + std::to_string(f.d) + ": bits " + std::to_string(b) + ": \"" +
                    fast + "\" instead of \"" + exact + "\"");
      }
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  if (what != "expf" && what != "format") {
    std::fprintf(stderr, "usage: packscan_exhaustive expf|format\n");
    return 2;
  }
  const Found found = what == "expf" ? check_expf() : check_format();
  for (const auto& s : found.first) std::printf("%s\n", s.c_str());
  std::printf("%s: %llu mismatches over all 2^32 floats\n", what.c_str(),
              static_cast<unsigned long long>(found.count));
  return found.count == 0 ? 0 : 1;
}
