// packscan-screen with the real packscan-prepare and packscan on a library of small aromatics:
// the table against each report, reruns, an interrupted screen, chunks and merge, and the
// screen's own overhead.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "screen/cli.hpp"
#include "screen/screen.hpp"
#include "screen_support.hpp"
#include "support/report.hpp"
#include "support/run.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;
using namespace packscan::screen;

namespace {

// The status screen_tool returned, its standard error text, and its wall time measured by the
// steady clock.
struct ScreenRun {
  int rc;
  std::string err;
  double seconds;
};

// Runs the screen in this process; the stop flag is never set, so a run ends only when the screen
// itself ends. Standard output is collected and then dropped.
ScreenRun screen(const std::vector<std::string>& args) {
  static const std::atomic<bool> no_stop{false};
  std::ostringstream o, e;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = screen_tool(args, PACKSCAN_BUILD_DIR, false, no_stop, o, e);
  return {rc, e.str(), std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

// Splits one CSV line into fields. Inside quotes a comma stays text and a doubled quote gives one
// quote mark; the enclosing quotes are dropped. For example, a,"b,""c""" gives a and b,"c". The
// result starts with one empty field, so an empty line yields one empty field.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The table as rows keyed by name, each a map from column to text.
std::map<std::string, std::map<std::string, std::string>> read_table(const fs::path& p) {
  // Header names become the keys of each row; a line with fewer fields than the header lacks those
  // keys, and fields beyond the header are ignored.
  const std::vector<std::string> lines = testsupport::lines_of(testsupport::read_file(p));
  std::map<std::string, std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const auto header = csv_fields(lines[0]);
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const auto f = csv_fields(lines[n]);
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < f.size(); ++k) row[header[k]] = f[k];
    // Rows are keyed by their name column, so a later row with the same name replaces the earlier
    // one. A row with no name column is stored under the empty key.
    rows[row["name"]] = row;
  }
  return rows;
}

// The last best-angle record of a report, as its two texts: 100 blank columns, then the angle
// and the energy in ten columns each.
std::pair<std::string, std::string> last_best_record(const fs::path& report) {
  const auto best = testsupport::records_of(testsupport::Record::Best, testsupport::read_file(report));
  // This text can never equal a table cell, so a report without a best-angle record fails the
  // comparisons below.
  if (best.empty()) return {"no best-angle record", ""};
  return {testsupport::trimmed(best.back().substr(100, 10)), testsupport::trimmed(best.back().substr(110, 10))};
}

class LibraryScreen : public ::testing::Test {
 protected:
  // The reference screen of the whole library, run once with two jobs, is shared by every test in
  // the suite. Without the prepare program it is skipped, and dir_ stays null; SetUp then skips
  // each test before anything reads it.
  static void SetUpTestSuite() {
    if (!have_prepare()) return;
    dir_ = new testsupport::TempDir;
    reference_ = screen({PACKSCAN_SCREEN_LIBRARY, "-o", (dir_->path() / "ref").string(), "-j", "2"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!have_prepare()) GTEST_SKIP() << "packscan-prepare is not part of this build";
    // The library holds molecules that fail (chlorobenzene and broken_ring), so kSomeFailed is the
    // only status the reference screen may have.
    ASSERT_EQ(reference_.rc, kSomeFailed) << reference_.err;
  }
  static bool have_prepare() { return access(PACKSCAN_PREPARE_PROGRAM, X_OK) == 0; }
  static fs::path ref() { return dir_->path() / "ref"; }
  // A separate folder inside the suite's temporary directory, so that tests writing their own
  // screens leave the reference untouched.
  static fs::path fresh(const std::string& name) { return dir_->path() / name; }

  static testsupport::TempDir* dir_;
  static ScreenRun reference_;
};
testsupport::TempDir* LibraryScreen::dir_ = nullptr;
ScreenRun LibraryScreen::reference_{};

}  // namespace

TEST_F(LibraryScreen, TableHoldsEachReportsLastBestAngleRecord) {
  const auto rows = read_table(ref() / "summary.csv");
  // 18 molecules in the library: the two failures checked here and 16 that must succeed.
  ASSERT_EQ(rows.size(), 18u);
  int ok = 0;
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    if (name == "chlorobenzene" || name == "broken_ring") {
      EXPECT_EQ(row.at("status"), "failed");
      EXPECT_TRUE(row.at("message").starts_with("packscan-prepare: ")) << row.at("message");
      EXPECT_EQ(row.at("best_angle"), "");
      EXPECT_FALSE(fs::exists(ref() / name / "qtVORNEL.dat"));
      continue;
    }
    ++ok;
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_EQ(row.at("message"), "");
    const auto [angle, energy] = last_best_record(ref() / name / "qtVORNEL.dat");
    EXPECT_EQ(row.at("best_angle"), angle);
    EXPECT_EQ(row.at("best_energy"), energy);
    // The best angle is among the angles near it.
    std::string best = angle.substr(0, angle.find('.'));
    std::istringstream near(row.at("near_best_angles"));
    bool found = false;
    for (std::string a; near >> a;) found = found || a == best;
    EXPECT_TRUE(found) << row.at("near_best_angles");
  }
  EXPECT_EQ(ok, 16);
  EXPECT_NE(rows.at("chlorobenzene").at("message").find("Cl"), std::string::npos);
  // A per-molecule summary.json is also written for a successful molecule.
  EXPECT_TRUE(fs::exists(ref() / "2_2_-bithiophene" / "summary.json"));
}

