/*
 * Walks a report record by record, in the order the run writes it: the column header, the coarse
 * pass, the 26 slide points and their tables, the fine pass, the final table of 45 rows, the
 * best-angle record, NATM3 and the table per counted atom. Walker wraps the record input so that
 * running out of records throws IncompleteReport, naming what was expected next, and a record of
 * the wrong shape throws Failure with its record number. Records are read with the same layout
 * strings the scans write with, and fixed text records are found by formatting those layouts with
 * no items. After reading, each table row is labelled with the pass it stands for.
 */
#include "summary/report_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include <fmt/core.h>

#include "run/failure.hpp"
#include "run/format_record.hpp"
#include "run/record_stream.hpp"
#include "search/report_layouts.hpp"

namespace packscan::summary {

IncompleteReport::IncompleteReport(std::string file, int record, std::string expected)
    : file_(std::move(file)), record_(record) {
  // A record number of 0 means the report held no record at all.
  const std::string where =
      record_ == 0 ? std::string("before its first record") : fmt::format("after record {}", record_);
  message_ = fmt::format("{}: the report ends {}, where {} was expected: the run did not finish", file_,
                         where, expected);
}

namespace {

namespace L = report_layout;

// Every run writes 26 slide points and 45 table rows (the coarse pass's 37 angles and 8 more).
constexpr int kSlidePoints = 26;
constexpr int kTableRows = 45;
// A slide-table record holds at most 15 values, so 26 values take two records: 15, then 11.
constexpr int kSlideTablePerRecord = 15;

// The records a layout without items makes: its empty records and text lines.
template <const auto& Layout>
std::vector<std::string> text_records() {
  // Formatting with no items yields only the layout's empty records and quoted text, each ended by
  // a newline, which the loop below splits on.
  static constexpr WriteLayout<> w(Layout);
  std::string out;
  format_records(out, w.layout, {});
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
    lines.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// The widest record packscan writes is a table row of 132 columns; anything past this is not
// part of a report and is passed over.
constexpr std::size_t kReportRecordWidth = 512;

class Walker {
 public:
  Walker(std::istream& is, const std::string& name) : in_(is, name), name_(name) {}

  void next(const std::string& expected) {
    // in_.record() is the number of records read so far, which the message reports as the last
    // record the report holds.
    if (!in_.next(kReportRecordWidth)) throw IncompleteReport(name_, in_.record(), expected);
  }
  const std::string& line() const { return in_.line(); }
  const RecordInput& input() const { return in_; }

  void empty_record(const std::string& expected) {
    next(expected);
    if (!line().empty()) fail("an empty record was expected before " + expected);
  }

  [[noreturn]] void fail(const std::string& why) const { throw Failure(name_, in_.record(), why); }

  // An empty record, then the best angle and its energy.
  std::pair<float, float> best(const std::string& when) {
    const std::string what = "the best-angle record " + when;
    empty_record(what);
    return best_after_gap(what);
  }
  std::pair<float, float> best_after_gap(const std::string& what) {
    next(what);
    // Only a record whose first non-blank column is 100 or later passes; a start or trial record
    // has values before column 100 and fails here.
    if (line().find_first_not_of(' ') < 100)
      fail(fmt::format("{} was expected (100 blank columns, then the angle and its energy)", what));
    float th = 0.0f, e = 0.0f;
    read_written_record<float, float>(in_, L::kBest, th, e);
    return {th, e};
  }

  // The start and trial records of one pass, up to its best-angle record.  Returns the angles
  // of the start records.
  std::vector<float> pass(const std::string& which, std::pair<float, float>& best_after) {
    std::vector<float> angles;
    for (;;) {
      next(fmt::format("a record of the {} pass", which));
      // An empty record ends the pass: it is the empty record kBest writes before the best angle.
      if (line().empty()) break;
      // Trial records begin with 10 blank columns, while a start record's first field, an F10.4
      // angle, has a digit before column 10; a trial's values are read only to check the record.
      if (line().find_first_not_of(' ') >= 10) {
        float a, b, x, e1, e2, e;
        int f1, f2, f3;
        read_written_record<float, float, float, float, float, float, int, int, int>(
            in_, L::kTrial, a, b, x, e1, e2, e, f1, f2, f3);
        continue;
      }
      float v[13];
      int n1, n2, n3;
      read_written_record<float, float, float, float, float, float, float, int, int, float, float,
                          float, float, int, float>(in_, L::kStart, v[0], v[1], v[2], v[3], v[4],
                                                    v[5], v[6], n1, n2, v[7], v[8], v[9], v[10],
                                                    n3, v[11]);
      // Only the angle, the first field of the start record, is kept.
      angles.push_back(v[0]);
    }
    if (angles.empty()) fail(fmt::format("the {} pass has no start record", which));
    // The empty record that ended the loop was the gap kBest writes, so only the angle record is
    // left to read.
    best_after = best_after_gap(fmt::format("the best-angle record after the {} pass", which));
    return angles;
  }

  // Fifteen values of a slide-table record.
  std::array<float, kSlideTablePerRecord> slide_table(const std::string& what) {
    next(what);
    std::array<float, kSlideTablePerRecord> v{};
    std::apply(
        [&](auto&... x) {
          // std::apply expands the array into fifteen float references, so one call fills the
          // whole array from a single record.
          read_written_record<std::remove_reference_t<decltype(x)>...>(in_, L::kSlideTable, x...);
        },
        v);
    return v;
  }

 private:
  RecordInput in_;
  std::string name_;
};

}  // namespace

Report read_report(std::istream& is, const std::string& name) {
  Walker w(is, name);
  Report rep;

  const std::vector<std::string> head = text_records<L::kHead>();
  // Only the last text record of kHead, the label line, is matched; every record before it is
  // skipped.
  const std::string& head_line = head.back();
  do w.next("the column header of the angle scan");
  while (w.line() != head_line);

  std::pair<float, float> best;
  rep.coarse_angles = w.pass("coarse", best);
  rep.coarse_THBEST = best.first;
  rep.coarse_EBEST = best.second;

  for (int m = 0; m < kSlidePoints; ++m) {
    w.next(fmt::format("slide point {}", m + 1));
    float v[13];
    int n1, n2, n3;
    read_written_record<float, float, float, float, float, float, float, int, int, float, float, float,
                        float, int, float>(w.input(), L::kStart, v[0], v[1], v[2], v[3], v[4], v[5],
                                           v[6], n1, n2, v[7], v[8], v[9], v[10], n3, v[11]);
    // In a slide record the first field holds the slide and v[11] the total energy, as the slide
    // scan writes them.
    rep.SLIDES.push_back(v[0]);
    rep.ESLIDE.push_back(v[11]);
  }
  // Slides are compared first, then energies, the order in which the scan writes their tables.
  for (std::vector<float>* list : {&rep.SLIDES, &rep.ESLIDE}) {
    const bool energies = list == &rep.ESLIDE;
    for (int first = 0; first < kSlidePoints; first += kSlideTablePerRecord) {
      const auto v = w.slide_table(energies ? "the table of slide energies" : "the table of slides");
      for (int k = first; k < std::min(kSlidePoints, first + kSlideTablePerRecord); ++k) {
        // The table repeats the values of the point records: a mismatch is a damaged report.
        const float want = (*list)[static_cast<std::size_t>(k)];
        const float got = v[static_cast<std::size_t>(k - first)];
        // NaN on both sides counts as agreement, since NaN never equals itself; got != got is the
        // NaN test.
        if (!(got == want || (got != got && want != want)))
          w.fail(fmt::format("the slide table disagrees with slide point {}", k + 1));
      }
    }
  }
  // The best-slide record uses the slide-table layout with two values: SLIDEB, then ESLIDEB.
  const auto sb = w.slide_table("the best slide");
  rep.SLIDEB = sb[0];
  rep.ESLIDEB = sb[1];
  // The best-angle record after the slide scan is checked but not kept.
  w.best("after the slide scan");

  // best is overwritten by the fine pass's best-angle record, which is not stored; the run's
  // result comes from the record after the final table.
  rep.fine_angles = w.pass("fine", best);

  const std::vector<std::string> gap = text_records<L::kGap>();
  // Each text record of kGap is an empty record.
  for (std::size_t k = 0; k < gap.size(); ++k) w.empty_record("the final table");
  // The record number of the first table row, used in the message if the fine angles are not
  // found.
  const int first_row_record = w.input().record() + 1;
  for (int k = 0; k < kTableRows; ++k) {
    w.next(fmt::format("row {} of the final table", k + 1));
    TableRow t;
    ScanRecord& r = t.r;
    read_written_record<float, float, float, float, float, float, float, float, float, int, float, float,
                        float, float, float, float, int, float, float, float>(
        w.input(), L::kRow, r.RTH, r.RA, r.RB, r.RXO, r.RRY, r.RRZ, r.RE1V, r.RE1C, r.RE1, r.RN12,
        r.RFX, r.RFY, r.RFZ, r.RE2V, r.RE2C, r.RE2, r.RN3, t.VDWT, t.COULT, r.RETOT);
    rep.rows.push_back(t);
  }
  const auto last = w.best("after the final table");
  rep.THBEST = last.first;
  rep.EBEST = last.second;

  const std::vector<std::string> natm3 = text_records<L::kNatm3>();
  // All text records of kNatm3 but the last are empty; the last holds the count itself, read
  // below.
  for (std::size_t k = 0; k + 1 < natm3.size(); ++k) w.empty_record("the count NATM3");
  w.next("the count NATM3");
  read_written_record<int>(w.input(), L::kNatm3, rep.NATM3);
  for (int k = 0; k < kTableRows; ++k) {
    w.next(fmt::format("row {} of the table per counted atom", k + 1));
    float v[9];
    float RTH = 0.0f;
    read_written_record<float, float, float, float, float, float, float, float, float, float>(
        w.input(), L::kNorm, RTH, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    // Only the tenth value read, v[8], is kept, as the row's total per counted atom.
    rep.rows[static_cast<std::size_t>(k)].RETOT_per_atom = v[8];
  }

  // The fine pass takes the rows from the best coarse angle's row on and pushes the coarse
  // rows from there eight rows down; when it stops at 180 degrees after five angles, the rows
  // between its last row and the pushed rows stand for no angle.
  const auto nf = rep.fine_angles.size();
  // start stays at rows.size() when no run of nf consecutive rows holds the fine angles in order.
  std::size_t start = rep.rows.size();
  for (std::size_t k = 0; k + nf <= rep.rows.size(); ++k) {
    bool same = true;
    // Exact comparison holds up because both angles are read back from the same four-decimal F10.4
    // text.
    for (std::size_t j = 0; j < nf && same; ++j) same = rep.rows[k + j].r.RTH == rep.fine_angles[j];
    if (same) {
      start = k;
      break;
    }
  }
  if (start == rep.rows.size())
    throw Failure(name, first_row_record, "the final table does not hold the angles of the fine pass");
  // Rows from start + max(nf, 8) on are the pushed coarse rows. Example: with start 10 and 9 fine
  // angles, rows 10 to 18 (0-based) are fine and 19 on are coarse; with 5 fine angles, rows 15 to
  // 17 are None.
  const std::size_t pushed = start + std::max<std::size_t>(nf, 8);
  for (std::size_t k = 0; k < rep.rows.size(); ++k)
    rep.rows[k].pass = k < start ? RowPass::Coarse
                       : k < start + nf ? RowPass::Fine
                       : k >= pushed    ? RowPass::Coarse
                                        : RowPass::None;
  return rep;
}

Report read_report_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload keeps a failed status query from throwing; only a path that is a
  // folder is refused here.
  if (std::filesystem::is_directory(path, ec))
    throw Failure(path.string(), 0, "is a folder, not a report");
  // Binary mode keeps the stream from translating line endings before the record reader sees the
  // bytes.
  std::ifstream f(path, std::ios::binary);
  // errno from the failed open supplies the reason in the message.
  if (!f) throw Failure(path.string(), 0, std::string("cannot open the report: ") + std::strerror(errno));
  return read_report(f, path.string());
}

}  // namespace packscan::summary
