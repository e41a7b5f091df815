// The program as a chemist runs it: the same input gives the same files wherever it runs; a
// run that fails leaves on disk every record it wrote; and a molecule whose charges do not sum
// to zero ends at the trial bound of the pattern search instead of running for hours.  Faults
// of the file system are in file_faults_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.hpp"
#include "support/report.hpp"
#include "support/run.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

TEST(RunBehaviour, SameInputSameFilesInAnyDirectory) {
  TempDir a, b;
  write_file(a.path() / "atp.dat", naphthalene());
  write_file(b.path() / "atp.dat", naphthalene());
  const DiskRun first = run_on_disk(a.path());
  const DiskRun again = run_on_disk(a.path());  // over the first run's outputs
  const DiskRun elsewhere = run_on_disk(b.path());
  ASSERT_EQ(first.status, 0) << first.message;
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(elsewhere.status, 0);
  for (std::size_t i = 0; i < kOutputFiles.size(); ++i) {
    SCOPED_TRACE(kOutputFiles[i]);
    EXPECT_FALSE(first.files[i].empty());
    EXPECT_TRUE(first.files[i] == again.files[i]) << first_difference(first.files[i], again.files[i]);
    EXPECT_TRUE(first.files[i] == elsewhere.files[i]) << first_difference(first.files[i], elsewhere.files[i]);
  }
}

// A failure in each phase: what reaches the disk is every record the run wrote (the same
// run in memory keeps them all), the report ends with a whole record, and the one line on
// standard error is the failure's message, which says where the run stopped.
TEST(RunBehaviour, FailureInEachPhaseLeavesEveryRecordWritten) {
  struct Case {
    const char* phase;
    std::function<std::string()> input;
    std::string message;  // exactly, without "packscan: " and the line feed
    int records;         // report records on disk
    bool snapshot_heads; // the snapshot headers and the reference molecule were written
  };
  const std::vector<Case> cases = {
      {"molecule reader",
       [] {
         return edited(naphthalene(), "   1   -1.22503  -1.39358   0.00000  -0.07280",
                       "   1   -1.22503  -1.39358   0.00000  -0.0728O");
       },
       "atp.dat: record 42, columns 36-45: cannot read \"-0.0728O\" as a number", 1 + 4, false},
      {"neighbour search",
       [] { return edited(naphthalene(), "    51.90000   5.26967\n   4  UNIT q", "    51.90000   5.2696?\n   4  UNIT q"); },
       "atp.dat: record 33, columns 81-90: cannot read \"5.2696?\" as a number", 1 + 18 + 1, true},
      {"type table",  // deuterium written as D: a symbol without parameters
       [] {
         std::string s = naphthalene();
         for (std::size_t at; (at = s.find("   H   \n")) != std::string::npos;) s.replace(at, 8, "   D   \n");
         return s;
       },
       "atp.dat: record 12, columns 45-48: no atom of type 2 carries a known element symbol (atom 11 carries \"D   \"); "
       "each type takes its parameters from its first atom with one of the symbols S, C, H, N, O, F, so give such "
       "atoms the type number of a known element",
       1 + 18 + 1 + 1, true},
      {"search bound", naphthalene_ion,
       "atp.dat: the pattern search at Theta = 0.0000 did not settle within 100000 trials; the charges of the "
       "molecule sum to 0.8000 e: a molecule that is not neutral drives its neighbours apart without end",
       -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    const std::string input = c.input();
    const DiskRun disk = run_in_dir(input);
    const MemoryRun mem = run_in_memory(input);
    EXPECT_EQ(disk.status, 1);
    EXPECT_EQ(mem.failure, c.message);
    EXPECT_EQ(disk.message, "packscan: " + c.message + "\n");
    EXPECT_TRUE(disk.files[0] == mem.report) << first_difference(mem.report, disk.files[0]);
    ASSERT_FALSE(disk.files[0].empty());
    EXPECT_EQ(disk.files[0].back(), '\n');
    if (c.records >= 0) {
      EXPECT_EQ(count_lines(disk.files[0]), c.records);
    }
    for (std::size_t i = 0; i < mem.snapshots.size(); ++i) {
      SCOPED_TRACE(kOutputFiles[i + 1]);
      EXPECT_TRUE(disk.files[i + 1] == mem.snapshots[i]);
      EXPECT_EQ(disk.files[i + 1].empty(), !c.snapshot_heads);
    }
  }
}

// Net charge +0.8 e: the first search (Theta = 0) drifts without end and is stopped at the
// bound, after its R-START line and exactly 100000 R-TRIAL lines.
TEST(RunBehaviour, ChargedMoleculeStopsAtTheTrialBound) {
  TempDir dir;
  write_file(dir.path() / "atp.dat", naphthalene_ion());
  const auto t0 = std::chrono::steady_clock::now();
  const DiskRun r = run_on_disk(dir.path());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  RecordProperty("seconds", std::to_string(seconds));

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message,
            "packscan: atp.dat: the pattern search at Theta = 0.0000 did not settle within 100000 trials; "
            "the charges of the molecule sum to 0.8000 e: a molecule that is not neutral drives its "
            "neighbours apart without end\n");

  const std::vector<std::string> recs = lines_of(r.files[0]);
  std::size_t last_start = recs.size();
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (is(Record::Start, recs[i])) last_start = i;
  ASSERT_LT(last_start, recs.size()) << "no R-START record";
  EXPECT_EQ(columns(recs[last_start], 1, 10), "    0.0000") << recs[last_start];
  std::size_t trials = 0;
  for (std::size_t i = last_start + 1; i < recs.size(); ++i) {
    if (!is(Record::Trial, recs[i])) {
      ADD_FAILURE() << "record " << i + 1 << " is no R-TRIAL: " << recs[i];
      break;
    }
    ++trials;
  }
  EXPECT_EQ(trials, 100000u);
  // The first trial is +a from the start point, the flags all 0; the last is still moving.
  EXPECT_EQ(recs[last_start + 1].substr(70), "    0    0    0");
  // No snapshot frame: the one for Theta = 0 would follow the search.
  const MemoryRun mem = run_in_memory(naphthalene_ion());
  for (std::size_t i = 0; i < mem.snapshots.size(); ++i) EXPECT_TRUE(r.files[i + 1] == mem.snapshots[i]);
}

}  // namespace
