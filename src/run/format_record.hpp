// The formatter: the text of the records that a layout makes of a list of values, field by
// field as the descriptors say.
#pragma once

#include <span>
#include <string>

#include "run/fixed_text.hpp"
#include "run/layout.hpp"

namespace packscan {

namespace layout_detail {

// One item on its way to the formatter.
struct Value {
  Desc kind;
  int i = 0;
  float f = 0.0f;
  const char* s = nullptr;
};
inline Value value_of(int v) { return {Desc::Int, v, 0.0f, nullptr}; }
inline Value value_of(float v) { return {Desc::Real, 0, v, nullptr}; }
template <int W>
Value value_of(const Text<W>& t) {
  return {Desc::Chars, 0, 0.0f, t.c.data()};
}

}  // namespace layout_detail

// Appends the records that `layout` makes of `values` to `out`, each ended by a line feed.
void format_records(std::string& out, const layout_detail::Layout& layout,
                    std::span<const layout_detail::Value> values);

// Writes one Fw.d field (rule W3 and the spellings of infinities and NaN).
void format_real(std::string& out, float v, int w, int d);
// A real with d decimals as a field wide enough for any float writes it, without the leading
// blanks ("-40.6923", "NaN", "-Infinity"): for messages and for tools that quote a report's
// values.
std::string format_decimal(float v, int d);
// The same field through std::to_chars, which format_real uses beyond its exact integer path
// (more than 5 decimals, values of 2^53 / 10^d and more); kept whole so that format_real can be
// checked against it.
void format_real_to_chars(std::string& out, float v, int w, int d);

}  // namespace packscan
