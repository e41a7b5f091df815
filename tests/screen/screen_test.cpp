// packscan-screen's logic with stand-in programs: failures, reruns, interruptions, merges and
// the command line.  The real programs on a real library are in library_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "screen/cli.hpp"
#include "screen/screen.hpp"
#include "screen_support.hpp"
#include "summary/summary.hpp"
#include "support/golden.hpp"
#include "support/run.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;
using namespace packscan::screen;

namespace {

// A stand-in for packscan-prepare: a SMILES beginning with "fail" is refused with a message,
// "quiet" ends with status 3 and says nothing, "slow" takes 30 s, "stubborn" takes 30 s and
// ignores SIGTERM; any other SMILES gives the
// naphthalene input, and a file is taken as the input itself.
void write_fake_prepare(const fs::path& p) {
  // The script runs in the molecule's folder and writes atp.dat there. The slow and stubborn cases
  // fall through to the copy after sleeping, and the golden input path is spliced in single
  // quotes.
  testsupport::write_file(p,
                          "#!/bin/sh\n"
                          "if [ \"$1\" = --smiles ]; then\n"
                          "  case \"$2\" in\n"
                          "    fail*) echo \"packscan-prepare: '$2': refused here\" >&2; exit 1 ;;\n"
                          "    quiet*) exit 3 ;;\n"
                          "    slow*) sleep 30 ;;\n"
                          "    stubborn*) trap '' TERM; sleep 30 ;;\n"
                          "  esac\n"
                          "  cp '" + testsupport::golden("real_naphthalene").input().string() + "' atp.dat\n"
                          "else\n"
                          "  cp \"$1\" atp.dat\n"
                          "fi\n"
                          "echo 'packscan-prepare: wrote atp.dat'\n");
  // owner_all replaces the permissions, so the script is readable, writable and executable by its
  // owner.
  fs::permissions(p, fs::perms::owner_all);
}

// One in-process run: its exit status and what it wrote to standard output and standard error.
struct ScreenRun {
  int rc;
  std::string out, err;
};

ScreenRun screen(const std::vector<std::string>& args, const std::atomic<bool>& stop, bool terminal = false) {
  std::ostringstream o, e;
  // The terminal flag selects the progress style: a redrawn bar when true, periodic log lines when
  // false.
  const int rc = screen_tool(args, PACKSCAN_BUILD_DIR, terminal, stop, o, e);
  return {rc, o.str(), e.str()};
}

ScreenRun screen(const std::vector<std::string>& args) {
  // The flag is static so the reference given to screen_tool lives for the whole program. It is
  // never set.
  static const std::atomic<bool> no_stop{false};
  return screen(args, no_stop);
}

using screentest::summary_of;

// Every file under `dir` with its modification time and size.
std::map<std::string, std::pair<long long, std::uintmax_t>> snapshot(const fs::path& dir) {
  // Each file is keyed by path and mapped to its modification time in nanoseconds and its size.
  // The nanoseconds catch a rewrite that happens within the same second.
  std::map<std::string, std::pair<long long, std::uintmax_t>> m;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    m[e.path().string()] = {st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, e.file_size()};
  }
  return m;
}

// A screen in a thread of its own, told to stop once `started` exists (a child is then at
// work) and a moment more; the screen's answer and its seconds from start to end.
std::pair<ScreenRun, double> stopped_once(const std::vector<std::string>& args, const fs::path& started) {
  std::atomic<bool> stop{false};
  ScreenRun r{};
  const auto t0 = std::chrono::steady_clock::now();
  std::thread t([&] { r = screen(args, stop); });
  // This polls for at most 200 × 50 ms = 10 s, then stops anyway if the file never appears.
  for (int i = 0; i < 200 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The extra 200 ms lets the child reach its work before the stop is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop = true;
  // r is read only after join, so the worker thread has finished writing it.
  t.join();
  // The elapsed time spans everything from before the thread starts to after it ends.
  return {r, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

class ScreenWithStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_ = dir_.path() / "fake-prepare";
    write_fake_prepare(prepare_);
    out_ = dir_.path() / "out";
  }
  std::vector<std::string> args(std::vector<std::string> more) {
    // The options go after the inputs. With one input the layout is [input, --prepare, path,
    // --packscan, binary, -o, out], which the tests rely on when they replace a[4] or a.back().
    more.insert(more.end(), {"--prepare", prepare_.string(), "--packscan", PACKSCAN_BINARY, "-o", out_.string()});
    return more;
  }
  fs::path library(const std::string& text) {
    // Every call overwrites the same lib.smi, so a test can change the library between runs.
    const fs::path p = dir_.path() / "lib.smi";
    testsupport::write_file(p, text);
    return p;
  }
  testsupport::TempDir dir_;
  fs::path prepare_, out_;
};

}  // namespace

