// Faults of the file system and of the run's surroundings, each met by the real program in a
// folder that holds an earlier run's outputs.  After every one: the exit status and the one
// line on standard error, atp.dat byte for byte as it was, no temporary file left behind, and
// the six output names either exactly as the earlier run left them or exactly what a run
// without the fault writes -- never a mixture of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/golden.hpp"
#include "support/run.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// How the program is started.
struct Launch {
  enum Kind { Plain, AsNobody, FileSizeLimit, SignalMidRun } kind = Plain;
  int signal = 0;      // SignalMidRun: sent once the report's temporary file has grown
  rlim_t limit = 0;    // FileSizeLimit: RLIMIT_FSIZE in bytes
};

struct Result {
  int status = -1;  // the exit status, or 128 + n after death by signal n
  std::string message;
};

bool is_temporary(const std::string& name) { return name.starts_with(".") && name.find(".tmp.") != std::string::npos; }

// Size of the report's temporary file in `dir`, or -1 while there is none.
long report_temporary_size(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().starts_with(".qtVORNEL.dat.tmp.")) {
      const auto n = fs::file_size(e.path(), ec);
      return ec ? -1 : static_cast<long>(n);
    }
  return -1;
}

// Runs the program in `dir` with standard error to `log`.  A run that has not ended after 60
// seconds is killed and counts as a failure of the test: a FIFO must not hang the program.
Result launch(const fs::path& dir, const Launch& how, const fs::path& log) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (how.kind == Launch::AsNobody) {
    const passwd* pw = getpwnam("nobody");
    if (pw == nullptr) throw std::runtime_error("no user nobody");
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (null < 0 || err < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (how.kind == Launch::AsNobody) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    }
    if (how.kind == Launch::FileSizeLimit) {
      const rlimit r{how.limit, how.limit};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
    }
    execl(PACKSCAN_BINARY, "packscan", static_cast<char*>(nullptr));
    _exit(127);
  }
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  bool signalled = how.kind != Launch::SignalMidRun;
  int wstatus = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (!signalled && report_temporary_size(dir) > 0) {
      kill(pid, how.signal);
      signalled = true;
    }
    if (clock::now() - start > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << "the program did not end within 60 seconds";
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!signalled) ADD_FAILURE() << "the run ended before the signal could be sent";
  Result r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.message = read_file(log);
  return r;
}

// What stands at one name: its kind, a link's target, and the contents read through it.
struct NameState {
  fs::file_type type = fs::file_type::not_found;
  std::string target;
  std::string contents;
  bool operator==(const NameState&) const = default;
};

NameState state_of(const fs::path& p) {
  NameState s;
  s.type = fs::symlink_status(p).type();
  if (s.type == fs::file_type::symlink) s.target = fs::read_symlink(p).string();
  if (fs::is_regular_file(p)) s.contents = read_file(p);
  return s;
}

std::vector<NameState> outputs_in(const fs::path& dir) {
  std::vector<NameState> v;
  for (const char* f : kOutputFiles) v.push_back(state_of(dir / f));
  return v;
}

// The six outputs of a run in memory, as regular files on disk would hold them.
std::vector<NameState> as_files(const MemoryRun& m) {
  std::vector<NameState> v;
  v.push_back({fs::file_type::regular, "", m.report});
  for (const auto& s : m.snapshots) v.push_back({fs::file_type::regular, "", s});
  return v;
}

enum class Outputs {
  Earlier,  // every output name exactly as before the run
  New,      // every output name a regular file holding what a run of `reference` writes
};

struct Situation {
  std::string what;
  std::function<std::string()> input;
  std::function<void(const fs::path&)> prepare;  // after the earlier outputs are in place
  Launch how;
  int status;
  std::string message;  // exactly, with the line feed
  Outputs outputs;
  std::function<std::string()> reference;  // the input whose run the outputs must equal
  bool temporaries_may_remain = false;     // only after SIGKILL
};

const char* const kUnchanged = " (no output file was changed)\n";

std::string cr_line_ends() {
  std::string s = naphthalene();
  for (char& c : s)
    if (c == '\n') c = '\r';
  return s;
}

