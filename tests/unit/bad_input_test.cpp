// Inputs a chemist might hand packscan by mistake that only the whole program meets: an input
// that is not there or is no regular file, an empty file, a file of blank records.  Each row
// runs the built program in a folder holding an earlier run's report and checks the exit
// status, the exact line on standard error and the files left behind.  What the reader makes
// of a wrong record is in molecule_reader_test.cpp, neighbour_search_test.cpp,
// type_table_test.cpp and records_test.cpp; the disk side of a failure in each phase is in
// run_behaviour_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.hpp"
#include "support/text.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// What stands at the name atp.dat.  kEndless: a link to /dev/zero, a device with no line feed
// and no end.
enum Input { kAbsent, kFolder, kEndless, kText };

struct Case {
  const char* what;
  Input kind;
  std::string text;  // kText: the file's contents
  int status;
  std::string message;  // standard error, exactly
  // Refused before any output is opened: the earlier report stays and no snapshot file
  // appears.  Otherwise the six outputs are those of the same input run in memory.
  bool refused;
  std::string in_report = "";  // a run that goes through: records its report must hold
};

const std::string kEarlierReport = "an earlier run's report\n";

// R-CAND of a blank record: blank name, zeros in the columns they were read from.
const std::string kBlankCandidate = std::string(38, ' ') + "   0.00000   0.00000   0.00000" + "  " + "   0.00000\n";

std::vector<Case> catalogue() {
  return {
      {"missing atp.dat: nothing is opened, nothing created, an earlier report kept", kAbsent, "", 1,
       "packscan: atp.dat: cannot open the input file: No such file or directory\n", true},
      {"atp.dat is a folder", kFolder, "", 1, "packscan: atp.dat: is a folder, not the input file\n", true},
      {"atp.dat is a link to /dev/zero: no regular file, refused before it is read", kEndless, "", 1,
       "packscan: atp.dat: is a character device, not a regular file of records\n", true},
      {"an empty file: the outputs are opened and the report stays empty", kText, "", 1,
       "packscan: atp.dat: ends at record 1, where the cell record was expected\n", false},
      // Blank fields read as zeros: no atoms, the marker search and the neighbour search run
      // through blank records, the three candidates are blank, and the scan of an empty
      // molecule divides zero by zero, which the note reports.
      {"400 blank records: no atoms, three blank candidates, a normal end", kText, std::string(400, '\n'), 0,
       "packscan: note: floating-point flags raised during the run: invalid operation\n", false,
       kBlankCandidate + kBlankCandidate + kBlankCandidate},
  };
}

TEST(BadInput, Catalogue) {
  for (const Case& k : catalogue()) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    const fs::path input = dir.path() / "atp.dat";
    if (k.kind == kText) write_file(input, k.text);
    if (k.kind == kFolder) fs::create_directory(input);
    if (k.kind == kEndless) fs::create_symlink("/dev/zero", input);
    write_file(dir.path() / "qtVORNEL.dat", kEarlierReport);

    const DiskRun r = run_on_disk(dir.path());
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.message, k.message);
    EXPECT_EQ(fs::exists(input), k.kind != kAbsent) << "the input was created or removed";
    if (k.refused) {
      EXPECT_EQ(r.files[0], kEarlierReport);
      for (std::size_t i = 1; i < kOutputFiles.size(); ++i)
        EXPECT_FALSE(fs::exists(dir.path() / kOutputFiles[i])) << kOutputFiles[i];
      continue;
    }
    const MemoryRun want = run_in_memory(k.text);
    for (const char* f : kOutputFiles) EXPECT_TRUE(fs::exists(dir.path() / f)) << f;
    EXPECT_TRUE(r.files[0] == want.report) << first_difference(want.report, r.files[0]);
    for (std::size_t i = 1; i < kOutputFiles.size(); ++i)
      EXPECT_TRUE(r.files[i] == want.snapshots[i - 1]) << kOutputFiles[i];
    if (!k.in_report.empty()) {
      EXPECT_NE(r.files[0].find(k.in_report), std::string::npos) << r.files[0].substr(0, 2000);
    }
  }
}

}  // namespace