TEST_F(ScreenWithStandIns, FailuresAreRecordedAndTheOthersGoOn) {
  const fs::path lib = library("C1 zeta\nfail1 refused\nquiet1 silent\nC2 alpha\n");
  // A molecule whose input packscan refuses, and one whose run ends early with status 0.
  const fs::path bad = dir_.path() / "bad_type.xyz";
  fs::copy_file(testsupport::golden("bad_type_9").input(), bad);
  // The library gives four molecules and bad_type.xyz a fifth. Three fail: one refused by prepare,
  // one ended by prepare with status 3, and bad_type rejected by packscan.
  const ScreenRun r = screen(args({lib.string(), bad.string(), "-j", "3"}));
  EXPECT_EQ(r.rc, kSomeFailed) << r.err;
  EXPECT_NE(r.err.find("packscan-screen: 5 molecules, 2 ok, 3 failed, in "), std::string::npos) << r.err;

  const std::string table = testsupport::read_file(out_ / "summary.csv");
  const std::vector<std::string> lines = testsupport::lines_of(table);
  // The table has one header line and five rows.
  ASSERT_EQ(lines.size(), 6u) << table;
  EXPECT_EQ(lines[0],
            "name,status,best_angle,best_energy,best_energy_per_atom,near_best_angles,natm3,a,b,x_offset,"
            "first_neighbour_energy,second_neighbour_energy,slide_best,slide_best_energy,message");
  // Sorted by name; the naphthalene golden input's result in the ok rows.
  EXPECT_TRUE(lines[1].starts_with("alpha,ok,60.0000,-40.6923,-4.0692,50 55 60 65 70,10,")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("bad_type,failed,,,,,")) << lines[2];
  // The packscan message contains commas, so its CSV field is quoted.
  EXPECT_NE(lines[2].find(",\"packscan: atp.dat: record 42, columns 1-4: type number 9"), std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3], "refused,failed,,,,,,,,,,,,,packscan-prepare: 'fail1': refused here");
  // When prepare exits with an error and says nothing, the message is built from its status.
  EXPECT_EQ(lines[4], "silent,failed,,,,,,,,,,,,,packscan-prepare ended with status 3 and no message");
  EXPECT_TRUE(lines[5].starts_with("zeta,ok,60.0000,-40.6923,")) << lines[5];

  // "stage" records which step failed: prepare here, packscan for bad_type, and summary in the
  // next test.
  EXPECT_EQ(summary_of(out_ / "refused").at("stage"), "prepare");
  EXPECT_EQ(summary_of(out_ / "bad_type").at("stage"), "packscan");
  const auto ok = summary_of(out_ / "alpha");
  EXPECT_EQ(ok.at("status"), "ok");
  EXPECT_EQ(ok.at("input"), "C2");
  EXPECT_EQ(ok.at("origin"), lib.string() + ":4");
  EXPECT_EQ(ok.at("best_row"), 17);
  for (const char* f : {"atp.dat", "qtVORNEL.dat", "coordN00.xyz", "coordN180.xyz", "messages.txt"})
    EXPECT_TRUE(fs::exists(out_ / "alpha" / f)) << f;
  EXPECT_NE(testsupport::read_file(out_ / "alpha" / "messages.txt").find("packscan-prepare: wrote atp.dat"),
            std::string::npos);
  // No temporary file is left behind: the tools' and packscan's temporaries are hidden files.
  for (const auto& e : fs::recursive_directory_iterator(out_))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(ScreenWithStandIns, ReportEndingEarlyWithStatusZeroIsAFailure) {
  const fs::path packscan = dir_.path() / "fake-packscan";
  const fs::path report = testsupport::golden("real_naphthalene").expected("qtVORNEL.dat");
  // head exits 0 after writing only the report's first 100 lines, so packscan's status alone would
  // report success.
  testsupport::write_file(packscan, "#!/bin/sh\nhead -n 100 '" + report.string() + "' > qtVORNEL.dat\n");
  fs::permissions(packscan, fs::perms::owner_all);
  std::vector<std::string> a = args({library("C1 short\n").string()});
  a[4] = packscan.string();
  const ScreenRun r = screen(a);
  EXPECT_EQ(r.rc, kSomeFailed) << r.err;
  const auto j = summary_of(out_ / "short");
  EXPECT_EQ(j.at("status"), "failed");
  EXPECT_EQ(j.at("stage"), "summary");
  EXPECT_EQ(j.at("message"),
            "short/qtVORNEL.dat: the report ends after record 100, where a record of the coarse pass was "
            "expected: the run did not finish");
}

