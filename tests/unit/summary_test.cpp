// packscan-summary: reading reports back, the summary drawn from them, and the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/failure.hpp"
#include "run/record_stream.hpp"
#include "search/report_layouts.hpp"
#include "summary/cli.hpp"
#include "summary/summary.hpp"
#include "support/golden.hpp"
#include "support/report.hpp"
#include "support/run.hpp"

namespace fs = std::filesystem;
using namespace packscan;
using namespace packscan::summary;

namespace {

using testsupport::Record;

fs::path golden_report(const std::string& c) { return testsupport::golden(c).expected("qtVORNEL.dat"); }

std::vector<std::string> report_lines(const fs::path& p) { return testsupport::lines_of(testsupport::read_file(p)); }

// Parses in-memory text as a report named qtVORNEL.dat, so every message from the reader starts
// with "qtVORNEL.dat: ", as the expectations below spell out.
Report read_text(const std::string& text) {
  std::istringstream s(text);
  return read_report(s, "qtVORNEL.dat");
}

// Takes the first n records, each ended with a line feed; n must not exceed the report's record
// count, and n = 0 gives an empty text, the case "before its first record".
std::string first_records(const fs::path& p, int n) {
  std::string out;
  const auto lines = report_lines(p);
  for (int k = 0; k < n; ++k) out += lines[static_cast<std::size_t>(k)] + "\n";
  return out;
}

// Writes a read-back row again through the run's own kRow layout, so it must match the report's
// record character for character; VDWT and COULT come from the TableRow, the rest from its
// ScanRecord.
std::string row_text(const TableRow& t) {
  std::ostringstream os;
  RecordOutput out(os, "x");
  const ScanRecord& r = t.r;
  write_record(out, report_layout::kRow, r.RTH, r.RA, r.RB, r.RXO, r.RRY, r.RRZ, r.RE1V, r.RE1C,
               r.RE1, r.RN12, r.RFX, r.RFY, r.RFZ, r.RE2V, r.RE2C, r.RE2, r.RN3, t.VDWT, t.COULT,
               r.RETOT);
  // The writer ends the record with a line feed; dropping that last character makes it comparable
  // with a record from lines_of.
  std::string s = os.str();
  s.pop_back();
  return s;
}

// Runs the tool on captured streams and returns its exit status, with standard output and standard
// error left in out and err.
int run_tool(const std::vector<std::string>& args, std::string& out, std::string& err) {
  std::ostringstream o, e;
  const int rc = summary_tool(args, o, e);
  out = o.str();
  err = e.str();
  return rc;
}

}  // namespace

// Every golden run that ended normally gives a complete report whose table and best angle read
// back to the very records written; every failed run's report ends early.
TEST(SummaryGolden, EveryReportReadsBackToItsOwnRecords) {
  // Counts both kinds of golden case so that the lower bounds at the end catch a golden set that
  // no longer holds enough of either.
  int complete = 0, failed = 0;
  for (const testsupport::GoldenCase& c : testsupport::golden_cases()) {
    const fs::path rep = c.expected("qtVORNEL.dat");
    // Golden cases with no expected report are skipped and counted in neither total.
    if (!fs::exists(rep)) continue;
    SCOPED_TRACE(c.name);
    const auto lines = report_lines(rep);
    if (c.finishes()) {
      const Report r = read_report_file(rep);
      ++complete;
      const std::vector<std::string> table = testsupport::records_of(Record::Row, lines);
      ASSERT_EQ(r.rows.size(), table.size());
      for (std::size_t k = 0; k < table.size(); ++k) EXPECT_EQ(row_text(r.rows[k]), table[k]);
      // The last best-angle record is the result of the run.
      const std::vector<std::string> best = testsupport::records_of(Record::Best, lines);
      ASSERT_FALSE(best.empty());
      // The best-angle record holds the angle in columns 101-110 and the energy in columns
      // 111-120; both sides are compared as four-decimal text.
      EXPECT_EQ(decimal4(r.THBEST), testsupport::trimmed(best.back().substr(100, 10)));
      EXPECT_EQ(decimal4(r.EBEST), testsupport::trimmed(best.back().substr(110, 10)));
      // The per-atom total of each row: the last ten columns of the last 45 records.
      for (std::size_t k = 0; k < 45; ++k) {
        // The per-atom table is the report's last 45 records, and each row's total sits in columns
        // 91-100.
        const std::string& l = lines[lines.size() - 45 + k];
        EXPECT_EQ(decimal4(r.rows[k].RETOT_per_atom), testsupport::trimmed(l.substr(90, 10))) << "row " << k + 1;
      }
      // 37 coarse angles is 0 to 180 degrees in steps of 5 (180 / 5 + 1); a complete report also
      // holds 26 slide points.
      EXPECT_EQ(r.SLIDES.size(), 26u);
      EXPECT_EQ(r.coarse_angles.size(), 37u);
    } else {
      ++failed;
      try {
        read_report_file(rep);
        ADD_FAILURE() << "a failed run's report was read as complete";
      } catch (const IncompleteReport& e) {
        const std::string m = e.what();
        EXPECT_TRUE(m.starts_with(rep.string() + ": the report ends ")) << m;
        EXPECT_TRUE(m.ends_with(" was expected: the run did not finish")) << m;
        // The failed report is read whole, so the record the reader stopped after is its last one.
        EXPECT_EQ(e.record(), static_cast<int>(lines.size()));
      }
    }
  }
  EXPECT_GE(complete, 10);
  EXPECT_GE(failed, 5);
}

