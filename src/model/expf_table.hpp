// The constants of the platform's single-precision exponential (glibc's expf): x is reduced
// in double precision to k/32 + r/32 (in units of ln 2), 2^(k/32) comes from a 32-entry table
// with k/32's integer part added to the exponent, and 2^(r/32) from a cubic.  The vector
// kernels repeat that computation operation for operation, so they give the library's bits.
#pragma once

#include <array>
#include <cstdint>

namespace packscan::expf_detail {

inline constexpr double kInvLn2N = 0x1.71547652b82fep+5;  // 32 / ln 2
inline constexpr double kShift = 0x1.8p+52;                // rounds to an integer when added
inline constexpr double kC0 = 0x1.c6af84b912394p-20;
inline constexpr double kC1 = 0x1.ebfce50fac4f3p-13;
inline constexpr double kC2 = 0x1.62e42ff0c52d6p-6;

// The bit pattern of 2^(i/32) with i << 47 taken off, so that adding k << 47 (k = 32 m + i)
// both picks the entry's mantissa and adds m to its exponent.
inline constexpr std::array<std::uint64_t, 32> kTable{
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

}  // namespace packscan::expf_detail