TEST_F(ScreenWithStandIns, RerunSkipsFinishedAndRedoesTheRest) {
  const fs::path lib = library("C1 one\nC2 two\nfail3 three\nC4 four\n");
  // Three molecules succeed and fail3 fails, so the run reports some failed.
  ASSERT_EQ(screen(args({lib.string(), "-j", "2"})).rc, kSomeFailed);
  const std::string table = testsupport::read_file(out_ / "summary.csv");
  const auto before = snapshot(out_);

  // A rerun changes nothing at all.
  const auto t0 = std::chrono::steady_clock::now();
  const ScreenRun again = screen(args({lib.string(), "-j", "2"}));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(again.rc, kSomeFailed);
  // Equal modification times and sizes mean the rerun rewrote no file, not even summary.csv.
  EXPECT_EQ(snapshot(out_), before);
  EXPECT_LT(seconds, 2.0);
  // A failed molecule counts as finished too: all four are skipped.
  EXPECT_NE(again.err.find("4 already finished"), std::string::npos) << again.err;

  // Another margin for near_best_angles is drawn from the reports already there.
  const ScreenRun wider = screen(args({lib.string(), "--within", "11"}));
  EXPECT_EQ(wider.rc, kSomeFailed);
  EXPECT_EQ(summary_of(out_ / "one").at("near_best_within"), 11.0);
  const auto golden =
      packscan::summary::read_report_file(testsupport::golden("real_naphthalene").expected("qtVORNEL.dat"));
  EXPECT_EQ(summary_of(out_ / "one").at("near_best_angles").size(),
            packscan::summary::summarize(golden, 11.0f).near_best_angles.size());
  // This guards the comparison above: margin 11 gives more than the five angles (50 to 70) seen at
  // the default.
  EXPECT_GT(packscan::summary::summarize(golden, 11.0f).near_best_angles.size(), 5u);
  ASSERT_EQ(screen(args({lib.string()})).rc, kSomeFailed);
  // Running without --within restores the default margin, and the table matches the first run byte
  // for byte.
  EXPECT_EQ(testsupport::read_file(out_ / "summary.csv"), table);

  // "two" as an interrupted run leaves it: outputs without summary.json, and a stray file.
  fs::remove(out_ / "two" / "summary.json");
  testsupport::write_file(out_ / "two" / "stray", "left by an interrupted run");
  // "four" now stands for another molecule: its old result must not be taken.
  testsupport::write_file(lib, "C1 one\nC2 two\nfail3 three\nfail4 four\n");
  EXPECT_EQ(screen(args({lib.string()})).rc, kSomeFailed);
  // The stray file is gone, so an unfinished folder is emptied before its molecule runs again.
  EXPECT_FALSE(fs::exists(out_ / "two" / "stray"));
  EXPECT_EQ(summary_of(out_ / "two").at("status"), "ok");
  // four's input changed, so it ran again, and fail4 is refused.
  EXPECT_EQ(summary_of(out_ / "four").at("status"), "failed");
  // The programs' outputs of "one" were never touched again.
  std::map<std::string, std::pair<long long, std::uintmax_t>> one_before, one_after;
  for (const auto& [k, v] : before)
    if (k.starts_with((out_ / "one").string() + "/") && !k.ends_with("summary.json")) one_before[k] = v;
  for (const auto& [k, v] : snapshot(out_ / "one"))
    if (!k.ends_with("summary.json")) one_after[k] = v;
  EXPECT_EQ(one_after, one_before);
  // The size check keeps the comparison from passing on two empty maps.
  EXPECT_EQ(one_before.size(), 8u);
  std::string expected = table;
  const auto at = expected.find("four,ok");
  ASSERT_NE(at, std::string::npos);
  // The expected table is the first one with only four's row replaced by its failure.
  expected.replace(at, expected.find('\n', at) - at,
                   "four,failed,,,,,,,,,,,,,packscan-prepare: 'fail4': refused here");
  EXPECT_EQ(testsupport::read_file(out_ / "summary.csv"), expected);
}