TEST(SummaryReader, ReportEndingEarlyNamesWhereItEnds) {
  const fs::path rep = golden_report("real_naphthalene");
  struct Case {
    int records;
    const char* expected;
  } cases[] = {
      {0, "before its first record, where the column header of the angle scan was expected"},
      {30, "after record 30, where the column header of the angle scan was expected"},
      {500, "after record 500, where a record of the coarse pass was expected"},
      {1987, "after record 1987, where the best-angle record after the coarse pass was expected"},
      {2000, "after record 2000, where slide point 13 was expected"},
      {2016, "after record 2016, where the table of slide energies was expected"},
      {2050, "after record 2050, where a record of the fine pass was expected"},
      {2100, "after record 2100, where row 13 of the final table was expected"},
      {2136, "after record 2136, where the count NATM3 was expected"},
      {2181, "after record 2181, where row 45 of the table per counted atom was expected"},
  };
  // Each case cuts the complete report after a number of records, and the message names what the
  // reader expected next. For example, record 2137 is the NATM3 count, so a cut after 2136 records
  // expects that count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    try {
      read_text(first_records(rep, c.records));
      ADD_FAILURE() << "a report of " << c.records << " records was read as complete";
    } catch (const IncompleteReport& e) {
      EXPECT_EQ(e.record(), c.records);
      EXPECT_EQ(std::string(e.what()),
                std::string("qtVORNEL.dat: the report ends ") + c.expected + ": the run did not finish");
    }
  }
  // Records 2138 to 2182 are the 45 per-atom rows, so 2182 records make a report that reads
  // without error.
  EXPECT_NO_THROW(read_text(first_records(rep, 2182)));
}

TEST(SummaryReader, DamagedRecordNamesItsColumns) {
  auto lines = report_lines(golden_report("real_naphthalene"));
  struct Case {
    int record;
    int column;  // 1-based first column to overwrite
    std::string text;
    std::string message;
  } cases[] = {
      {2105, 179, "  -30.38x3", "record 2105, columns 179-188: cannot read \"-30.38x3\" as a number"},
      {2137, 1, "NATM4", "record 2137, columns 1-8: expected \"NATM3 = \", found \"NATM4 = \""},
      {2017, 1, "  -29.1228", "record 2017, the slide table disagrees with slide point 1"},
      {2101, 1, "   56.5000", "record 2089, the final table does not hold the angles of the fine pass"},
  };
  // Each case overwrites text at a 1-based record and column. The last case changes row 13 of the
  // final table (record 2101), but the message names record 2089, where that table starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto damaged = lines;
    // Converts the 1-based record and column to 0-based indexes for the vector and the string.
    damaged[static_cast<std::size_t>(c.record - 1)].replace(static_cast<std::size_t>(c.column - 1),
                                                             c.text.size(), c.text);
    std::string text;
    for (const auto& l : damaged) text += l + "\n";
    try {
      read_text(text);
      ADD_FAILURE() << "the damaged report was read";
    } catch (const Failure& e) {
      EXPECT_EQ(std::string(e.what()), "qtVORNEL.dat: " + c.message);
    }
  }
}

