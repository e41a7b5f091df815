/*
 * Turns the packscan-screen command line into Options and hands them to run_screen. Arguments are
 * read left to right. --help and --version print and return at once, and a bad or missing value
 * returns kUsage with a one-line reason and the short usage text on err. Any other argument is an
 * input. After the loop the combination of options is checked, the two helper programs are
 * located, and the paths are made absolute before the screen starts.
 */
#include "screen/cli.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <thread>

#include <fmt/core.h>

#include "screen/screen.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan::screen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsageText =
    "usage: packscan-screen [options] INPUT... -o OUTDIR\n"
    "       packscan-screen --merge -o OUTDIR\n";

constexpr const char* kHelp =
    "packscan-screen: packscan over a library of molecules\n"
    "\n"
    "usage: packscan-screen [options] INPUT... -o OUTDIR\n"
    "       packscan-screen --merge -o OUTDIR\n"
    "\n"
    "INPUT is a molecule file (SDF/MOL, MOL2, PDB, XYZ), a crystal structure (.cif), a folder\n"
    "of them, or a library (.smi: one molecule per line, SMILES, blank, name).  Each molecule\n"
    "gets a folder OUTDIR/NAME holding atp.dat (from packscan-prepare), packscan's outputs,\n"
    "messages.txt and, written last, summary.json.  OUTDIR/summary.csv has one row per\n"
    "molecule, sorted by name.  Running the same command again skips the finished molecules\n"
    "and redoes the ones that were interrupted.\n"
    "\n"
    "  -o, --output OUTDIR   the output folder (required)\n"
    "  -j, --jobs N          molecules at a time (default: the processors this process may use)\n"
    "  --chunk K/N           only the K-th of N slices of the molecules (every N-th from the\n"
    "                        K-th on); no summary.csv, see --merge\n"
    "  --merge               rebuild OUTDIR/summary.csv from the molecule folders\n"
    "  --within E            near_best_angles: angles within E kJ/mol of the best (default 1)\n"
    "  --prepare-option OPT  pass OPT on to packscan-prepare (repeat for several)\n"
    "  --prepare PROGRAM     the packscan-prepare to run (default: beside packscan-screen)\n"
    "  --packscan PROGRAM    the packscan to run (default: beside packscan-screen)\n"
    "  --progress-seconds S  without a terminal, a progress line every S seconds (default 10)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when every molecule succeeded; 1 when at least one failed (its row in\n"
    "summary.csv says why; with --merge also when one is unfinished); 2 for a usage error or\n"
    "when the screen cannot start (missing input, program or output folder); 130 when\n"
    "interrupted (Ctrl-C, SIGTERM, SIGHUP): the children are ended, unfinished molecules are\n"
    "left unfinished and no summary.csv is written.\n"
    "See packscan-screen(1) and docs/screening.md.\n";

// Prefers an executable beside packscan-screen, then the first executable on PATH, where an empty
// PATH entry means the current folder; when neither is found it still returns the path beside. A
// PATH hit is made absolute because each child is started in a folder of its own, where a relative
// entry such as "." would point elsewhere.
fs::path find_program(const std::string& name, const fs::path& self_dir) {
  const fs::path beside = self_dir / name;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');) {
      const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
      if (access(p.c_str(), X_OK) == 0) return fs::absolute(p);
    }
  }
  return beside;
}

