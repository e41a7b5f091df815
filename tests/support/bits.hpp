// Floats as their bit patterns: the core's results are compared bit for bit, so that a change
// in the last place -- which moves printed digits -- is never hidden by a tolerance.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace testsupport {

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
inline float from_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// Bit for bit, except that any NaN equals any NaN: which of two NaN operands an addition
// returns (and so the sign and payload of a NaN sum) is up to the compiled operand order, and
// no output tells NaNs apart: the report prints every NaN as "NaN" and every comparison with
// one is false.
inline bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

}  // namespace testsupport