TEST(Summary, NaphthaleneBestIsTheCoarseAngleAndItsRowTheFineSearch) {
  const Report r = read_report_file(golden_report("real_naphthalene"));
  const Summary s = summarize(r);
  EXPECT_TRUE(s.best_found);
  EXPECT_EQ(decimal4(s.best_angle), "60.0000");
  EXPECT_EQ(decimal4(s.best_energy), "-40.6923");
  EXPECT_EQ(decimal4(s.best_energy_per_atom), "-4.0692");
  EXPECT_EQ(s.NATM3, 10);
  // The coarse 60 degrees gave its row to the fine pass's search at 60 (row 17).
  EXPECT_EQ(s.best_row, 17);
  EXPECT_EQ(decimal4(s.row.r.RETOT), "-30.3863");
  EXPECT_EQ(s.row.pass, RowPass::Fine);

  // Every visited angle within the margin, worked out here from the report's own columns.
  const auto lines = report_lines(golden_report("real_naphthalene"));
  // For each margin the expected list is 60 plus every row angle whose total in columns 179-188 is
  // at most -40.6923 + margin, sorted. Margin 0 keeps only rows that reach the best energy.
  for (float within : {0.0f, 1.0f, 3.0f, 11.0f}) {
    SCOPED_TRACE(within);
    std::vector<float> want{60.0f};
    for (const auto& l : lines)
      if (testsupport::is(Record::Row, l) && std::stod(l.substr(178, 10)) <= -40.6923 + within) {
        const float a = std::stof(l.substr(0, 10));
        // 60 is placed in the list first and skipped here, so it appears once however many rows
        // carry it.
        if (a != 60.0f) want.push_back(a);
      }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(summarize(r, within).near_best_angles, want);
  }
  EXPECT_EQ(summarize(r, 1.0f).near_best_angles, (std::vector<float>{50, 55, 60, 65, 70}));
  // slide_best is dereferenced without a check: a complete naphthalene report has a slide point
  // with a best energy.
  EXPECT_EQ(*s.slide_best, 1.0f);
  EXPECT_EQ(decimal4(*s.slide_best_energy), "-29.3105");
}

// Here the best lies at the fine angle 58, so the chosen row (15) carries exactly the best energy.
TEST(Summary, FineBestRowHoldsTheBestEnergy) {
  const Summary s = summarize(read_report_file(golden_report("edge_crlf")));
  EXPECT_EQ(decimal4(s.best_angle), "58.0000");
  EXPECT_EQ(s.row.r.RETOT, s.best_energy);
  EXPECT_EQ(s.row.r.RTH, 58.0f);
  EXPECT_EQ(s.best_row, 15);
}

// With no energy below zero there is no best, and the JSON gives nulls; "complete" stays true
// because the report itself is whole.
TEST(Summary, NoEnergyBelowZeroHasNoBest) {
  const Summary s = summarize(read_report_file(golden_report("edge_natom_0")));
  EXPECT_FALSE(s.best_found);
  EXPECT_TRUE(s.near_best_angles.empty());
  EXPECT_FALSE(s.slide_best.has_value());
  const auto j = to_json(s);
  EXPECT_TRUE(j.at("best_angle").is_null());
  EXPECT_TRUE(j.at("best_energy").is_null());
  EXPECT_TRUE(j.at("a").is_null());
  EXPECT_EQ(j.at("complete"), true);
}

// With NATM3 = 0 the per-atom energy is null in the JSON, while the total best energy is still
// given. The row's per-atom total reads back as a non-finite value.
TEST(Summary, NoCountedAtomsGivesNullPerAtomEnergy) {
  const Report r = read_report_file(golden_report("edge_one_type_natm3_0"));
  const auto j = to_json(summarize(r));
  EXPECT_EQ(j.at("natm3"), 0);
  EXPECT_TRUE(j.at("best_energy_per_atom").is_null());
  EXPECT_FALSE(j.at("best_energy").is_null());
  EXPECT_EQ(decimal4(r.rows[0].RETOT_per_atom).find("Infinity") != std::string::npos ||
                decimal4(r.rows[0].RETOT_per_atom) == "NaN",
            true);
}