// Counts the CPUs in this process's affinity mask, so a process confined to a few CPUs runs that
// many jobs by default. If the mask cannot be read it falls back to hardware_concurrency; both
// paths give at least 1, even when hardware_concurrency reports 0.
int usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int screen_tool(const std::vector<std::string>& args, const fs::path& self_dir, bool terminal,
                const std::atomic<bool>& stop, std::ostream& out, std::ostream& err) {
  Options opt;
  opt.terminal = terminal;
  opt.jobs = usable_processors();
  std::string prepare, packscan;
  bool have_outdir = false;
  auto usage = [&](const std::string& why) {
    err << "packscan-screen: " << why << "\n" << kUsageText;
    return kUsage;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the following argument as the option's value and moves i past it, so the loop does not
    // read it again; it returns false when the option is the last argument, and each caller turns
    // that into a usage error.
    auto value = [&](std::string& v) {
      if (i + 1 == args.size()) return false;
      v = args[++i];
      return true;
    };
    // Accepts only text that strtod consumes entirely and that gives a finite value: "", "3x",
    // "inf" and "nan" are refused, while "1e1" gives 10.
    auto number = [&](const std::string& text, double& v) {
      char* end = nullptr;
      v = std::strtod(text.c_str(), &end);
      return !text.empty() && *end == '\0' && std::isfinite(v);
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return kAllOk;
    } else if (a == "--version") {
      out << "packscan-screen " << PACKSCAN_VERSION << "\n";
      return kAllOk;
    } else if (a == "-o" || a == "--output") {
      if (!value(v)) return usage(a + " needs a folder");
      opt.outdir = v;
      have_outdir = true;
    } else if (a == "-j" || a == "--jobs" || (a.starts_with("-j") && a.size() > 2)) {
      // For "-j8", a[1] is 'j' and v becomes "8"; for "--jobs", a[1] is '-', so the value comes
      // from the next argument.
      if (a.size() > 2 && a[1] == 'j') v = a.substr(2);
      else if (!value(v)) return usage(a + " needs a number");
      double n = 0;
      // The count is parsed as a double, so "4.0" passes as 4 while "2.5", "0" and "5000" are
      // refused; the cap of 4096 also keeps the cast to int in range.
      if (!number(v, n) || n < 1 || n != std::floor(n) || n > 4096)
        return usage(fmt::format("{} needs a whole number of at least 1, not \"{}\"", a, v));
      opt.jobs = static_cast<int>(n);
    } else if (a == "--chunk") {
      if (!value(v)) return usage("--chunk needs K/N");
      try {
        opt.chunk = parse_chunk(v);
      } catch (const InputError& e) {
        return usage(e.what());
      }
    } else if (a == "--merge") {
      opt.merge = true;
    } else if (a == "--within") {
      double w = 0;
      if (!value(v) || !number(v, w) || w < 0) return usage("--within needs a number of kJ/mol, 0 or more");
      opt.within = static_cast<float>(w);
    } else if (a == "--prepare-option") {
      if (!value(v)) return usage("--prepare-option needs an option for packscan-prepare");
      opt.prepare_options.push_back(v);
    } else if (a == "--prepare") {
      if (!value(prepare)) return usage("--prepare needs a program");
    } else if (a == "--packscan") {
      if (!value(packscan)) return usage("--packscan needs a program");
    } else if (a == "--progress-seconds") {
      double s = 0;
      if (!value(v) || !number(v, s) || s <= 0) return usage("--progress-seconds needs a number above 0");
      opt.line_seconds = s;
    } else if (a.starts_with("-") && a != "-") {
      return usage("unknown option " + a);
    } else {
      opt.inputs.push_back(a);
    }
  }
  // These checks run only after every argument has been read, so the order of the options does not
  // matter.
  if (!have_outdir) return usage("the output folder is missing (-o OUTDIR)");
  // --merge rebuilds summary.csv from OUTDIR alone, so inputs or a --chunk alongside it are a
  // usage error.
  if (opt.merge && (!opt.inputs.empty() || opt.chunk))
    return usage("--merge takes only -o OUTDIR: it reads the molecule folders there");
  if (!opt.merge && opt.inputs.empty()) return usage("no input: give molecule files, folders or a .smi library");
  // A program named on the command line is made absolute against the current folder now, because
  // the children later start in other folders; only an unnamed one is searched for.
  opt.prepare = prepare.empty() ? find_program("packscan-prepare", self_dir) : fs::absolute(prepare);
  opt.packscan = packscan.empty() ? find_program("packscan", self_dir) : fs::absolute(packscan);
  opt.outdir = fs::absolute(opt.outdir);
  return run_screen(opt, stop, err);
}

}  // namespace packscan::screen
