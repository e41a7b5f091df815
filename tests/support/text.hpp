// Whole files and their lines, and the small edits the tests make to fixtures.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// The records of a text: split at each line feed, the line feeds dropped; a last record
// without one still counts, and nothing follows a final line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::size_t b = 0;
  while (b < text.size()) {
    const std::size_t e = text.find('\n', b);
    v.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return v;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

inline int count_lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Columns `from` to `to` of a record, counted from 1 as the layouts count them; empty when the
// record is shorter.
inline std::string columns(const std::string& line, std::size_t from, std::size_t to) {
  return line.size() < to ? std::string() : line.substr(from - 1, to - from + 1);
}

// `from` replaced by `to` in the one place that holds it.
inline std::string edited(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
    throw std::runtime_error("fixture: \"" + from + "\" is not in the input exactly once");
  return text.replace(at, from.size(), to);
}

// Empty when equal; otherwise the first differing line of each, numbered from 1.
inline std::string first_difference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "files differ in their line ends";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(n) + "\n  expected: " + (ha ? la : "<end of file>") +
             "\n  got:      " + (hb ? lb : "<end of file>");
  }
}

// Text built with printf, independently of the record writer under test.
template <class... Args>
std::string printed(const char* format, Args... values) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, values...);
  return buf;
}

// A description made into a test name GoogleTest accepts: letters and digits, the rest '_'.
inline std::string test_name(std::string what) {
  for (char& ch : what)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return what;
}

}  // namespace testsupport