// With the best coarse angle at 180 the fine pass runs 176..180 only: rows 42 to 44 stand for no
// angle and row 45 keeps the coarse 180.  Built with the run's own writer and layouts.
TEST(Summary, BestAt180LeavesThreeRowsWithoutAngle) {
  namespace L = report_layout;
  std::ostringstream os;
  RecordOutput out(os, "qtVORNEL.dat");
  // The report's first record is a 16-character echo of the cell.
  write_record(out, "(A16)", Name16::from("cell echo"));
  write_record(out, L::kHead);
  // One coarse or fine search: an R-START record at angle th, then a single R-TRIAL record, both
  // carrying the total etot.
  auto start = [&](float th, float etot) {
    write_record(out, L::kStart, th, 7.0f, 4.0f, 0.4f, 1.0f, 2.0f, -3.0f, 1, 2, 0.0f, -4.0f, 0.0f,
                 -2.0f, 2, etot);
    write_record(out, L::kTrial, 7.02f, 4.0f, 0.4f, -3.0f, -2.0f, etot, 1, 0, 0);
  };
  // Coarse angles run from 0 to 180 by 5; their energies fall by 0.1 each, so k = 36 gives -10 -
  // 3.6 = -13.6 at 180.
  for (int k = 0; k < 37; ++k) start(5.0f * static_cast<float>(k), -10.0f - static_cast<float>(k) * 0.1f);
  write_record(out, L::kBest, 180.0f, -13.6f);
  std::vector<float> slides, es;
  float slide = 0.0f;
  // 26 slide points from 0, each step adding 0.2 in float. Every energy is +1.0, so no slide point
  // has a best and slide_best stays empty.
  for (int m = 0; m < 26; ++m, slide = 0.2f + slide) {
    write_record(out, L::kStart, slide, 7.0f, 4.0f, 0.4f, 1.0f, 2.0f, -3.0f, 0, 2, slide, -4.0f, 0.0f,
                 -2.0f, 2, 1.0f);
    slides.push_back(slide);
    es.push_back(1.0f);
  }
  // The slide table holds the positions, then the energies, then a record of two zeros.
  write_reals(out, L::kSlideTable, slides);
  write_reals(out, L::kSlideTable, es);
  write_record(out, L::kSlideTable, 0.0f, 0.0f);
  write_record(out, L::kBest, 180.0f, -13.6f);
  // The fine pass around 180 covers only 176 to 180: five searches instead of the usual span.
  for (int k = 0; k < 5; ++k) start(176.0f + static_cast<float>(k), -13.0f);
  write_record(out, L::kBest, 180.0f, -13.6f);
  write_record(out, L::kGap);
  // The final table's angle column: 36 coarse angles 0..175, the five fine ones, three zero
  // placeholders (rows 42 to 44), and the coarse 180 in row 45.
  std::vector<float> angles;
  for (int k = 0; k < 36; ++k) angles.push_back(5.0f * static_cast<float>(k));
  for (int k = 0; k < 5; ++k) angles.push_back(176.0f + static_cast<float>(k));
  for (int k = 0; k < 3; ++k) angles.push_back(0.0f);
  angles.push_back(180.0f);
  for (std::size_t k = 0; k < 45; ++k) {
    const bool unvisited = k >= 41 && k < 44;
    // The placeholder rows have energy 0, row 45 has the best -13.6, coarse rows have -10, and
    // fine rows have -13.
    const float e = unvisited ? 0.0f : k == 44 ? -13.6f : k < 36 ? -10.0f : -13.0f;
    write_record(out, L::kRow, angles[k], 7.0f, 4.0f, 0.4f, 1.0f, 2.0f, -1.0f, -0.5f, -1.5f, 2, 0.0f,
                 -4.0f, 0.0f, -1.0f, -0.5f, -1.5f, 4, -3.0f, -1.5f, e);
  }
  write_record(out, L::kBest, 180.0f, -13.6f);
  // The NATM3 count and then 45 per-atom rows complete the report, so the reader accepts it.
  write_record(out, L::kNatm3, 10);
  for (std::size_t k = 0; k < 45; ++k)
    write_record(out, L::kNorm, angles[k], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f);

  const Report r = read_text(os.str());
  EXPECT_EQ(r.fine_angles, (std::vector<float>{176, 177, 178, 179, 180}));
  for (std::size_t k = 0; k < 45; ++k) {
    // Rows 1-36 are expected to be coarse, 37-41 fine, 42-44 none, and 45 coarse.
    const RowPass want = k < 36 ? RowPass::Coarse : k < 41 ? RowPass::Fine : k < 44 ? RowPass::None : RowPass::Coarse;
    EXPECT_EQ(r.rows[k].pass, want) << "row " << k + 1;
  }
  const Summary s = summarize(r, 1.0f);
  // The coarse 180 of row 45 holds the best energy; rows 42 to 44 (angle 0, energy 0) are no angles.
  EXPECT_EQ(s.best_row, 45);
  // With margin 1 the cut is -13.6 + 1 = -12.6. The fine rows at -13 pass, the coarse rows at -10
  // do not, and 180 appears once.
  EXPECT_EQ(s.near_best_angles, (std::vector<float>{176, 177, 178, 179, 180}));
  EXPECT_FALSE(s.slide_best.has_value());
  // Each CSV table row starts with its 1-based row number, its pass and its angle to four
  // decimals.
  std::string table = table_csv(r);
  EXPECT_NE(table.find("\n42,none,0.0000,"), std::string::npos);
  EXPECT_NE(table.find("\n45,coarse,180.0000,"), std::string::npos);
}

