/*
 * Runs a screen. run_screen collects and slices the molecules and checks that both programs can be
 * executed. Up to opt.jobs worker threads then pull molecule indices from a shared counter, while
 * the calling thread reports progress and passes a stop request on to the children. Each molecule
 * goes through run_molecule, which either reuses a matching summary.json or runs packscan-prepare
 * and then packscan in OUTDIR/<name>, summarises qtVORNEL.dat and writes summary.json last. The
 * outcomes become summary.csv through table_text; a chunked run leaves the table to merge, which
 * rebuilds it from every molecule folder's summary.json.
 */
#include "screen/screen.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include <fmt/core.h>

#include "run/disk_files.hpp"
#include "run/failure.hpp"
#include "screen/child.hpp"
#include "summary/summary.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan::screen {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Returns what was appended after `offset`, which is where a failing program's own message is
// looked for. An unreadable file gives "", which the caller turns into a generic message.
std::string read_from(const fs::path& p, std::uintmax_t offset) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return {};
  f.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A missing file counts as 0, so reading later starts from the beginning.
std::uintmax_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// Gives the last line with any non-blank character, with a trailing '\r' dropped; text of only
// blank lines gives "".
std::string last_line(const std::string& text) {
  std::string last;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.find_first_not_of(" \t") != std::string::npos) last = l;
  }
  return last;
}

// Kept as a JSON array so finished_result can compare it whole with the summary's copy; the same
// options in another order count as different.
json prepare_options_json(const Options& opt) {
  json a = json::array();
  for (const auto& o : opt.prepare_options) a.push_back(o);
  return a;
}

// This spelling is stored under "kind" in summary.json and compared by finished_result, so
// changing it would make every earlier result look unfinished.
const char* kind_name(Molecule::Kind k) { return k == Molecule::Kind::Smiles ? "smiles" : "file"; }

}  // namespace

