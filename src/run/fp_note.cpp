/*
 * Clears, reads and words the floating-point exception flags for a note at the end of a run:
 * clear_fp_flags comes before the work and raised_fp_flags after it. On x86 the denormal-operand
 * flag is read from MXCSR as well, because <cfenv> offers no such flag.
 */
#include "run/fp_note.hpp"

#include <cfenv>

#include <fmt/core.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define PACKSCAN_HAVE_MXCSR 1
#endif

namespace packscan {

namespace {
#ifdef PACKSCAN_HAVE_MXCSR
constexpr unsigned kDenormalFlag = 0x0002;  // MXCSR DE: an operand was subnormal
#endif
}  // namespace

void clear_fp_flags() {
  std::feclearexcept(FE_ALL_EXCEPT);
#ifdef PACKSCAN_HAVE_MXCSR
  // feclearexcept leaves the denormal bit set, so it is cleared in MXCSR directly.
  _mm_setcsr(_mm_getcsr() & ~kDenormalFlag);
#endif
}

FpFlags raised_fp_flags() {
  FpFlags f;
  f.invalid = std::fetestexcept(FE_INVALID) != 0;
  f.divide_by_zero = std::fetestexcept(FE_DIVBYZERO) != 0;
  f.overflow = std::fetestexcept(FE_OVERFLOW) != 0;
  f.underflow = std::fetestexcept(FE_UNDERFLOW) != 0;
#ifdef PACKSCAN_HAVE_MXCSR
  f.denormal = (_mm_getcsr() & kDenormalFlag) != 0;
#endif
  return f;
}

std::string fp_note(const FpFlags& f) {
  std::string names;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!names.empty()) names += ", ";
    names += name;
  };
  add(f.invalid, "invalid operation");
  add(f.denormal, "denormal operand");
  add(f.divide_by_zero, "division by zero");
  add(f.overflow, "overflow");
  add(f.underflow, "underflow");
  // With no flag raised the note is empty, so a caller can print nothing.
  if (names.empty()) return {};
  return fmt::format("note: floating-point flags raised during the run: {}", names);
}

}  // namespace packscan
