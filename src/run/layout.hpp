// Layout literals: every line that packscan reads or writes is laid out by an edit-descriptor
// literal such as "(I4,X,3F10.5,4X,A4,X,A4)".
//
// A literal is parsed once, while the program compiles: `write_record` and `read_record` take
// it as a CheckedLayout, whose consteval constructor also checks the items against the data
// descriptors (count, kind, text width).  A malformed literal or a mismatched item stops the
// build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "run/fixed_text.hpp"

namespace packscan {

namespace layout_detail {

enum class Desc : std::uint8_t { Int, Real, Chars, Skip, Slash, Quote };

struct Item {
  Desc kind = Desc::Skip;
  std::uint16_t w = 0;      // field width, or the column count of nX
  std::uint16_t d = 0;      // decimals of Fw.d
  std::uint16_t text = 0;   // quoted text: offset into the literal
  std::uint16_t len = 0;    // quoted text: length
};

inline constexpr int kMaxItems = 64;

struct Layout {
  std::string_view src;
  std::array<Item, kMaxItems> items{};
  int count = 0;
  int data = 0;  // number of I, F and A fields, repeat counts expanded

  constexpr std::string_view quoted(const Item& it) const { return src.substr(it.text, it.len); }
};

// Not constexpr on purpose: reaching it during constant evaluation fails the build, and the
// argument shows up in the compiler's message.
void layout_error(const char* why);

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr Layout parse(std::string_view s) {
  Layout L;
  L.src = s;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < s.size() && s[i] == ' ') ++i;
  };
  auto number = [&]() -> int {
    int n = 0;
    if (i >= s.size() || !is_digit(s[i])) layout_error("a number was expected in the layout");
    while (i < s.size() && is_digit(s[i])) {
      n = n * 10 + (s[i] - '0');
      // No record is wider than a few hundred columns: three digits are room enough, and a
      // longer number is a mistyped one, caught while the layout is compiled.
      if (n > 999) layout_error("a number in the layout is too large");
      ++i;
    }
    return n;
  };
  auto push = [&](Item it) {
    if (L.count >= kMaxItems) layout_error("the layout has too many descriptors");
    L.items[static_cast<std::size_t>(L.count++)] = it;
  };

  skip_blanks();
  if (i >= s.size() || s[i] != '(') layout_error("a layout starts with '('");
  ++i;
  skip_blanks();
  if (i < s.size() && s[i] == ')') layout_error("a layout may not be empty");
  for (;;) {
    skip_blanks();
    if (i >= s.size()) layout_error("the layout is not closed by ')'");
    const char c = s[i];
    if (c == '\'') {
      const std::size_t start = ++i;
      while (i < s.size() && s[i] != '\'') ++i;
      if (i >= s.size()) layout_error("a quoted text in the layout is not closed");
      Item it;
      it.kind = Desc::Quote;
      it.text = static_cast<std::uint16_t>(start);
      it.len = static_cast<std::uint16_t>(i - start);
      push(it);
      ++i;
    } else if (c == '/') {
      Item it;
      it.kind = Desc::Slash;
      push(it);
      ++i;
    } else if (c == 'X') {
      Item it;
      it.kind = Desc::Skip;
      it.w = 1;
      push(it);
      ++i;
    } else {
      int repeat = 1;
      if (is_digit(c)) repeat = number();
      if (repeat < 1) layout_error("a repeat count must be at least 1");
      if (i >= s.size()) layout_error("a descriptor is missing after a count");
      const char k = s[i++];
      if (k == 'X') {
        Item it;
        it.kind = Desc::Skip;
        it.w = static_cast<std::uint16_t>(repeat);
        push(it);
      } else if (k == 'I' || k == 'F' || k == 'A') {
        Item it;
        it.kind = k == 'I' ? Desc::Int : k == 'F' ? Desc::Real : Desc::Chars;
        it.w = static_cast<std::uint16_t>(number());
        if (it.w < 1) layout_error("a field must be at least one column wide");
        if (k == 'F') {
          if (i >= s.size() || s[i] != '.') layout_error("an F descriptor needs '.d'");
          ++i;
          it.d = static_cast<std::uint16_t>(number());
          if (it.d > 9 || it.d + 1 > it.w) layout_error("an F descriptor has too many decimals");
        } else if (i < s.size() && s[i] == '.') {
          layout_error("only F descriptors take decimals");
        }
        for (int r = 0; r < repeat; ++r) {
          push(it);
          ++L.data;
        }
      } else {
        layout_error("unknown descriptor in the layout");
      }
    }
    skip_blanks();
    if (i >= s.size()) layout_error("the layout is not closed by ')'");
    if (s[i] == ',') {
      ++i;
      continue;
    }
    if (s[i] == ')') {
      ++i;
      break;
    }
    layout_error("descriptors in the layout are separated by ','");
  }
  skip_blanks();
  if (i != s.size()) layout_error("text after the closing ')' of the layout");
  return L;
}

