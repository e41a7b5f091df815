// What a chemist wants from a report: the best angle and energy, the parts of the energy and
// the packing there, the angles nearly as good, and the slide scan's best point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "summary/report_reader.hpp"

namespace packscan::summary {

// The energy landscapes of flat aromatics are often flat: angles within this many kJ/mol of the
// best are listed beside it.
inline constexpr float kDefaultWithin = 1.0f;

struct Summary {
  // Only an energy below zero becomes the best; without one the report's best-angle record
  // holds a placeholder and there is no best angle.
  bool best_found = false;
  float best_angle = 0.0f, best_energy = 0.0f, best_energy_per_atom = 0.0f;
  float within = kDefaultWithin;
  std::vector<float> near_best_angles;  // ascending, the best angle included
  int best_row = 0;                     // 1-based row of the final table at the best angle
  TableRow row;                         // that row
  std::optional<float> slide_best, slide_best_energy;  // none when no slide gives an energy below 0
  int NATM3 = 0;
  std::vector<float> fine_angles;                // the fine pass's angles, in the order visited
  std::vector<float> slides, slide_energies;     // the slide scan's points
};

Summary summarize(const Report& report, float within = kDefaultWithin);

// The summary as a JSON object, keys in a fixed order.  Reals keep the report's four
// decimals; values that are not finite are null.
nlohmann::ordered_json to_json(const Summary& s);

// One row of the summary as CSV, and its header.
std::string csv_header();
std::string csv_row(const Summary& s);

// The final table as CSV with named columns, one line per row.
std::string table_csv(const Report& report);

// A real as the report writes it with four decimals ("-40.6923", "NaN", "Infinity"); the CSV
// texts use it.
std::string decimal4(float v);
// A real as JSON: the value of its four-decimal text, or null when not finite.
nlohmann::ordered_json json_real(float v);
// A JSON value as a CSV field: numbers with four decimals, a list of angles as one
// blank-separated field, null as an empty field.
std::string csv_value(const nlohmann::ordered_json& v);
// Quotes a CSV field when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

}  // namespace packscan::summary