std::string long_comment() {
  return edited(naphthalene(), "\n naphthalene C10H8\n", "\n" + std::string(20 << 20, 'c') + "\n");
}

void chown_all(const fs::path& dir, const char* user) {
  const passwd* pw = getpwnam(user);
  ASSERT_NE(pw, nullptr);
  for (const auto& e : fs::directory_iterator(dir))
    ASSERT_EQ(lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
  ASSERT_EQ(chown(dir.c_str(), pw->pw_uid, pw->pw_gid), 0);
}

std::vector<Situation> situations() {
  const auto nothing = [](const fs::path&) {};
  const Launch plain;
  const Launch nobody{Launch::AsNobody};
  auto mid_run = [](int s) { return Launch{Launch::SignalMidRun, s}; };
  std::vector<Situation> v = {
      {"a snapshot name is a symbolic link to atp.dat: the link is replaced", naphthalene,
       [](const fs::path& d) {
         fs::remove(d / "coordN90.xyz");
         fs::create_symlink("atp.dat", d / "coordN90.xyz");
       },
       plain, 0, "", Outputs::New, naphthalene},
      {"the report is a hard link to atp.dat: the name is replaced, the input keeps its contents",
       naphthalene,
       [](const fs::path& d) {
         fs::remove(d / "qtVORNEL.dat");
         fs::create_hard_link(d / "atp.dat", d / "qtVORNEL.dat");
       },
       plain, 0, "", Outputs::New, naphthalene},
      {"atp.dat is the one name of an output, through a symbolic link: refused", naphthalene,
       [](const fs::path& d) {
         fs::remove(d / "coordN00.xyz");
         fs::rename(d / "atp.dat", d / "coordN00.xyz");
         fs::create_symlink("coordN00.xyz", d / "atp.dat");
       },
       plain, 1,
       "packscan: atp.dat: is a link to coordN00.xyz, which the run replaces with its output; copy the "
       "input to atp.dat instead\n",
       Outputs::Earlier, nullptr},
      {"a read-only snapshot file, run as an ordinary user", naphthalene,
       [](const fs::path& d) {
         chown_all(d, "nobody");
         fs::permissions(d / "coordN120.xyz", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       nobody, 1, std::string("packscan: coordN120.xyz: cannot write the file: Permission denied") + kUnchanged,
       Outputs::Earlier, nullptr},
      {"a read-only folder, run as an ordinary user", naphthalene,
       [](const fs::path& d) {
         chown_all(d, "nobody");
         fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       nobody, 1,
       std::string("packscan: qtVORNEL.dat: cannot create a temporary file in the working folder: Permission denied") +
           kUnchanged,
       Outputs::Earlier, nullptr},
      {"an ordinary user in a folder of its own: the run goes through", naphthalene,
       [](const fs::path& d) { chown_all(d, "nobody"); }, nobody, 0, "", Outputs::New, naphthalene},
      {"the report is a link to /dev/full: the link is replaced", naphthalene,
       [](const fs::path& d) {
         fs::remove(d / "qtVORNEL.dat");
         fs::create_symlink("/dev/full", d / "qtVORNEL.dat");
       },
       plain, 0, "", Outputs::New, naphthalene},
      {"a file-size limit of 100000 bytes, below the report's size", naphthalene, nothing,
       Launch{Launch::FileSizeLimit, 0, 100000}, 128 + SIGXFSZ,
       std::string("packscan: stopped by SIGXFSZ while writing qtVORNEL.dat: File too large") + kUnchanged,
       Outputs::Earlier, nullptr},
      {"SIGKILL in the middle of a long run: at most temporary files are left", naphthalene_ion, nothing,
       mid_run(SIGKILL), 128 + SIGKILL, "", Outputs::Earlier, nullptr, true},
      {"temporary files that a killed run left do not disturb the next run", naphthalene,
       [](const fs::path& d) {
         write_file(d / ".qtVORNEL.dat.tmp.99999.abcdef", "left by a killed run\n");
         write_file(d / ".coordN00.xyz.tmp.99999.abcdef", "left by a killed run\n");
       },
       plain, 0, "", Outputs::New, naphthalene},
      {"atp.dat is a FIFO without a writer: refused at once", nullptr,
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "atp.dat").c_str(), 0644), 0); }, plain, 1,
       "packscan: atp.dat: is a named pipe (FIFO), not a regular file of records\n", Outputs::Earlier, nullptr},
      {"a comment record of 20 MB", long_comment, nothing, plain, 0, "", Outputs::New, naphthalene},
      {"line ends of CR alone: the file is one record; the records written before the end stay",
       cr_line_ends, nothing, plain, 1,
       "packscan: atp.dat: ends at record 2, where the atom record of atom 1 or the terminator record was "
       "expected (record 1 holds a carriage return that ends no line: packscan reads records ended by LF or "
       "CR LF, not by CR alone)\n",
       Outputs::New, cr_line_ends},
  };
  // A folder where the first or the last output should be: nothing is replaced.
  for (const char* name : {"qtVORNEL.dat", "coordN180.xyz"})
    v.push_back({std::string("a folder where ") + name + " should be", naphthalene,
                 [name](const fs::path& d) {
                   fs::remove(d / name);
                   fs::create_directory(d / name);
                 },
                 plain, 1, std::string("packscan: ") + name + ": cannot write the file: Is a directory" + kUnchanged,
                 Outputs::Earlier, nullptr});
  // The signals a terminal, a batch system or a closed session send: each ends the run with
  // its status and leaves the earlier outputs.
  const std::pair<int, const char*> stops[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [sig, name] : stops)
    v.push_back({std::string(name) + " in the middle of a long run", naphthalene_ion, nothing, mid_run(sig), 128 + sig,
                 std::string("packscan: stopped by ") + name + kUnchanged, Outputs::Earlier, nullptr});
  return v;
}