TEST_F(ScreenWithStandIns, StopEndsTheChildrenAndMarksNothingFinished) {
  const fs::path lib = library("C1 a\nslow2 b\nslow3 c\nC4 d\nC5 e\n");
  // Both workers are held by the 30-second stand-ins once "a" is done.
  const auto [r, seconds] = stopped_once(args({lib.string(), "-j", "2"}), out_ / "c" / "messages.txt");
  EXPECT_EQ(r.rc, kInterrupted) << r.err;
  EXPECT_LT(seconds, 15.0);
  EXPECT_NE(r.err.find("packscan-screen: interrupted: 1 of 5 molecules finished"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(out_ / "a" / "summary.json"));
  for (const char* m : {"b", "c"}) EXPECT_FALSE(fs::exists(out_ / m / "summary.json")) << m;
  // d and e never started, so they have no folder. No summary.csv is written after a stop.
  for (const char* m : {"d", "e"}) EXPECT_FALSE(fs::exists(out_ / m)) << m;
  EXPECT_FALSE(fs::exists(out_ / "summary.csv"));

  // The same command finishes the screen (the stand-in is quick now).
  testsupport::write_file(lib, "C1 a\nC2 b\nC3 c\nC4 d\nC5 e\n");
  EXPECT_EQ(screen(args({lib.string(), "-j", "2"})).rc, kAllOk);
  for (const char* m : {"a", "b", "c", "d", "e"}) EXPECT_EQ(summary_of(out_ / m).at("status"), "ok") << m;
}

TEST_F(ScreenWithStandIns, ProgramIgnoringTheStopIsKilled) {
  const fs::path lib = library("stubborn1 a\n");
  const auto [r, seconds] = stopped_once(args({lib.string()}), out_ / "a" / "messages.txt");
  EXPECT_EQ(r.rc, kInterrupted);
  // The child ignores SIGTERM and sleeps 30 s, yet the run ends within 12 s.
  EXPECT_LT(seconds, 12.0);
  EXPECT_FALSE(fs::exists(out_ / "a" / "summary.json"));
}

TEST_F(ScreenWithStandIns, ChunksAndMerge) {
  const fs::path lib = library("C1 a\nfail2 b\nC3 c\nC4 d\nC5 e\n");
  const fs::path whole = dir_.path() / "whole";
  auto a = args({lib.string()});
  // The whole library goes to a separate folder, whose table is the reference for the merge.
  a.back() = whole.string();
  ASSERT_EQ(screen(a).rc, kSomeFailed);
  for (const char* k : {"1/2", "2/2"}) {
    const ScreenRun r = screen(args({lib.string(), "--chunk", k}));
    // Round-robin gives 1/2 the molecules a, c and e, all ok, and 2/2 the molecules b (fail2) and
    // d.
    EXPECT_EQ(r.rc, std::string(k) == "1/2" ? kAllOk : kSomeFailed) << k << r.err;
    // A chunked run leaves summary.csv to the merge.
    EXPECT_FALSE(fs::exists(out_ / "summary.csv"));
  }
  // A folder the screen never made is not a molecule; one it started and never finished is.
  fs::create_directories(out_ / "notes");
  fs::create_directories(out_ / "f");
  testsupport::write_file(out_ / "f" / "messages.txt", "");
  // The merge reads the molecule folders under -o. The empty "notes" folder adds no row, but "f",
  // with only messages.txt, is reported as unfinished.
  const ScreenRun m = screen({"--merge", "-o", out_.string()});
  EXPECT_EQ(m.rc, kSomeFailed);
  std::string want = testsupport::read_file(whole / "summary.csv");
  want += "f,unfinished,,,,,,,,,,,,,not finished: no summary.json (run its chunk again)\n";
  EXPECT_EQ(testsupport::read_file(out_ / "summary.csv"), want);
  fs::remove_all(out_ / "f");
  EXPECT_EQ(screen({"--merge", "-o", out_.string()}).rc, kSomeFailed);
  // Without f, the merged table equals the single run's table exactly.
  EXPECT_EQ(testsupport::read_file(out_ / "summary.csv"), testsupport::read_file(whole / "summary.csv"));
}

TEST_F(ScreenWithStandIns, ProgressOnATerminalAndInALog) {
  const fs::path lib = library("C1 a\nC2 b\n");
  const std::atomic<bool> no_stop{false};
  const ScreenRun tty = screen(args({lib.string()}), no_stop, true);
  // On a terminal the bar is redrawn in place with a carriage return and an erase-line sequence.
  // At 2/2 it is full at 30 marks.
  EXPECT_NE(tty.err.find("\r\033[K[##############################] 2/2  "), std::string::npos) << tty.err;
  auto a = args({lib.string(), "--progress-seconds", "0.01"});
  // A fresh output folder makes the second run do the work again and so print progress.
  a.back() = (dir_.path() / "log").string();
  const ScreenRun log = screen(a);
  // In log mode there is no carriage return, only whole lines, here at intervals of 0.01 s.
  EXPECT_EQ(log.err.find('\r'), std::string::npos);
  EXPECT_NE(log.err.find("packscan-screen: 2 of 2 molecules done, "), std::string::npos) << log.err;
}

TEST(ScreenCommandLine, UsageErrors) {
  testsupport::TempDir d;
  const fs::path lib = d.path() / "lib.smi";
  testsupport::write_file(lib, "C x\n");
  const std::string out = (d.path() / "out").string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{lib.string()}, "packscan-screen: the output folder is missing (-o OUTDIR)\n"},
      {{"-o", out}, "packscan-screen: no input: give molecule files, folders or a .smi library\n"},
      {{lib.string(), "-o", out, "-j", "0"}, "packscan-screen: -j needs a whole number of at least 1, not \"0\"\n"},
      {{lib.string(), "-o", out, "-j2.5"}, "packscan-screen: -j2.5 needs a whole number of at least 1, not \"2.5\"\n"},
      {{lib.string(), "-o", out, "--chunk", "4/3"},
       "packscan-screen: --chunk 4/3: expected K/N with 1 <= K <= N, for example 3/10\n"},
      {{"--merge", lib.string(), "-o", out},
       "packscan-screen: --merge takes only -o OUTDIR: it reads the molecule folders there\n"},
      {{lib.string(), "-o", out, "--frobnicate"}, "packscan-screen: unknown option --frobnicate\n"},
      {{lib.string(), "-o"}, "packscan-screen: -o needs a folder\n"},
  };
  for (const auto& c : cases) {
    const ScreenRun r = screen(c.args);
    // A usage error gives kUsage, its message first, and then the usage text.
    EXPECT_EQ(r.rc, kUsage) << c.message;
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_NE(r.err.find("usage: packscan-screen"), std::string::npos);
  }
  // Setting-up failures: nothing is run and nothing is written.
  ScreenRun r = screen({(d.path() / "missing.smi").string(), "-o", out, "--prepare", "/bin/true"});
  EXPECT_EQ(r.rc, kUsage);
  EXPECT_EQ(r.err, "packscan-screen: " + (d.path() / "missing.smi").string() + ": no such file or folder\n");
  r = screen({lib.string(), "-o", out, "--prepare", (d.path() / "nowhere").string()});
  EXPECT_EQ(r.rc, kUsage);
  EXPECT_EQ(r.err, "packscan-screen: " + (d.path() / "nowhere").string() +
                       ": cannot run this program (missing or not executable)\n");
  // Neither failed setup created the output folder.
  EXPECT_FALSE(fs::exists(out));
  // Merging a folder that doesn't exist is also a usage error.
  r = screen({"--merge", "-o", out});
  EXPECT_EQ(r.rc, kUsage);
  EXPECT_EQ(screen({"--version"}).out, std::string("packscan-screen ") + PACKSCAN_VERSION_TEXT + "\n");
  EXPECT_NE(screen({"--help"}).out.find("Exit status: 0 when every molecule succeeded"), std::string::npos);
}
