// Recognising the records of a report by their layout: each field in its columns with the
// form its descriptor writes (a number with its decimals, an integer, blanks), worked out here
// independently of packscan's formatter, so that a record is never taken for another kind
// merely because it happens to be as wide.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.hpp"

namespace testsupport {

enum class Record {
  Start,  // "(7F10.4,2I4,4F10.4,I4,F10.4)": the start of an angle's search; a slide point has the same layout
  Trial,  // "(10X,6F10.5,3I5)": one trial of the pattern search
  Best,   // "(100X,2F10.4)": the best angle and its energy, after the empty record of its layout
  Row,    // "(9F10.4,I4,6F10.4,I4,3F10.4)": a row of the final table
  Norm,   // "(10F10.4)": a row of the table per counted atom
  Other,
};

namespace detail {

inline bool all_of(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

// An Fw.d field: right-justified, a sign only in front, exactly d decimals; asterisks when the
// value does not fit; the spellings of infinities and not-a-number.
inline bool real_field(std::string_view f, int d) {
  if (all_of(f, '*')) return true;
  const std::size_t start = f.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view t = f.substr(start);
  if (t == "Inf" || t == "-Inf" || t == "Infinity" || t == "-Infinity" || t == "NaN") return true;
  if (t.front() == '-') t.remove_prefix(1);
  const std::size_t point = t.find('.');
  if (point == std::string_view::npos || t.size() - point - 1 != static_cast<std::size_t>(d)) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (i != point && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return point > 0 || d > 0;
}

// An Iw field: right-justified digits with an optional minus sign, or asterisks.
inline bool int_field(std::string_view f) {
  if (all_of(f, '*')) return true;
  const std::size_t start = f.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view t = f.substr(start);
  if (t.front() == '-') t.remove_prefix(1);
  if (t.empty()) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace detail

// `line` holds exactly the fields of `layout`, a descriptor list without parentheses made of
// nX, rIw and rFw.d (r and n optional repeat counts).
inline bool fits(std::string_view line, std::string_view layout) {
  std::size_t col = 0;
  while (!layout.empty()) {
    const std::size_t comma = layout.find(',');
    std::string_view item = layout.substr(0, comma);
    layout = comma == std::string_view::npos ? std::string_view() : layout.substr(comma + 1);
    int repeat = 0;
    while (!item.empty() && std::isdigit(static_cast<unsigned char>(item.front()))) {
      repeat = repeat * 10 + (item.front() - '0');
      item.remove_prefix(1);
    }
    if (repeat == 0) repeat = 1;
    const char kind = item.front();
    item.remove_prefix(1);
    if (kind == 'X') {
      if (line.size() < col + repeat || !detail::all_of(line.substr(col, repeat), ' ')) return false;
      col += repeat;
      continue;
    }
    const std::size_t point = item.find('.');
    const int w = std::stoi(std::string(item.substr(0, point)));
    const int d = point == std::string_view::npos ? 0 : std::stoi(std::string(item.substr(point + 1)));
    for (int r = 0; r < repeat; ++r) {
      if (line.size() < col + w) return false;
      const std::string_view f = line.substr(col, w);
      if (kind == 'F' ? !detail::real_field(f, d) : !detail::int_field(f)) return false;
      col += w;
    }
  }
  return col == line.size();
}

inline Record record_kind(std::string_view line) {
  if (fits(line, "7F10.4,2I4,4F10.4,I4,F10.4")) return Record::Start;
  if (fits(line, "10X,6F10.5,3I5")) return Record::Trial;
  if (fits(line, "100X,2F10.4")) return Record::Best;
  if (fits(line, "9F10.4,I4,6F10.4,I4,3F10.4")) return Record::Row;
  if (fits(line, "10F10.4")) return Record::Norm;
  return Record::Other;
}

inline bool is(Record kind, std::string_view line) { return record_kind(line) == kind; }

// The records of one kind, in report order.
inline std::vector<std::string> records_of(Record kind, const std::vector<std::string>& lines) {
  std::vector<std::string> v;
  for (const auto& l : lines)
    if (is(kind, l)) v.push_back(l);
  return v;
}

inline std::vector<std::string> records_of(Record kind, const std::string& report) {
  return records_of(kind, lines_of(report));
}

// A field's text without the blanks that right-justify it.
inline std::string trimmed(std::string s) { return s.erase(0, s.find_first_not_of(' ')); }

}  // namespace testsupport