TEST(FileFaults, EveryOutputIsEarlierOrNewNeverAMixture) {
  const MemoryRun earlier = run_in_memory(read_file(fs::path(PACKSCAN_EXAMPLES_DIR) / "pentacene" / "atp.dat"));
  ASSERT_TRUE(earlier.failure.empty()) << earlier.failure;
  TempDir logs;
  for (const Situation& s : situations()) {
    SCOPED_TRACE(s.what);
    TempDir work;
    fs::permissions(work.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path d = work.path() / "run";
    fs::create_directory(d);
    if (s.input) write_file(d / "atp.dat", s.input());
    write_file(d / "qtVORNEL.dat", earlier.report);
    for (std::size_t i = 0; i < 5; ++i) write_file(d / kOutputFiles[i + 1], earlier.snapshots[i]);
    s.prepare(d);
    if (HasFatalFailure()) return;
    const NameState input_before = state_of(d / "atp.dat");
    const std::vector<NameState> before = outputs_in(d);
    std::vector<std::string> names_before;
    for (const auto& e : fs::directory_iterator(d)) names_before.push_back(e.path().filename().string());

    const Result r = launch(d, s.how, logs.path() / "stderr");

    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.message, s.message);
    EXPECT_TRUE(state_of(d / "atp.dat") == input_before) << "atp.dat was changed";
    const std::vector<NameState> after = outputs_in(d);
    if (s.outputs == Outputs::Earlier) {
      for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << kOutputFiles[i] << " differs from the earlier run's";
    } else {
      const std::vector<NameState> want = as_files(run_in_memory(s.reference()));
      for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == want[i]) << kOutputFiles[i] << " is not what a run without the fault writes: "
                                         << first_difference(want[i].contents, after[i].contents);
    }
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      const bool was_there = std::find(names_before.begin(), names_before.end(), name) != names_before.end();
      if (is_temporary(name) && !was_there) {
        EXPECT_TRUE(s.temporaries_may_remain) << "temporary file left behind: " << name;
        EXPECT_FALSE(name.ends_with(".dat") || name.ends_with(".xyz")) << name << " looks like an output";
      }
      // A temporary that was there before the run is left as it was.
      if (is_temporary(name) && was_there) {
        EXPECT_EQ(read_file(e.path()), "left by a killed run\n");
      }
    }
  }
}

}  // namespace
