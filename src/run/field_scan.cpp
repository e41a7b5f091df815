#include "run/field_scan.hpp"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace packscan {

namespace {

// The field with its blanks removed; an I or F field ignores blanks wherever they stand.
std::string_view compact(std::string_view field, char* buf) {
  std::size_t n = 0;
  for (char c : field)
    if (c != ' ') buf[n++] = c;
  return {buf, n};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool read_int_field(std::string_view field, int& out) {
  char buf[64];
  if (field.size() > sizeof buf) return false;
  std::string_view s = compact(field, buf);
  if (s.empty()) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  long long v = 0;
  for (char c : s) {
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

bool read_real_field(std::string_view field, int d, float& out) {
  char buf[64];
  if (field.size() > sizeof buf) return false;
  const std::string_view s = compact(field, buf);
  if (s.empty()) {
    out = 0.0f;
    return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';

  // Mantissa: digits with at most one point, at least one digit.
  char digits[64];
  int ndig = 0;
  int before_point = -1;  // digits before the point; -1 while no point was seen
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      digits[ndig++] = s[i];
    } else if (s[i] == '.' && before_point < 0) {
      before_point = ndig;
    } else {
      break;
    }
  }
  if (ndig == 0) return false;

  // Exponent: E, e, D or d with an optional sign, or a sign alone, then digits.
  long exponent = 0;
  if (i < s.size()) {
    const char c = s[i];
    bool exp_neg = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_neg = s[i++] == '-';
    } else if (c == '+' || c == '-') {
      exp_neg = c == '-';
      ++i;
    } else {
      return false;
    }
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return false;
      exponent = exponent * 10 + (s[i] - '0');
      if (exponent > 100000) exponent = 100000;  // far beyond any float; keeps the sum safe
    }
    if (exp_neg) exponent = -exponent;
  }
  // Without a point the last d digits are the fraction.
  if (before_point < 0) before_point = ndig - d;

  // One rounding: the digit string with its decimal exponent goes to from_chars as it is.
  const long scale = static_cast<long>(before_point) - ndig + exponent;
  char text[96];
  char* p = text;
  if (neg) *p++ = '-';
  for (int k = 0; k < ndig; ++k) *p++ = digits[k];
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, scale).ptr;
  float v = 0.0f;
  const auto r = std::from_chars(text, p, v, std::chars_format::scientific);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars says out of range both for overflow and for underflow to zero.  A value of
    // magnitude 1 or more cannot underflow; a smaller one rounds to the nearest float, zero.
    int lead = 0;
    while (lead < ndig && digits[lead] == '0') ++lead;
    const long magnitude = static_cast<long>(before_point) - lead - 1 + exponent;
    if (magnitude >= 0) return false;
    v = neg ? -0.0f : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != p) {
    return false;
  }
  out = v;
  return true;
}

bool read_written_real(std::string_view field, float& out) {
  std::size_t b = field.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  const std::string_view s = field.substr(b, field.find_last_not_of(' ') + 1 - b);
  if (s.find_first_not_of('*') == std::string_view::npos || s == "NaN") {
    out = std::numeric_limits<float>::quiet_NaN();
  } else if (s == "Infinity" || s == "Inf") {
    out = std::numeric_limits<float>::infinity();
  } else if (s == "-Infinity" || s == "-Inf") {
    out = -std::numeric_limits<float>::infinity();
  } else {
    return false;
  }
  return true;
}

}  // namespace packscan
