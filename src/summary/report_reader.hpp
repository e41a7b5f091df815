// Reads a finished report back: the scan passes, the slide scan, the final tables and the
// best-angle records, with the record reader and the layouts the run writes them with.
#pragma once

#include <exception>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "run/cood.hpp"

namespace packscan::summary {

// The report stops before its end: the run failed, or is still running.  `record` is the last
// record the report holds.
class IncompleteReport : public std::exception {
 public:
  IncompleteReport(std::string file, int record, std::string expected);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& file() const { return file_; }
  int record() const { return record_; }

 private:
  std::string file_;
  int record_;
  std::string message_;
};

enum class RowPass { Coarse, Fine, None };

struct TableRow {
  ScanRecord r;        // as the absolute table shows it
  float VDWT = 0.0f;   // exp-6 total of the row, E2 + 2 E1 parts
  float COULT = 0.0f;  // Coulomb total of the row
  float RETOT_per_atom = 0.0f;  // from the table per counted atom
  RowPass pass = RowPass::None;  // None: a row that stands for no visited angle
};

struct Report {
  std::vector<float> coarse_angles;  // in the order visited
  std::vector<float> fine_angles;
  float coarse_THBEST = 0.0f, coarse_EBEST = 0.0f;  // the best-angle record after the coarse pass
  std::vector<float> SLIDES, ESLIDE;
  float SLIDEB = 0.0f, ESLIDEB = 0.0f;
  float THBEST = 0.0f, EBEST = 0.0f;  // the last best-angle record: the result of the run
  std::vector<TableRow> rows;         // the final table, 45 rows
  int NATM3 = 0;
};

// Throws IncompleteReport when the report ends early and packscan's Failure when a record
// cannot be read.  `name` names the report in messages.
Report read_report(std::istream& in, const std::string& name);
Report read_report_file(const std::filesystem::path& path);

}  // namespace packscan::summary