// What an item demands of the data descriptor it meets.
struct Want {
  Desc kind;
  int width = 0;      // text width, or 0
  bool list = false;  // a run-time list: any number of items, every field of this kind
};
template <class T>
struct want_of;
template <>
struct want_of<int> {
  static constexpr Want value{Desc::Int};
};
template <>
struct want_of<float> {
  static constexpr Want value{Desc::Real};
};
template <int W>
struct want_of<Text<W>> {
  static constexpr Want value{Desc::Chars, W};
};
template <>
struct want_of<std::span<const float>> {
  static constexpr Want value{Desc::Real, 0, true};
};

constexpr const Item& data_item(const Layout& L, int n) {
  int seen = 0;
  for (int k = 0; k < L.count; ++k) {
    const Item& it = L.items[static_cast<std::size_t>(k)];
    if (it.kind == Desc::Int || it.kind == Desc::Real || it.kind == Desc::Chars) {
      if (seen == n) return it;
      ++seen;
    }
  }
  layout_error("internal: no such data descriptor");
  return L.items[0];
}

// `cyclic`: the items may outnumber the fields, the layout starting again for the rest.
constexpr void check_items(const Layout& L, std::span<const Want> wants, bool cyclic) {
  if (wants.empty()) return;
  if (L.data == 0) layout_error("the layout has no field for the items");
  if (wants.size() == 1 && wants[0].list) {
    // The list's length is unknown here, so every field must take its items.
    for (int n = 0; n < L.data; ++n)
      if (data_item(L, n).kind != wants[0].kind)
        layout_error("a list of reals needs a layout of F fields");
    return;
  }
  if (!cyclic && static_cast<int>(wants.size()) > L.data)
    layout_error("more items than fields in the layout");
  for (std::size_t n = 0; n < wants.size(); ++n) {
    const Item& it = data_item(L, static_cast<int>(n % static_cast<std::size_t>(L.data)));
    if (it.kind != wants[n].kind) layout_error("an item does not fit the kind of its field");
    if (it.kind == Desc::Chars && it.w != wants[n].width)
      layout_error("a text item is not as wide as its A field");
  }
}

// The columns a read of the first `n` items looks at: up to the end of the n-th data field.
// A reader keeps only these, so a record of any length takes a fixed amount of memory.
constexpr std::size_t columns_read(const Layout& L, std::size_t n) {
  std::size_t pos = 0, seen = 0;
  for (int k = 0; k < L.count && seen < n; ++k) {
    const Item& it = L.items[static_cast<std::size_t>(k)];
    if (it.kind == Desc::Skip) {
      pos += it.w;
    } else if (it.kind == Desc::Int || it.kind == Desc::Real || it.kind == Desc::Chars) {
      pos += it.w;
      ++seen;
    }
  }
  return pos;
}

}  // namespace layout_detail

// A writer starts the layout again for the items that remain at its end (one record each
// time round); a reader takes a single record, so its items must fit the fields once.
enum class LayoutUse : std::uint8_t { Write, Read };

// A layout literal checked, while the program compiles, against the items used with it.  One
// type serves every use, so a literal is parsed and checked in one place; the use decides only
// whether the items may run round the layout again.
template <LayoutUse U, class... Args>
struct CheckedLayout {
  layout_detail::Layout layout;
  std::size_t columns = 0;  // the columns a read looks at, counted from column 1

  template <std::size_t N>
  consteval CheckedLayout(const char (&s)[N]) : layout(layout_detail::parse({s, N - 1})) {
    constexpr std::array<layout_detail::Want, sizeof...(Args)> wants{
        layout_detail::want_of<Args>::value...};
    layout_detail::check_items(layout, wants, U == LayoutUse::Write);
    columns = layout_detail::columns_read(layout, sizeof...(Args));
  }
};

template <class... Args>
using WriteLayout = CheckedLayout<LayoutUse::Write, Args...>;
template <class... Args>
using ReadLayout = CheckedLayout<LayoutUse::Read, Args...>;
// A layout for a list of reals whose length is known only when the program runs.
using RealsLayout = WriteLayout<std::span<const float>>;

}  // namespace packscan
