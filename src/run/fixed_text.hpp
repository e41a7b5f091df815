// Text fields of fixed width: atom names, element symbols, the neighbour's and the molecule's
// names.  A record holds them as its columns stand, blanks included, so they keep their width
// everywhere instead of becoming strings of any length.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace packscan {

// A text item exactly as wide as its A descriptor ("C   ", "UNIT p  ").
template <int W>
struct Text {
  std::array<char, W> c{};

  static constexpr Text blank() {
    Text t;
    t.c.fill(' ');
    return t;
  }
  // Blank-padded on the right, cut at W characters.
  static constexpr Text from(std::string_view s) {
    Text t = blank();
    for (std::size_t i = 0; i < s.size() && i < W; ++i) t.c[i] = s[i];
    return t;
  }
  constexpr std::string_view view() const { return {c.data(), c.size()}; }
  constexpr bool operator==(const Text&) const = default;
};
using Name4 = Text<4>;
using Name8 = Text<8>;
using Name16 = Text<16>;

}  // namespace packscan