TEST(SummaryTool, OutputsAndExitStatus) {
  const std::string rep = golden_report("real_naphthalene").string();
  std::string out, err;
  ASSERT_EQ(run_tool({rep}, out, err), 0) << err;
  // Without options the tool prints the summary as JSON on standard output.
  const auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j.at("report"), rep);
  EXPECT_EQ(j.at("complete"), true);
  EXPECT_EQ(j.at("best_angle"), 60.0);
  EXPECT_EQ(j.at("best_energy"), -40.6923);
  EXPECT_EQ(j.at("first_neighbour_exp6"), -9.7134);
  EXPECT_EQ(j.at("second_neighbour_coulomb"), -1.4405);
  EXPECT_EQ(j.at("first_neighbour_contacts"), 6);
  EXPECT_EQ(j.at("version"), PACKSCAN_VERSION_TEXT);
  EXPECT_TRUE(err.empty());

  // The CSV header and row must have the same number of commas. "--within 3" and "--within=3" give
  // the same row, and without --header only the row is printed.
  ASSERT_EQ(run_tool({"--csv", "--header", "--within", "3", rep}, out, err), 0) << err;
  const auto nl = out.find('\n');
  const std::string header = out.substr(0, nl), row = out.substr(nl + 1);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
  EXPECT_TRUE(row.starts_with("60.0000,-40.6923,-4.0692,"));
  ASSERT_EQ(run_tool({"--csv", "--within=3", rep}, out, err), 0);
  EXPECT_EQ(out, row);

  ASSERT_EQ(run_tool({"--table", rep}, out, err), 0);
  // 46 line feeds: the 45 rows of the final table and one more.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 46);
  EXPECT_NE(out.find("\n17,fine,60.0000,9.2060,6.3091,0.7400,"), std::string::npos);

  // A failed run: a message, a non-zero status, and in JSON "complete": false.
  const std::string failed = golden_report("bad_type_9").string();
  // For an incomplete report the JSON is still printed, with "complete": false, and the status is
  // 1; in CSV mode nothing is printed at all.
  EXPECT_EQ(run_tool({failed}, out, err), 1);
  EXPECT_EQ(nlohmann::json::parse(out).at("complete"), false);
  EXPECT_EQ(err, "packscan-summary: " + failed +
                     ": the report ends after record 5, where the column header of the angle scan "
                     "was expected: the run did not finish\n");
  EXPECT_EQ(run_tool({"--csv", failed}, out, err), 1);
  EXPECT_TRUE(out.empty());
  // A report that cannot be opened gives status 1, and the message carries the system's error
  // text.
  EXPECT_EQ(run_tool({"/nonexistent/qtVORNEL.dat"}, out, err), 1);
  EXPECT_EQ(err, "packscan-summary: /nonexistent/qtVORNEL.dat: cannot open the report: No such file or directory\n");

  // Usage errors give status 2 with the usage text: a margin that is not a number or is negative,
  // a missing margin value, an unknown option, two reports, or --header without --csv.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--within", "x", rep}, {"--within", "-1", rep}, {"--within"}, {"--bogus"},
        {rep, rep}, {"--header", rep}}) {
    SCOPED_TRACE(bad[0]);
    EXPECT_EQ(run_tool(bad, out, err), 2);
    EXPECT_TRUE(err.starts_with("packscan-summary: "));
    EXPECT_NE(err.find("usage: packscan-summary"), std::string::npos);
  }
  EXPECT_EQ(run_tool({"--version"}, out, err), 0);
  EXPECT_EQ(out, std::string("packscan-summary ") + PACKSCAN_VERSION_TEXT + "\n");
}

