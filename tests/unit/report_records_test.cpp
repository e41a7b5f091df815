// The tests' own recogniser of report records: many tests count and pick records by kind, so
// a recogniser that took one kind for another, or a damaged record for a sound one, would let
// them pass or fail for the wrong reason.  The sound records are lines of a golden report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/report.hpp"

namespace {

using testsupport::Record;
using testsupport::record_kind;

const std::string kStart =
    "    0.0000    7.5000    7.1621    0.3800   -3.5810    3.7500  -14.2019   2   2    0.0000   -7.1621    "
    "0.0000    0.7583   2  -27.6455";
const std::string kTrial = "             7.52000   7.16208   0.38000 -14.09631   0.75828 -27.43434    0    0    0";
const std::string kBest = std::string(100, ' ') + "   60.0000  -40.6923";
const std::string kRow =
    "    0.0000    7.1800    7.4421   -0.0200   -3.7210    3.5900  -14.2057   -1.1249  -15.3306   4    0.0000   "
    "-7.4421    0.0000   -3.3496    0.9609   -2.3886   4  -31.7610   -1.2888  -33.0498";
const std::string kNorm =
    "    0.0000   -1.4206   -0.1125   -1.5331   -0.3350    0.0961   -0.2389   -3.1761   -0.1289   -3.3050";

// `line` with `text` written over it from column `col` (1-based).
std::string over(std::string line, std::size_t col, const std::string& text) {
  return line.replace(col - 1, text.size(), text);
}

TEST(ReportRecords, KindsFromTheFieldsNotTheWidth) {
  struct Row {
    const char* what;
    std::string line;
    Record kind;
  };
  const std::vector<Row> rows = {
      {"start", kStart, Record::Start},
      {"trial", kTrial, Record::Trial},
      {"best angle", kBest, Record::Best},
      {"table row", kRow, Record::Row},
      {"row per counted atom", kNorm, Record::Norm},
      // Values a run may write: asterisks, infinities, not-a-number, a negative zero.
      {"start with an energy of asterisks", over(kStart, 123, "**********"), Record::Start},
      {"row per atom with an infinity and a NaN", over(over(kNorm, 91, "       NaN"), 1, "  Infinity"), Record::Norm},
      {"trial with a negative zero", over(kTrial, 31, "  -0.00000"), Record::Trial},
      // As wide as a kind, but not its fields.
      {"cell echo", "    8.2350    6.0030    8.6580   90.0000  122.9200   90.0000", Record::Other},
      {"atom echo", "   1    2.43420   0.69583   0.00000  -0.08330    C1   C   ", Record::Other},
      {"132 columns of text", std::string(132, 'x'), Record::Other},
      {"85 blank columns", std::string(85, ' '), Record::Other},
      {"120 columns with a blank value", over(kBest, 111, "          "), Record::Other},
      {"start with five decimals in its angle", over(kStart, 1, "   0.00000"), Record::Other},
      {"start with a real where a count stands", over(kStart, 71, "2.00"), Record::Other},
      {"trial whose flags are reals", over(kTrial, 76, "  0.0"), Record::Other},
      {"trial with a letter in a value", over(kTrial, 21, "   7.1620x"), Record::Other},
      {"trial without its last flag", kTrial.substr(0, 80), Record::Other},
      {"start with one more column", kStart + " ", Record::Other},
      {"table row with a sign after its digits", over(kRow, 11, "    7.180-"), Record::Other},
      {"empty record", "", Record::Other},
  };
  for (const Row& r : rows) EXPECT_EQ(record_kind(r.line), r.kind) << r.what << ": \"" << r.line << '"';
}

}  // namespace
