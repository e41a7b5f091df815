/*
 * Turns a read report into a Summary and prints it as JSON, as a CSV row, or as the final table in
 * CSV. summarize takes the best angle from the last best-angle record, finds the table row that
 * belongs to it, gathers the angles within a margin of the best energy, and keeps the best slide
 * only when its energy is below zero. to_json builds every field of the summary, and csv_row
 * formats those same JSON values in a fixed column order, so the two outputs agree. Numbers are
 * written with four decimals, and non-finite values become null in JSON and empty fields in CSV.
 */
#include "summary/summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "run/failure.hpp"
#include "run/format_record.hpp"

#ifndef PACKSCAN_VERSION
#error "PACKSCAN_VERSION must be defined by the build"
#endif

namespace packscan::summary {

namespace {

bool finite(float v) { return std::isfinite(v); }

}  // namespace

Summary summarize(const Report& report, float within) {
  Summary s;
  s.within = within;
  s.NATM3 = report.NATM3;
  s.fine_angles = report.fine_angles;
  s.slides = report.SLIDES;
  s.slide_energies = report.ESLIDE;
  s.best_angle = report.THBEST;
  s.best_energy = report.EBEST;
  // A best exists only with a negative energy; at zero or above, to_json reports the best angle,
  // energy, per-atom energy and row as null.
  s.best_found = report.EBEST < 0.0f;
  // The same single-precision division as the table per counted atom.
  s.best_energy_per_atom = report.EBEST / static_cast<float>(report.NATM3);

  // The row at the best angle: the one that holds the best energy itself, else the fine pass's
  // search at that angle (the coarse pass's record of the best angle gives its row to it).
  int fallback = 0;
  for (std::size_t k = 0; k < report.rows.size(); ++k) {
    const TableRow& t = report.rows[k];
    // Rows that stand for no angle are skipped, so a value left between the fine rows and the
    // pushed coarse rows is never chosen.
    if (t.pass == RowPass::None || t.r.RTH != report.THBEST) continue;
    // Exact equality is meaningful because both values are read back from four-decimal text.
    if (t.r.RETOT == report.EBEST) {
      s.best_row = static_cast<int>(k) + 1;
      break;
    }
    // Without an exact match, the fallback is the last fine row at the best angle, or else the
    // first row at it; best_row is 1-based, and 0 means no row.
    if (fallback == 0 || t.pass == RowPass::Fine) fallback = static_cast<int>(k) + 1;
  }
  if (s.best_row == 0) s.best_row = fallback;
  if (s.best_row > 0) s.row = report.rows[static_cast<std::size_t>(s.best_row - 1)];

  if (s.best_found) {
    // The best angle itself is always listed, even when no row's total lies within the margin.
    s.near_best_angles.push_back(report.THBEST);
    // Example: an EBEST of -50.0 with within 1 gives a limit of -49.0, so a row totalling -49.2 is
    // listed and one at -48.9 is not.
    const float limit = report.EBEST + within;
    for (const TableRow& t : report.rows)
      if (t.pass != RowPass::None && t.r.RETOT <= limit) s.near_best_angles.push_back(t.r.RTH);
    std::sort(s.near_best_angles.begin(), s.near_best_angles.end());
    // Sorting, then unique, drops angles that occur more than once, such as one visited by both
    // passes.
    s.near_best_angles.erase(std::unique(s.near_best_angles.begin(), s.near_best_angles.end()),
                             s.near_best_angles.end());
  }
  // Like the best angle, a best slide exists only below zero.
  if (report.ESLIDEB < 0.0f) {
    s.slide_best = report.SLIDEB;
    s.slide_best_energy = report.ESLIDEB;
  }
  return s;
}

std::string decimal4(float v) { return format_decimal(v, 4); }

nlohmann::ordered_json json_real(float v) {
  // Infinity and NaN have no JSON number form, so they become null.
  if (!finite(v)) return nullptr;
  // Parsing the four-decimal text back gives the JSON number the same value the report's columns
  // show, not the float's full digits.
  return std::strtod(decimal4(v).c_str(), nullptr);
}

namespace {

// An angle in a list: the shortest of its four-decimal texts ("56", "57.5").
std::string angle_text(float v) {
  std::string s = decimal4(v);
  if (s.find('.') != std::string::npos) {
    // Trailing zeros are trimmed only after a decimal point: "57.5000" becomes "57.5", and
    // "56.0000" becomes "56." and then "56".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value that rounds to zero trims to "-0", which is written as 0.
  if (s == "-0") s = "0";
  return s;
}

std::string angle_list(const std::vector<float>& angles) {
  std::string out;
  for (float a : angles) out += (out.empty() ? "" : " ") + angle_text(a);
  return out;
}

template <class T>
nlohmann::ordered_json optional_real(const std::optional<T>& v) {
  // An empty optional becomes null, and a present value goes through json_real like every other
  // real.
  return v ? json_real(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const Summary& s) {
  using J = nlohmann::ordered_json;
  const ScanRecord& r = s.row.r;
  // Row fields appear only when a best exists and a row was found for it; otherwise each one is
  // null.
  const bool row = s.best_found && s.best_row > 0;
  auto at_row = [&](float v) { return row ? json_real(v) : J(nullptr); };
  J j;
  j["complete"] = true;
  j["best_angle"] = s.best_found ? json_real(s.best_angle) : J(nullptr);
  j["best_energy"] = s.best_found ? json_real(s.best_energy) : J(nullptr);
  j["best_energy_per_atom"] = s.best_found ? json_real(s.best_energy_per_atom) : J(nullptr);
  j["near_best_within"] = json_real(s.within);
  J near = J::array();
  for (float a : s.near_best_angles) near.push_back(json_real(a));
  j["near_best_angles"] = near;
  j["best_row"] = row ? J(s.best_row) : J(nullptr);
  j["best_row_total"] = at_row(r.RETOT);
  j["a"] = at_row(r.RA);
  j["b"] = at_row(r.RB);
  j["x_offset"] = at_row(r.RXO);
  j["first_neighbour_exp6"] = at_row(r.RE1V);
  j["first_neighbour_coulomb"] = at_row(r.RE1C);
  j["first_neighbour_energy"] = at_row(r.RE1);
  j["second_neighbour_exp6"] = at_row(r.RE2V);
  j["second_neighbour_coulomb"] = at_row(r.RE2C);
  j["second_neighbour_energy"] = at_row(r.RE2);
  j["first_neighbour_contacts"] = row ? J(r.RN12) : J(nullptr);
  j["second_neighbour_contacts"] = row ? J(r.RN3) : J(nullptr);
  // These are empty, and so null, unless the slide scan found a negative best slide.
  j["slide_best"] = optional_real(s.slide_best);
  j["slide_best_energy"] = optional_real(s.slide_best_energy);
  j["natm3"] = s.NATM3;
  auto list = [](const std::vector<float>& v) {
    J a = J::array();
    for (float x : v) a.push_back(json_real(x));
    return a;
  };
  j["fine_pass_angles"] = list(s.fine_angles);
  j["slides"] = list(s.slides);
  j["slide_energies"] = list(s.slide_energies);
  j["version"] = PACKSCAN_VERSION;
  return j;
}

namespace {

// The CSV columns of a summary: the JSON keys whose values are single numbers, and the angle
// list as one field of blank-separated angles.
const std::vector<std::string>& csv_keys() {
  // This order is the column order of both csv_header and csv_row, which both append version after
  // it.
  static const std::vector<std::string> keys{
      "best_angle", "best_energy", "best_energy_per_atom", "near_best_angles", "best_row",
      "best_row_total", "a", "b", "x_offset", "first_neighbour_exp6", "first_neighbour_coulomb",
      "first_neighbour_energy", "second_neighbour_exp6", "second_neighbour_coulomb",
      "second_neighbour_energy", "first_neighbour_contacts", "second_neighbour_contacts",
      "slide_best", "slide_best_energy", "natm3"};
  return keys;
}

}  // namespace

std::string csv_field(const std::string& text) {
  // Only text that contains a comma, a quote, CR or LF is quoted, and an inner quote is doubled,
  // so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string csv_value(const nlohmann::ordered_json& v) {
  if (v.is_null()) return "";
  if (v.is_array()) {
    std::vector<float> a;
    // The one array among the CSV keys is the angle list, written as blank-separated shortest
    // angle texts.
    for (const auto& x : v) a.push_back(x.get<float>());
    return angle_list(a);
  }
  // Integers are checked before other numbers, so counts and best_row print without decimals.
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) {
    char buf[64];
    // Other numbers print with four decimals, matching the four-decimal values json_real produced.
    std::snprintf(buf, sizeof buf, "%.4f", v.get<double>());
    return buf;
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Strings such as the version are quoted only when they need it.
  return csv_field(v.get<std::string>());
}

std::string csv_header() {
  std::string out;
  for (const auto& k : csv_keys()) out += (out.empty() ? "" : ",") + k;
  return out + ",version\n";
}

std::string csv_row(const Summary& s) {
  const auto j = to_json(s);
  std::string out;
  for (const auto& k : csv_keys()) out += (out.empty() ? "" : ",") + csv_value(j.at(k));
  // The version comes last in both the row and the header.
  return out + "," + csv_value(j.at("version")) + "\n";
}

std::string table_csv(const Report& report) {
  std::string out =
      "row,pass,theta,a,b,x_offset,ry,rz,first_neighbour_exp6,first_neighbour_coulomb,"
      "first_neighbour_energy,first_neighbour_contacts,fx,fy,fz,second_neighbour_exp6,"
      "second_neighbour_coulomb,second_neighbour_energy,second_neighbour_contacts,exp6_total,"
      "coulomb_total,total,total_per_atom\n";
  for (std::size_t k = 0; k < report.rows.size(); ++k) {
    const TableRow& t = report.rows[k];
    const ScanRecord& r = t.r;
    out += std::to_string(k + 1) + ",";
    // Rows with RowPass::None are labelled "none": their values belong to no visited angle.
    out += t.pass == RowPass::Coarse ? "coarse" : t.pass == RowPass::Fine ? "fine" : "none";
    for (float v : {r.RTH, r.RA, r.RB, r.RXO, r.RRY, r.RRZ, r.RE1V, r.RE1C, r.RE1})
      out += "," + decimal4(v);
    out += "," + std::to_string(r.RN12);
    for (float v : {r.RFX, r.RFY, r.RFZ, r.RE2V, r.RE2C, r.RE2}) out += "," + decimal4(v);
    out += "," + std::to_string(r.RN3);
    for (float v : {t.VDWT, t.COULT, r.RETOT, t.RETOT_per_atom}) out += "," + decimal4(v);
    out += "\n";
  }
  return out;
}

}  // namespace packscan::summary
