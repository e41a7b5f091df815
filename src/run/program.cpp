/*
 * Implements the packscan command: packscan_main checks the arguments for --help or --version and
 * otherwise hands over to run_in_working_folder. The run works in a fixed order. It reads the
 * kernel choice, opens atp.dat under a SignalWatch and checks it against the six output names.
 * Only then does it open the outputs and pass the report stream and five snapshot streams to
 * run(). A Failure from the input keeps the records already written and still reaches commit(). A
 * signal, an IoFailure or any other exception skips commit() and sets the exit status.
 */
#include "run/program.hpp"

#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

#include <fmt/core.h>

#include "model/pair_kernel.hpp"
#include "run/disk_files.hpp"
#include "run/failure.hpp"
#include "run/files.hpp"
#include "run/fp_note.hpp"
#include "run/run.hpp"
#include "run/signals.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan {

namespace {

// Index 0 is the report and 1 to 5 are the snapshots; the stream indices used further down depend
// on this order.
constexpr std::array<const char*, 6> kOutputNames{kReportName,       kSnapshotNames[0], kSnapshotNames[1],
                                                  kSnapshotNames[2], kSnapshotNames[3], kSnapshotNames[4]};

}  // namespace

std::string version_text() { return fmt::format("packscan {}", PACKSCAN_VERSION); }

std::string help_text() {
  return "usage: packscan [--help | --version]\n"
         "\n"
         "Reads the molecule and its reference neighbour from atp.dat in the working folder,\n"
         "scans the angle between neighbouring molecules and writes, beside atp.dat:\n"
         "  qtVORNEL.dat   the report: the molecule as read, every search, the best angle\n"
         "  coordN00.xyz, coordN60.xyz, coordN90.xyz, coordN120.xyz, coordN180.xyz\n"
         "                 the cluster at 0, 60, 90, 120 and 180 degrees in xyz layout\n"
         "The outputs are written to hidden temporary files and put in place when the run ends.\n"
         "A run that stops at a record it cannot use keeps the records written before it; a run\n"
         "stopped by a signal or a file that cannot be written changes no output file.\n"
         "\n"
         "Options:\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "Other arguments are ignored.\n"
         "\n"
         "Exit status: 0 after a complete run, 1 after a failure, 128+n after signal n.\n"
         "Documentation: the manual page packscan(1), and input.md, report.md and snapshots.md\n"
         "in docs/ of the sources (installed in share/doc/packscan).\n";
}

int packscan_main(std::span<const char* const> args, std::ostream& out, std::ostream& err) {
  for (const char* a : args) {
    const std::string_view arg = a;
    if (arg == "--help" || arg == "--version") {
      // Only --version needs a newline added, since the help text ends in one; the flush makes a
      // write failure show in the stream state now.
      out << (arg == "--help" ? help_text() : version_text() + "\n") << std::flush;
      // `packscan --help > /dev/full` must not look like success.
      if (!out) {
        err << "packscan: cannot write to the standard output\n";
        return 1;
      }
      return 0;
    }
  }
  // No option was found, so any other arguments are ignored and the run starts.
  return run_in_working_folder(err);
}

int run_in_working_folder(std::ostream& err) {
  SignalWatch watch;
  std::optional<Failure> input_failure;
  FpFlags flags;
  // Stays empty until the input checks pass, so early failures do not claim anything about the
  // outputs.
  const char* unchanged = "";  // said once the outputs are at stake
  try {
    // The kernel choice and the input are checked first: when either is wrong, no output is
    // touched.
    const Kernel kernel = kernel_from_environment(std::getenv(kKernelVariable));
    const auto input_buf = open_input(kInputName, &watch);
    check_input_outlives_outputs(kInputName, input_buf->fd(), kOutputNames);
    // From here on every error message carries the note, because the outputs are now at stake.
    unchanged = " (no output file was changed)";
    OutputFiles outputs(kOutputNames, &watch);
    std::istream input(input_buf.get());
    // A read error on the input then throws instead of looking like an end of records.
    input.exceptions(std::ios::badbit);
    const std::array<std::ostream*, 5> snapshots{&outputs.stream(1), &outputs.stream(2), &outputs.stream(3),
                                                 &outputs.stream(4), &outputs.stream(5)};
    clear_fp_flags();
    try {
      run(input, outputs.stream(0), snapshots, kernel);
    } catch (const IoFailure&) {
      throw;
    } catch (const Failure& f) {
      // The input stopped the run: the records written before it are the run's result.
      input_failure = f;
    }
    flags = raised_fp_flags();
    outputs.commit();
  } catch (const Interrupted& s) {
    err << "packscan: " << s.what() << unchanged << '\n';
    // The exit status follows the shell's convention, so signal 2 gives 130.
    return 128 + s.signal();
  } catch (const std::exception& e) {
    err << "packscan: " << e.what() << unchanged << '\n';
    return 1;
  }
  // The input failure is reported only after commit(), so the records written before it stay and
  // the status is still 1.
  if (input_failure) {
    err << "packscan: " << input_failure->what() << '\n';
    return 1;
  }
  const std::string note = fp_note(flags);
  if (!note.empty()) err << "packscan: " << note << '\n';
  return 0;
}

}  // namespace packscan