// The prepare and packscan seconds recorded in each molecule's summary.json are summed and divided
// by the two jobs to give an ideal wall time. The screen may take at most 25% more: programs
// totalling 8 s give an ideal of 4 s and a limit of 5 s.
TEST_F(LibraryScreen, OverheadIsSmall) {
  // The programs' own wall time, summed over the molecules, against the screen's with -j 2.
  double programs = 0.0;
  for (const auto& e : fs::directory_iterator(ref())) {
    if (!e.is_directory()) continue;
    const auto j = screentest::summary_of(e.path());
    programs += j.value("prepare_seconds", 0.0) + j.value("packscan_seconds", 0.0);
  }
  const double ideal = programs / 2.0;
  std::printf("packscan-screen -j 2 on %s: wall %.2f s; programs %.2f s in all, / 2 = %.2f s; ratio %.3f\n",
              PACKSCAN_SCREEN_LIBRARY, reference_.seconds, programs, ideal, reference_.seconds / ideal);
  EXPECT_LE(reference_.seconds, 1.25 * ideal);
}

// Records the write time of every file, reruns the same command into the same folder, and requires
// identical times and under one second. This shows finished molecules are skipped and nothing is
// rewritten.
TEST_F(LibraryScreen, RerunChangesNothing) {
  std::map<std::string, fs::file_time_type> before;
  for (const auto& e : fs::recursive_directory_iterator(ref()))
    before[e.path().string()] = fs::last_write_time(e.path());
  const ScreenRun r = screen({PACKSCAN_SCREEN_LIBRARY, "-o", ref().string(), "-j", "2"});
  EXPECT_EQ(r.rc, kSomeFailed);
  std::map<std::string, fs::file_time_type> after;
  for (const auto& e : fs::recursive_directory_iterator(ref()))
    after[e.path().string()] = fs::last_write_time(e.path());
  EXPECT_EQ(after, before);
  EXPECT_LT(r.seconds, 1.0);
  std::printf("rerun of a finished screen: %.3f s\n", r.seconds);
}

// The three chunks share one output folder and the merge builds the table from it. Any chunk
// status up to kSomeFailed is accepted; the merged table must match the reference byte for byte.
TEST_F(LibraryScreen, ChunksPlusMergeGiveTheSameTable) {
  const fs::path out = fresh("chunks");
  for (const char* k : {"1/3", "2/3", "3/3"})
    EXPECT_LE(screen({"--chunk", k, PACKSCAN_SCREEN_LIBRARY, "-o", out.string(), "-j", "2"}).rc, kSomeFailed);
  EXPECT_EQ(screen({"--merge", "-o", out.string()}).rc, kSomeFailed);
  EXPECT_EQ(testsupport::read_file(out / "summary.csv"), testsupport::read_file(ref() / "summary.csv"));
}

