// The Fw.d writer's exact integer path against the to_chars path it replaces: a table of the
// cases where a slip would show (ties, carries into a new digit, signs of values that round
// to zero, the dropped leading zero, overflow of the field, subnormals, the fallback beyond
// 2^53 and beyond 5 decimals), a sweep over floats of every magnitude, and the flags it
// leaves.  (packscan_exhaustive format in the benchmark build checks all 2^32 floats.)
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "run/fp_note.hpp"
#include "run/format_record.hpp"
#include "support/bits.hpp"

namespace {

using namespace packscan;

std::string fast(float v, int w, int d) {
  std::string s;
  format_real(s, v, w, d);
  return s;
}

std::string exact(float v, int w, int d) {
  std::string s;
  format_real_to_chars(s, v, w, d);
  return s;
}

TEST(FastFormatReal, CasesWhereASlipWouldShow) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float v;
    int w, d;
    const char* want;
  };
  const Row rows[] = {
      {0.25f, 5, 1, "  0.2"},            // tie, to even
      {0.75f, 5, 1, "  0.8"},            // tie, to even
      {-0.25f, 5, 1, " -0.2"},
      {2.5f, 5, 0, "   2."},             // tie at d = 0, and its point
      {3.5f, 5, 0, "   4."},
      {9.99995f, 10, 4, "   10.0000"},   // the float below 9.99995: rounds up, carries
      {123456.5f, 10, 4, "**********"},  // eleven columns
      {-0.00004f, 10, 4, "   -0.0000"},  // negative, rounds to zero: keeps its sign
      {-0.0f, 5, 1, " -0.0"},
      {0.0f, 5, 1, "  0.0"},
      {0.5f, 3, 2, ".50"},               // the zero before the point gives way
      {-0.5f, 4, 2, "-.50"},
      {-0.5f, 3, 2, "***"},
      {123.456f, 5, 1, "123.5"},
      {1234.5f, 5, 1, "*****"},
      {std::numeric_limits<float>::denorm_min(), 10, 5, "   0.00000"},
      {-std::numeric_limits<float>::denorm_min(), 10, 5, "  -0.00000"},
      {9.0e11f, 30, 4, ""},               // just below 2^53 once scaled: the integer path
      {1.0e17f, 30, 4, "        99999998430674944.0000"},  // beyond 2^53: the to_chars path
      {1.5e38f, 48, 5, ""},               // beyond 2^53: the to_chars path
      {0.1234567f, 12, 7, "   0.1234567"},  // 7 decimals: the to_chars path
      {inf, 10, 4, "  Infinity"},
      {-inf, 5, 1, " -Inf"},
      {std::numeric_limits<float>::quiet_NaN(), 5, 1, "  NaN"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(fast(r.v, r.w, r.d), exact(r.v, r.w, r.d)) << r.v << " F" << r.w << "." << r.d;
    if (*r.want != '\0') {
      EXPECT_EQ(fast(r.v, r.w, r.d), r.want) << r.v << " F" << r.w << "." << r.d;
    }
  }
}

// About a million floats of each sign spread over every exponent, in each layout the report
// uses, with the neighbours of each.
TEST(FastFormatReal, AgreesWithToCharsAcrossAllMagnitudes) {
  struct Field {
    int w, d;
  };
  const Field fields[] = {{10, 4}, {10, 5}, {5, 1}, {8, 3}, {12, 2}, {4, 0}};
  long checked = 0;
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 4093) {
    const float v = testsupport::from_bits(static_cast<std::uint32_t>(b));
    for (const Field& f : fields) {
      ASSERT_EQ(fast(v, f.w, f.d), exact(v, f.w, f.d)) << "bits " << b << " F" << f.w << "." << f.d;
      ++checked;
    }
  }
  EXPECT_GT(checked, 6000000);
}

// Formatting takes no floating-point step on a subnormal: the run's note stays as it was.
TEST(FastFormatReal, RaisesNoFlagThatTheRunReports) {
  clear_fp_flags();
  for (const float v : {std::numeric_limits<float>::denorm_min(), -1.0e-40f, 1.0e-30f, 12345.678f, -0.0f, 3.0e38f})
    for (const int d : {0, 1, 4, 5}) fast(v, 10, d);
  EXPECT_EQ(fp_note(raised_fp_flags()), "");
}

}  // namespace
