#include "run/format_record.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace packscan {

using layout_detail::Desc;
using layout_detail::Item;

namespace {

void put_field(std::string& out, std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out += text;
}

void format_int(std::string& out, int v, int w) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  put_field(out, {buf, static_cast<std::size_t>(r.ptr - buf)}, w);
}

// The field's text for a finite v: sign, digits, point, d decimals.  A leading "0" before the
// point gives way when the text is one character wider than the field.
void put_real_text(std::string& out, char* buf, std::size_t n, int w) {
  std::string_view text(buf, n);
  if (static_cast<int>(text.size()) > w) {
    // The zero before the point is the one character that may give way.
    if (text.starts_with("0.")) {
      text.remove_prefix(1);
    } else if (text.starts_with("-0.")) {
      buf[1] = '-';
      text = std::string_view(buf + 1, text.size() - 1);
    }
  }
  put_field(out, text, w);
}

constexpr std::array<std::uint64_t, 6> kPow10{1, 10, 100, 1000, 10000, 100000};

}  // namespace

std::string format_decimal(float v, int d) {
  // The largest float has 39 digits before the point: with a sign, the point and up to 7
  // decimals that fits in 48 columns.
  std::string s;
  format_real(s, v, 48, d);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

void format_real_to_chars(std::string& out, float v, int w, int d) {
  if (std::isnan(v)) {
    put_field(out, "NaN", w);
    return;
  }
  if (std::isinf(v)) {
    if (v > 0)
      put_field(out, w >= 8 ? "Infinity" : "Inf", w);
    else
      put_field(out, w >= 9 ? "-Infinity" : "-Inf", w);
    return;
  }
  // to_chars rounds the float's exact binary value to d decimals, ties to even, and keeps the
  // minus sign of a negative value that rounds to zero and of a negative zero.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
  // With no decimals to_chars writes no point; Fw.0 still has one ("   2.").
  if (d == 0) *r.ptr++ = '.';
  put_real_text(out, buf, static_cast<std::size_t>(r.ptr - buf), w);
}

void format_real(std::string& out, float v, int w, int d) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t exponent = b & 0x7f800000u;
  // A float has 24 significant bits and 10^d, d <= 5, at most 17, so v * 10^d is exact in
  // double: rounding it to an integer, ties to even, rounds v's exact value to d decimals as
  // to_chars does.  Zeros and subnormals (all of whose digits are 0) take no floating-point
  // step, since converting a subnormal raises the denormal-operand flag that the run reports.
  // Non-finite values and products beyond 2^53 take the general path.
  if (d > 5 || exponent == 0x7f800000u) {
    format_real_to_chars(out, v, w, d);
    return;
  }
  std::uint64_t n = 0;
  if (exponent != 0) {
    const double x = std::fabs(static_cast<double>(v)) * static_cast<double>(kPow10[static_cast<std::size_t>(d)]);
    if (!(x < 0x1p53)) {
      format_real_to_chars(out, v, w, d);
      return;
    }
    // Below 2^52 adding 2^52 leaves no bits for a fraction, so the addition rounds x to an
    // integer, ties to even; from 2^52 on x is an integer already.
    n = static_cast<std::uint64_t>(x < 0x1p52 ? (x + 0x1p52) - 0x1p52 : x);
  }
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  for (int k = 0; k < d; ++k) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (b >> 31) *--p = '-';
  char buf[32];
  const auto len = static_cast<std::size_t>(end - p);
  std::memcpy(buf, p, len);
  put_real_text(out, buf, len, w);
}

void format_records(std::string& out, const layout_detail::Layout& layout,
                    std::span<const layout_detail::Value> values) {
  std::size_t next = 0;
  int pending = 0;  // blanks that X produced; written only if something follows them
  auto settle = [&] {
    out.append(static_cast<std::size_t>(pending), ' ');
    pending = 0;
  };
  for (;;) {
    for (int k = 0; k < layout.count; ++k) {
      const Item& it = layout.items[static_cast<std::size_t>(k)];
      switch (it.kind) {
        case Desc::Quote:
          settle();
          out += layout.quoted(it);
          break;
        case Desc::Skip:
          pending += it.w;
          break;
        case Desc::Slash:
          out += '\n';
          pending = 0;
          break;
        case Desc::Int:
        case Desc::Real:
        case Desc::Chars: {
          if (next == values.size()) {
            out += '\n';
            return;
          }
          settle();
          const layout_detail::Value& v = values[next++];
          if (it.kind == Desc::Int)
            format_int(out, v.i, it.w);
          else if (it.kind == Desc::Real)
            format_real(out, v.f, it.w, it.d);
          else
            out.append(v.s, it.w);
          break;
        }
      }
    }
    if (next == values.size() || layout.data == 0) break;
    out += '\n';
    pending = 0;
  }
  out += '\n';
}

}  // namespace packscan