// A result counts only if summary.json parses and its input, kind and prepare options equal this
// run's. A failed molecule's summary also counts, so it is not retried. A corrupt or unreadable
// file yields nullopt, and the molecule is run again.
std::optional<json> finished_result(const fs::path& folder, const Molecule& m, const Options& opt) {
  std::ifstream f(folder / kSummaryJson, std::ios::binary);
  if (!f) return std::nullopt;
  try {
    json j = json::parse(f);
    if (j.value("input", "") == m.source && j.value("kind", "") == kind_name(m.kind) &&
        j.value("prepare_options", json::array()) == prepare_options_json(opt))
      return j;
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

Outcome run_molecule(const Molecule& m, const Options& opt, Children& children) {
  Outcome o;
  o.name = m.name;
  const fs::path folder = opt.outdir / m.name;
  if (auto done = finished_result(folder, m, opt)) {
    o.skipped = true;
    o.json = *done;
    // Another --within changes only the summary: it is drawn again from the finished report.
    if (o.json.value("status", "") == "ok" &&
        o.json.value("near_best_within", json(nullptr)) != summary::json_real(opt.within)) {
      // Only the summary fields are replaced; status, timings and inputs stay as the earlier run
      // wrote them. An exception here reaches the worker, which reports the molecule as failed
      // while summary.json keeps its earlier contents.
      std::ifstream rep(folder / "qtVORNEL.dat", std::ios::binary);
      const auto s = summary::summarize(summary::read_report(rep, m.name + "/qtVORNEL.dat"), opt.within);
      const json fields = summary::to_json(s);
      for (const auto& [k, v] : fields.items()) o.json[k] = v;
      write_file_atomically((folder / kSummaryJson).string(), o.json.dump(2) + "\n");
    }
    return o;
  }
  // Whatever an interrupted run left here is redone from the start.
  fs::remove_all(folder);
  // messages.txt is created empty before any program runs; merge takes a folder that holds it but
  // no summary.json as a started, unfinished molecule.
  fs::create_directories(folder);
  const fs::path messages = folder / kMessages;
  write_file_atomically(messages.string(), "");

  json j;
  j["name"] = m.name;
  j["status"] = "ok";
  j["message"] = "";
  j["input"] = m.source;
  j["kind"] = kind_name(m.kind);
  j["origin"] = m.origin;
  j["prepare_options"] = prepare_options_json(opt);

  // At most one failure is recorded: step returns false on the first, and the summary stage runs
  // only after both programs succeeded.
  auto fail = [&](const std::string& stage, const std::string& message) {
    j["status"] = "failed";
    j["stage"] = stage;
    j["message"] = message;
  };
  // Runs one program; returns false when the molecule cannot go on (failed or interrupted).
  auto step = [&](const std::string& stage, const std::vector<std::string>& argv, const char* key) {
    // The size before the run marks where this program's messages start, so a packscan failure is
    // not explained by a line packscan-prepare wrote earlier.
    const auto offset = size_of(messages);
    const ChildResult r = children.run(argv, folder, messages);
    // The JSON holds seconds rounded to milliseconds, while program_seconds sums the unrounded
    // values.
    j[key] = std::round(r.seconds * 1000.0) / 1000.0;
    o.program_seconds += r.seconds;
    // A program that could not start, or a stop request, leaves the molecule interrupted. No
    // summary.json is then written, so a later run does it again.
    if (!r.started || children.stopped()) {
      o.interrupted = true;
      return false;
    }
    if (r.status == 0) return true;
    // Example: prepare killed by signal 9 after writing "reading mol.sdf" gives "packscan-prepare
    // was ended by signal 9 after: reading mol.sdf". Exit status 3 with nothing written gives
    // "packscan-prepare ended with status 3 and no message". Any other nonzero status uses the
    // last message line as it is.
    std::string why = last_line(read_from(messages, offset));
    const std::string prog = stage == "prepare" ? "packscan-prepare" : "packscan";
    if (r.signal != 0)
      why = why.empty() ? fmt::format("{} was ended by signal {}", prog, r.signal)
                        : fmt::format("{} was ended by signal {} after: {}", prog, r.signal, why);
    else if (why.empty())
      why = fmt::format("{} ended with status {} and no message", prog, r.status);
    fail(stage, why);
    return false;
  };

  // packscan-prepare gets "--smiles" only for library molecules, then the SMILES or file path,
  // then "-o atp.dat", then the extra options; packscan gets no arguments.
  std::vector<std::string> prep{opt.prepare.string()};
  if (m.kind == Molecule::Kind::Smiles) prep.push_back("--smiles");
  prep.push_back(m.source);
  prep.insert(prep.end(), {"-o", "atp.dat"});
  prep.insert(prep.end(), opt.prepare_options.begin(), opt.prepare_options.end());

  // The && keeps packscan from running after a failed prepare. The report is summarised only when
  // both succeed, and an exception while reading it fails the molecule at stage "summary".
  if (step("prepare", prep, "prepare_seconds") && step("packscan", {opt.packscan.string()}, "packscan_seconds")) {
    try {
      std::ifstream rep(folder / "qtVORNEL.dat", std::ios::binary);
      const auto s = summary::summarize(summary::read_report(rep, m.name + "/qtVORNEL.dat"), opt.within);
      const json fields = summary::to_json(s);
      for (const auto& [k, v] : fields.items()) j[k] = v;
    } catch (const std::exception& e) {
      fail("summary", e.what());
    }
  }
  // A stop that arrives after the last program finished still leaves summary.json unwritten, so
  // the molecule is redone next time.
  if (o.interrupted || children.stopped()) {
    o.interrupted = true;
    return o;
  }
  // Written last and atomically: its presence is what marks the molecule finished.
  write_file_atomically((folder / kSummaryJson).string(), j.dump(2) + "\n");
  o.json = j;
  return o;
}

// Rows are sorted by name, so the table depends neither on the order the workers finished nor on
// the directory listing. A key a row lacks, as with every summary key of a failed molecule, is
// passed to csv_value as null.
std::string table_text(std::vector<json> results) {
  static const std::vector<std::string> keys{
      "best_angle", "best_energy", "best_energy_per_atom", "near_best_angles", "natm3", "a", "b",
      "x_offset", "first_neighbour_energy", "second_neighbour_energy", "slide_best",
      "slide_best_energy"};
  std::sort(results.begin(), results.end(), [](const json& x, const json& y) {
    return x.value("name", "") < y.value("name", "");
  });
  std::string out = "name,status";
  for (const auto& k : keys) out += "," + k;
  out += ",message\n";
  for (const json& j : results) {
    out += summary::csv_field(j.value("name", "")) + "," + summary::csv_field(j.value("status", ""));
    for (const auto& k : keys) out += "," + summary::csv_value(j.contains(k) ? j.at(k) : json(nullptr));
    out += "," + summary::csv_field(j.value("message", "")) + "\n";
  }
  return out;
}

namespace {

// Example: 3725.4 s rounds to 3725 and prints "1:02:05", 95 s prints "1:35", and negative values
// print "0:00".
std::string clock_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// Rebuilds summary.csv from each subfolder of OUTDIR, so chunks run separately can be joined. A
// folder whose summary.json parses becomes a row as it stands. One without it but with
// messages.txt becomes an unfinished row, and any other folder is ignored.
int merge(const Options& opt, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(opt.outdir, ec)) {
    err << "packscan-screen: " << opt.outdir.string() << ": no such folder to merge\n";
    return kUsage;
  }
  std::vector<json> rows;
  int failed = 0, unfinished = 0;
  for (const auto& d : fs::directory_iterator(opt.outdir)) {
    if (!d.is_directory()) continue;
    const fs::path f = d.path() / kSummaryJson;
    json j;
    bool ok = false;
    if (std::ifstream in(f, std::ios::binary); in) {
      try {
        j = json::parse(in);
        ok = true;
      } catch (const json::exception&) {
      }
    }
    if (!ok) {
      // A folder the screen never started a molecule in is none of its business.
      if (!fs::exists(d.path() / kMessages)) continue;
      j = json::object();
      j["name"] = d.path().filename().string();
      j["status"] = "unfinished";
      j["message"] = "not finished: no summary.json (run its chunk again)";
      ++unfinished;
    } else if (j.value("status", "") != "ok") {
      ++failed;
    }
    rows.push_back(j);
  }
  // Unlike a plain run, merge rewrites the table even when it is unchanged, and returns
  // kSomeFailed if anything failed or is unfinished.
  write_file_atomically((opt.outdir / kTable).string(), table_text(rows));
  err << "packscan-screen: merged " << rows.size() << " molecules into "
      << (opt.outdir / kTable).string() << ": " << rows.size() - static_cast<std::size_t>(failed + unfinished)
      << " ok, " << failed << " failed, " << unfinished << " unfinished\n";
  return failed + unfinished > 0 ? kSomeFailed : kAllOk;
}

}  // namespace

// Input errors, an unrunnable program and an output folder that cannot be made all return kUsage
// before any molecule starts.
int run_screen(const Options& opt, const std::atomic<bool>& stop, std::ostream& err) {
  if (opt.merge) return merge(opt, err);
  std::vector<Molecule> all;
  try {
    all = collect_molecules(opt.inputs);
    if (opt.chunk) all = select_chunk(all, *opt.chunk);
  } catch (const InputError& e) {
    err << "packscan-screen: " << e.what() << "\n";
    return kUsage;
  }
  for (const fs::path& p : {opt.prepare, opt.packscan}) {
    if (access(p.c_str(), X_OK) != 0) {
      err << "packscan-screen: " << p.string() << ": cannot run this program (missing or not executable)\n";
      return kUsage;
    }
  }
  std::error_code ec;
  fs::create_directories(opt.outdir, ec);
  if (ec || !fs::is_directory(opt.outdir)) {
    err << "packscan-screen: " << opt.outdir.string() << ": cannot create the output folder"
        << (ec ? ": " + ec.message() : std::string()) << "\n";
    return kUsage;
  }

  // outcomes is sized up front and next++ hands each index to exactly one worker, so workers write
  // distinct elements without a lock.
  const std::size_t total = all.size();
  std::vector<Outcome> outcomes(total);
  std::atomic<std::size_t> next{0}, done{0}, skipped{0}, failed{0};
  Children children;
  std::atomic<int> workers_left{0};
  auto worker = [&] {
    for (;;) {
      const std::size_t i = next++;
      // After a stop, no worker takes a new molecule; workers_left tells the main loop when all of
      // them have left.
      if (i >= total || children.stopped()) {
        --workers_left;
        return;
      }
      Outcome& o = outcomes[i];
      try {
        o = run_molecule(all[i], opt, children);
      } catch (const std::exception& e) {
        // A molecule the screen itself could not handle (a full disk, a program that cannot
        // start) is reported like any failure; nothing marks it finished.
        o.name = all[i].name;
        o.json = json::object({{"name", all[i].name}, {"status", "failed"}, {"message", e.what()}});
        o.interrupted = children.stopped();
      }
      // Skipped molecules count as done, and also as failed when their earlier status was not ok;
      // interrupted ones count as neither.
      if (o.skipped) ++skipped;
      if (!o.interrupted && o.json.value("status", "") != "ok") ++failed;
      if (!o.interrupted) ++done;
    }
  };

  const auto t0 = std::chrono::steady_clock::now();
  // Example: jobs 8 with 3 molecules starts 3 threads; with 0 molecules it still starts 1, which
  // exits at once.
  const int jobs = std::max(1, std::min<int>(opt.jobs, static_cast<int>(std::max<std::size_t>(total, 1))));
  std::vector<std::thread> threads;
  workers_left = jobs;
  for (int k = 0; k < jobs; ++k) threads.emplace_back(worker);

  // The rate counts only molecules run now. Example: 30 done, 10 of them skipped, after 40 s gives
  // 0.50/s; with 100 in total, 70 / 0.5 = 140 s is shown as "2:20".
  auto progress = [&](bool final_line) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t d = done, s = skipped, f = failed;
    const double rate = t > 0.0 ? static_cast<double>(d - s) / t : 0.0;
    const double left = rate > 0.0 ? static_cast<double>(total - d) / rate : 0.0;
    // Molecules taken from an earlier run say nothing about the rate.
    std::string tail = d > s ? fmt::format("{:.2f}/s", rate) : std::string("-/s");
    if (d < total && rate > 0.0) tail += fmt::format(", about {} left", clock_text(left));
    if (f > 0) tail += fmt::format(", {} failed", f);
    if (s > 0) tail += fmt::format(", {} already finished", s);
    if (opt.terminal) {
      constexpr int width = 30;
      // "\r\033[K" redraws the line in place. The bar has 30 cells, so 12 of 40 done fills 9, and
      // an empty screen shows it full.
      const int filled = total ? static_cast<int>(width * d / total) : width;
      err << "\r\033[K[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(width - filled), '.') << "] " << d << "/" << total
          << "  " << tail << (final_line ? "\n" : "") << std::flush;
    } else {
      err << "packscan-screen: " << d << " of " << total << " molecules done, " << tail << "\n" << std::flush;
    }
  };

  // Polls every 50 ms. The first time stop is seen, the children get SIGTERM; from three seconds
  // later SIGKILL is sent on each poll until all workers have left. No progress is printed once
  // stopping.
  bool stopping = false;
  auto kill_at = std::chrono::steady_clock::time_point::max();
  auto last_report = t0;
  while (workers_left > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now = std::chrono::steady_clock::now();
    if (stop && !stopping) {
      stopping = true;
      children.stop(SIGTERM);
      kill_at = now + std::chrono::seconds(3);
    }
    // A program that ignores the request to end is ended anyway.
    if (stopping && now >= kill_at) children.signal_all(SIGKILL);
    const double since = std::chrono::duration<double>(now - last_report).count();
    if (!stopping && (opt.terminal ? since >= 0.25 : since >= opt.line_seconds)) {
      progress(false);
      last_report = now;
    }
  }
  for (auto& th : threads) th.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // An interrupted screen writes no table and returns kInterrupted; done counts molecules finished
  // now or taken from earlier runs.
  if (stopping) {
    if (opt.terminal) err << "\n";
    err << "packscan-screen: interrupted: " << done << " of " << total
        << " molecules finished; the same command goes on from there\n";
    return kInterrupted;
  }
  progress(true);
  double program_seconds = 0.0;
  std::vector<json> rows;
  // Outcomes are in list order here, and table_text sorts them by name.
  for (const Outcome& o : outcomes) {
    program_seconds += o.program_seconds;
    rows.push_back(o.json);
  }
  char timing[160];
  std::snprintf(timing, sizeof timing, "in %.1f s (packscan-prepare and packscan ran for %.1f s in all)",
                wall, program_seconds);
  const std::size_t f = failed;
  // A chunk writes no table, since the rows of other chunks would be missing from it; merge builds
  // the table once all chunks are done.
  if (opt.chunk) {
    err << "packscan-screen: chunk " << opt.chunk->k << "/" << opt.chunk->n << ": " << total << " molecules, "
        << f << " failed, " << timing << "; when every chunk is done: packscan-screen --merge -o "
        << opt.outdir.string() << "\n";
  } else {
    try {
      // An unchanged table is left as it is: a rerun of a finished screen changes nothing.
      const std::string table = table_text(rows);
      // When there is no table yet, old_table is in a failed state, which forces the write.
      std::ifstream old_table(opt.outdir / kTable, std::ios::binary);
      std::ostringstream old_text;
      old_text << old_table.rdbuf();
      if (!old_table || old_text.str() != table) write_file_atomically((opt.outdir / kTable).string(), table);
    } catch (const Failure& e) {
      err << "packscan-screen: " << e.what() << "\n";
      return kUsage;
    }
    err << "packscan-screen: " << total << " molecules, " << total - f << " ok, " << f << " failed, "
        << timing << "; table in " << (opt.outdir / kTable).string() << "\n";
  }
  // kSomeFailed also results when the only failures were taken from an earlier run.
  return f > 0 ? kSomeFailed : kAllOk;
}

}  // namespace packscan::screen
