/*
 * Parses the summary tool's arguments, reads one report and prints its summary as a JSON object,
 * as a CSV row, or the final table as CSV. Arguments are taken in order: --help and --version
 * print and return at once, so arguments after them are not checked, and the mode options
 * overwrite each other, so the last of --csv and --table wins. The report is read only after every
 * argument has passed. The exit status tells a usage error (2) from an incomplete or unreadable
 * report (1) and success (0).
 */
#include "summary/cli.hpp"

#include <cmath>
#include <cstdlib>
#include <ostream>

#include <fmt/core.h>

#include "run/failure.hpp"
#include "summary/report_reader.hpp"
#include "summary/summary.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan::summary {

namespace {

constexpr const char* kUsage =
    "usage: packscan-summary [--csv [--header] | --table] [--within E] [REPORT]\n";

constexpr const char* kHelp =
    "packscan-summary: the result of a packscan run, read from its report\n"
    "\n"
    "usage: packscan-summary [--csv [--header] | --table] [--within E] [REPORT]\n"
    "\n"
    "REPORT is the report of a run (default: qtVORNEL.dat in the current folder).\n"
    "Without options it prints one JSON object: the best angle and energy (the report's last\n"
    "best-angle record), the energy per counted atom, the angles within E kJ/mol of the best\n"
    "(near_best_angles), the packing and the energy parts of the final table's row at the best\n"
    "angle, the contact counts there, the slide scan's best slide, NATM3, and the version.\n"
    "\n"
    "  --csv        the same as one CSV row (with --header, the column names first)\n"
    "  --table      the final table of 45 rows as CSV with named columns\n"
    "  --within E   the margin for near_best_angles in kJ/mol (default 1)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 when the report is complete; 1 when it ends early (the run failed or has\n"
    "not finished) or cannot be read, with one line on standard error; 2 for a usage error.\n"
    "See packscan-summary(1) and docs/report.md.\n";

}  // namespace

int summary_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  enum class Mode { Json, Csv, Table } mode = Mode::Json;
  bool header = false;
  float within = kDefaultWithin;
  std::string report = "qtVORNEL.dat";
  bool have_report = false;
  // Every usage error goes through here: the reason, then the short usage line, both on err, with
  // status 2.
  auto usage = [&](const std::string& why) {
    err << "packscan-summary: " << why << "\n" << kUsage;
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kHelp;
      return 0;
    } else if (a == "--version") {
      out << "packscan-summary " << PACKSCAN_VERSION << "\n";
      return 0;
    } else if (a == "--csv") {
      mode = Mode::Csv;
    } else if (a == "--table") {
      mode = Mode::Table;
    } else if (a == "--header") {
      header = true;
    } else if (a == "--within" || a.starts_with("--within=")) {
      std::string v;
      if (a == "--within") {
        if (i + 1 == args.size()) return usage("--within needs a value in kJ/mol");
        v = args[++i];
      } else {
        v = a.substr(9);
      }
      char* end = nullptr;
      const double w = std::strtod(v.c_str(), &end);
      // Rejects an empty value, trailing text such as "1x", negatives, NaN (which fails w >= 0)
      // and infinity; "0" and "1e-3" pass.
      if (v.empty() || *end != '\0' || !(w >= 0.0) || !std::isfinite(w))
        return usage(fmt::format("--within needs a number of kJ/mol, 0 or more, not \"{}\"", v));
      within = static_cast<float>(w);
    } else if (a.starts_with("-") && a != "-") {
      return usage("unknown option " + a);
    } else if (have_report) {
      return usage("one report at a time");
    } else {
      report = a;
      have_report = true;
    }
  }
  // Checked after the loop, so --header may come before --csv.
  if (header && mode != Mode::Csv) return usage("--header goes with --csv");
  try {
    const Report rep = read_report_file(report);
    switch (mode) {
      case Mode::Json: {
        auto j = nlohmann::ordered_json::object();
        j["report"] = report;
        // "report" is set first, so it leads the ordered object, and the summary's keys follow in
        // their own order.
        j.update(to_json(summarize(rep, within)));
        out << j.dump(2) << "\n";
        break;
      }
      case Mode::Csv:
        if (header) out << csv_header();
        out << csv_row(summarize(rep, within));
        break;
      case Mode::Table:
        out << table_csv(rep);
        break;
    }
    return 0;
  } catch (const IncompleteReport& e) {
    if (mode == Mode::Json) {
      nlohmann::ordered_json j;
      j["report"] = report;
      j["complete"] = false;
      j["message"] = e.what();
      j["version"] = PACKSCAN_VERSION;
      out << j.dump(2) << "\n";
    }
    err << "packscan-summary: " << e.what() << "\n";
    return 1;
  } catch (const Failure& e) {
    err << "packscan-summary: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace packscan::summary