// The program itself, stopped by SIGINT as Ctrl-C would: it ends with 130, leaves nothing
// half-done looking finished, and the same command then completes the same table.
TEST_F(LibraryScreen, InterruptedScreenFinishesOnRerun) {
  const fs::path out = fresh("interrupted");
  const fs::path log = fresh("interrupted.log");
  // The real binary is forked and exec'd so that SIGINT reaches a separate process, as Ctrl-C
  // would. The child sends its standard error to the log, and _exit(127) ends it at once if exec
  // fails.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen(log.c_str(), "w", stderr);
    execl(PACKSCAN_SCREEN_BINARY, PACKSCAN_SCREEN_BINARY, PACKSCAN_SCREEN_LIBRARY, "-o", out.c_str(),
          "-j", "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto finished = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
      n += fs::exists(e.path() / "summary.json") ? 1 : 0;
    return n;
  };
  // Waits up to 1000 × 10 ms for at least three molecules to finish, so the signal lands in the
  // middle of the screen.
  for (int i = 0; i < 1000 && finished() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int st = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // Polls with WNOHANG under a 20-second limit, so a process that never ends fails the test
  // instead of blocking it.
  while (waitpid(pid, &st, WNOHANG) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "no end after SIGINT";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), kInterrupted) << testsupport::read_file(log);
  EXPECT_NE(testsupport::read_file(log).find("packscan-screen: interrupted: "), std::string::npos);
  // No table may exist after an interruption, and fewer than all 18 molecules may look finished.
  EXPECT_FALSE(fs::exists(out / "summary.csv"));
  const int done = finished();
  EXPECT_LT(done, 18);
  // Nothing moves once it has ended: its children ended with it.
  std::map<std::string, std::uintmax_t> sizes;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) sizes[e.path().string()] = e.file_size();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) {
      EXPECT_EQ(sizes[e.path().string()], e.file_size()) << e.path();
    }

  // The same command run again must report the interrupted screen's finished count as already done
  // and produce the reference table.
  const ScreenRun r = screen({PACKSCAN_SCREEN_LIBRARY, "-o", out.string(), "-j", "2"});
  EXPECT_EQ(r.rc, kSomeFailed) << r.err;
  EXPECT_NE(r.err.find(std::to_string(done) + " already finished"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::read_file(out / "summary.csv"), testsupport::read_file(ref() / "summary.csv"));
}

// Molecule files, a crystal structure and a library in one folder, as a chemist keeps them.
TEST_F(LibraryScreen, FolderOfMoleculeFiles) {
  const fs::path in = fresh("folder-in");
  const fs::path data = fs::path(PACKSCAN_SOURCE_DIR) / "tests" / "data" / "prepare";
  fs::create_directories(in / "more");
  // Two files share the stem naphthalene_crystal; the table names them naphthalene_crystal and
  // naphthalene_crystal-2, and the summary of the second points to the XYZ file.
  for (const char* f : {"naphthalene_crystal.sdf", "naphthalene_crystal.xyz", "chlorobenzene.xyz"})
    fs::copy_file(data / f, in / f);
  // A SMILES file line holds the SMILES and then the name, which becomes the row name "thiophene".
  testsupport::write_file(in / "more" / "few.smi", "c1ccsc1 thiophene\n");
  fs::copy_file(fs::path(PACKSCAN_SOURCE_DIR) / "tests" / "data" / "crystals" / "benzene_cod2100348.cif",
                in / "more" / "benzene_cod2100348.cif");
  const fs::path out = fresh("folder-out");
  const ScreenRun r = screen({in.string(), "-o", out.string()});
  EXPECT_EQ(r.rc, kSomeFailed) << r.err;
  const auto rows = read_table(out / "summary.csv");
  // Three molecule files, one SMILES entry and one crystal structure give five rows; chlorobenzene
  // fails as it does in the prepare refusals.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.at("chlorobenzene").at("status"), "failed");
  EXPECT_TRUE(rows.at("chlorobenzene").at("message").starts_with("packscan-prepare: ")) << rows.at("chlorobenzene").at("message");
  for (const char* name : {"naphthalene_crystal", "naphthalene_crystal-2", "thiophene", "benzene_cod2100348"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(rows.at(name).at("status"), "ok") << rows.at(name).at("message");
    const auto [angle, energy] = last_best_record(out / name / "qtVORNEL.dat");
    EXPECT_EQ(rows.at(name).at("best_angle"), angle);
    EXPECT_EQ(rows.at(name).at("best_energy"), energy);
  }
  const auto j = screentest::summary_of(out / "naphthalene_crystal-2");
  EXPECT_EQ(j.at("kind"), "file");
  EXPECT_EQ(j.at("input"), (in / "naphthalene_crystal.xyz").string());
  // The thiophene row is the same as in the library screen: same SMILES, same result.
  EXPECT_EQ(rows.at("thiophene"), read_table(ref() / "summary.csv").at("thiophene"));
}