TEST(SummaryTool, DefaultReportIsInTheCurrentFolder) {
  testsupport::TempDir d;
  fs::copy_file(golden_report("real_bithiophene"), d.path() / "qtVORNEL.dat");
  // The working folder is restored straight after the call, before any check, so later tests run
  // in the original folder.
  const fs::path here = fs::current_path();
  fs::current_path(d.path());
  std::string out, err;
  const int rc = run_tool({"--csv"}, out, err);
  fs::current_path(here);
  EXPECT_EQ(rc, 0) << err;
  // Bithiophene's best is at 0.0000 with -34.6481, read from qtVORNEL.dat in the current folder.
  EXPECT_TRUE(out.starts_with("0.0000,-34.6481,")) << out;
}

// A report holds what the writer puts where digits cannot go; an input file never may.
TEST(WrittenSpellings, ReportsTakeThemInputsRefuseThem) {
  // Spellings the report writer may put into a 10-column field; a field of asterisks reads back as
  // NaN.
  const struct {
    const char* field;
    float value;  // NaN stands for NaN
  } cases[] = {
      {"       NaN", std::numeric_limits<float>::quiet_NaN()},
      {"  Infinity", std::numeric_limits<float>::infinity()},
      {" -Infinity", -std::numeric_limits<float>::infinity()},
      {"       Inf", std::numeric_limits<float>::infinity()},
      {"      -Inf", -std::numeric_limits<float>::infinity()},
      {"**********", std::numeric_limits<float>::quiet_NaN()},
      {"  -40.6923", -40.6923f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::istringstream s(std::string(c.field) + "\n");
    RecordInput in(s, "qtVORNEL.dat");
    // The field must be available as a record before the report reader is applied to it.
    ASSERT_TRUE(in.next(10));
    float v = 0.0f;
    read_written_record<float>(in, "(F10.4)", v);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(v));
    else
      EXPECT_EQ(v, c.value);
    // Fields without any digit are offered again as input data (atp.dat) and must be refused
    // there; "-40.6923" is a plain number and is not retried.
    if (std::string(c.field).find_first_of("0123456789") == std::string::npos) {
      std::istringstream s2(std::string(c.field) + "\n");
      RecordInput input(s2, "atp.dat");
      EXPECT_THROW(read_record<float>(input, "(F10.4)", "a record", v), Failure);
    }
  }
  // Near misses are refused even by the report reader: text after NaN, asterisks mixed with
  // digits, and lower-case infinity.
  for (const char* bad : {"   NaNa   ", "  *****1.0", "  infinity"}) {
    std::istringstream s(std::string(bad) + "\n");
    RecordInput in(s, "qtVORNEL.dat");
    ASSERT_TRUE(in.next(10));
    float v = 0.0f;
    EXPECT_THROW(read_written_record<float>(in, "(F10.4)", v), Failure) << bad;
  }
}
