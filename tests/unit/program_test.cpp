// The packscan command in-process: its options, the run in the working folder, and the pieces
// that keep the outputs whole -- a write or read failure with its reason, a signal noticed
// between records, temporaries that vanish with the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "run/disk_files.hpp"
#include "run/failure.hpp"
#include "run/program.hpp"
#include "run/signals.hpp"
#include "support/golden.hpp"
#include "support/run.hpp"

namespace {

using namespace packscan;
using namespace testsupport;
namespace fs = std::filesystem;

// The working folder for the lifetime of the object.
class InFolder {
 public:
  explicit InFolder(const fs::path& p) : earlier_(fs::current_path()) { fs::current_path(p); }
  ~InFolder() { fs::current_path(earlier_); }

 private:
  fs::path earlier_;
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

struct Answer {
  int status;
  std::string out, err;
};

Answer packscan_with(std::vector<const char*> args) {
  std::ostringstream out, err;
  const int status = packscan_main(args, out, err);
  return {status, out.str(), err.str()};
}

// --help and --version answer and touch nothing; any other argument is ignored, so the run
// itself is unchanged.
TEST(Program, Options) {
  TempDir dir;
  write_file(dir.path() / "atp.dat", naphthalene());
  const InFolder here(dir.path());

  const Answer help = packscan_with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* words : {"usage: packscan [--help | --version]", "atp.dat", "qtVORNEL.dat", "coordN180.xyz",
                            "packscan(1)", "docs/", "128+n"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
  EXPECT_EQ(packscan_with({"-x", "--help"}).out, help.out);

  const Answer version = packscan_with({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "packscan " PACKSCAN_VERSION_TEXT "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"atp.dat"});

  const MemoryRun want = run_in_memory(naphthalene());
  for (const std::vector<const char*>& args : {std::vector<const char*>{}, {"-o", "out.dat", "--verbose"}}) {
    const Answer run = packscan_with(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(read_file("qtVORNEL.dat") == want.report);
    EXPECT_TRUE(read_file("coordN60.xyz") == want.snapshots[1]);
    EXPECT_EQ(names_in(dir.path()).size(), 7u);  // atp.dat and the six outputs, nothing else
  }
}

TEST(Program, MissingInputTouchesNothing) {
  TempDir dir;
  const InFolder here(dir.path());
  const Answer a = packscan_with({});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, "packscan: atp.dat: cannot open the input file: No such file or directory\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// The message of the IoFailure that `act` throws.
std::string io_failure_of(const std::function<void()>& act) {
  try {
    act();
  } catch (const IoFailure& f) {
    return f.what();
  }
  return "(no failure)";
}

// /dev/full refuses every write: the failure carries the output's name and the reason, and so
// does every later use of the same file.
TEST(DiskFiles, WriteFailureNamesTheReason) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  OutputBuf buf(UniqueFd(fd), "coordN90.xyz", nullptr);
  std::ostream os(&buf);
  os.exceptions(std::ios::badbit);
  const std::string record(1000, 'r');
  EXPECT_EQ(io_failure_of([&] {
              for (int n = 0; n < 1000; ++n) os.write(record.data(), static_cast<std::streamsize>(record.size()));
            }),
            "coordN90.xyz: cannot write the file: No space left on device");
  EXPECT_EQ(io_failure_of([&] { buf.close(); }), "coordN90.xyz: cannot write the file: No space left on device")
      << "a file whose write failed closes with the same failure";
}

// A read error is no end of the file.
TEST(DiskFiles, ReadFailureNamesTheReason) {
  TempDir dir;
  const int fd = open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);  // a folder: read() fails
  ASSERT_GE(fd, 0);
  InputBuf buf(UniqueFd(fd), "atp.dat", nullptr);
  EXPECT_EQ(io_failure_of([&] { buf.sbumpc(); }), "atp.dat: cannot read the file: Is a directory");
}

// The input is read and rewound through its descriptor as through any stream.
TEST(DiskFiles, InputRewinds) {
  TempDir dir;
  std::string text;
  for (int n = 1; n <= 30000; ++n) text += std::to_string(n) + "\n";  // more than one buffer
  write_file(dir.path() / "atp.dat", text);
  const InFolder here(dir.path());
  const auto buf = open_input("atp.dat", nullptr);
  std::istream in(buf.get());
  RecordInput records(in, "atp.dat");
  int last = 0;
  while (records.next(8)) last = std::stoi(records.line());
  EXPECT_EQ(last, 30000);
  records.rewind();
  ASSERT_TRUE(records.next(8));
  EXPECT_EQ(records.line(), "1");
}

// A signal is noticed at the next record; the temporaries go with the output set, and the
// earlier outputs stay.
TEST(DiskFiles, SignalStopsAtTheNextRecordAndNothingIsReplaced) {
  TempDir dir;
  const InFolder here(dir.path());
  write_file("qtVORNEL.dat", "earlier\n");
  const char* const names[] = {"qtVORNEL.dat", "coordN00.xyz"};
  int status = 0;
  {
    const SignalWatch watch;
    OutputFiles outputs(names, &watch);
    // The earlier report and two temporaries, hidden and named after their outputs, so that
    // a killed run's leftovers are known for what they are and never taken for an output.
    const std::vector<std::string> during = names_in(dir.path());
    ASSERT_EQ(during.size(), 3u);
    EXPECT_TRUE(during[0].starts_with(".coordN00.xyz.tmp.")) << during[0];
    EXPECT_TRUE(during[1].starts_with(".qtVORNEL.dat.tmp.")) << during[1];
    EXPECT_NE(temporary_name("coordN90.xyz", 4242, 1), temporary_name("coordN90.xyz", 4242, 0));
    outputs.stream(0) << "a record\n";
    std::raise(SIGTERM);
    EXPECT_EQ(watch.caught(), SIGTERM);
    EXPECT_THROW(outputs.stream(0) << "the next record\n", Interrupted);
    try {
      outputs.commit();
    } catch (const Interrupted& s) {
      status = 128 + s.signal();
      EXPECT_STREQ(s.what(), "stopped by SIGTERM");
    }
  }
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"qtVORNEL.dat"});
  EXPECT_EQ(read_file("qtVORNEL.dat"), "earlier\n");
}

// A rename that fails half-way through (here a folder that appeared where the third output
// should go, after the checks) puts back the outputs already replaced: the earlier one where
// there was one, none where there was none.
TEST(DiskFiles, FailedRenamePutsBackTheOutputsAlreadyReplaced) {
  TempDir dir;
  const InFolder here(dir.path());
  write_file("qtVORNEL.dat", "earlier report\n");
  fs::create_symlink("atp.dat", "coordN60.xyz");
  const char* const names[] = {"qtVORNEL.dat", "coordN00.xyz", "coordN60.xyz", "coordN90.xyz"};
  std::string message;
  {
    OutputFiles outputs(names, nullptr);
    for (std::size_t i = 0; i < 4; ++i) outputs.stream(i) << "new " << names[i] << '\n';
    fs::remove("coordN60.xyz");
    fs::create_directories("coordN60.xyz/inside");
    try {
      outputs.commit();
    } catch (const IoFailure& f) {
      message = f.what();
    }
  }
  EXPECT_EQ(message, "coordN60.xyz: cannot put the file in place: Is a directory");
  EXPECT_EQ(read_file("qtVORNEL.dat"), "earlier report\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"coordN60.xyz", "qtVORNEL.dat"}));
}

// A run under nohup keeps ignoring SIGHUP, and the watch puts back what it found.
TEST(DiskFiles, SignalWatchLeavesAnIgnoredSignalIgnored) {
  struct sigaction ignore {}, earlier {}, seen {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &earlier);
  struct sigaction int_before {};
  sigaction(SIGINT, nullptr, &int_before);
  {
    const SignalWatch watch;
    sigaction(SIGHUP, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, SIG_IGN);
    sigaction(SIGINT, nullptr, &seen);
    EXPECT_NE(seen.sa_handler, int_before.sa_handler);
  }
  sigaction(SIGINT, nullptr, &seen);
  EXPECT_EQ(seen.sa_handler, int_before.sa_handler);
  sigaction(SIGHUP, &earlier, nullptr);
}

}  // namespace
