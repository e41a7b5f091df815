// The fast pair kernel: the same pair energy and contact counts as pair_energy and
// count_reference_contacts, bit for bit (sums, counts and the floating-point flags a pass
// raises), from tables prepared once per molecule and 4, 8 or 16 reference atoms at a time.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/pair_energy.hpp"
#include "run/cood.hpp"

namespace packscan {

// Which pair loops a run uses.  The reference kernel is the plain per-pair loop of
// pair_energy; it stays so that tests and benchmarks can hold the fast ones against it.
// `fast` is the widest vector kernel the processor runs; sse2 (4 lanes, every x86-64
// processor), avx2 (8 lanes, with FMA) and avx512 (16 lanes) name one of them.  All of them
// give the same bits.
enum class Kernel { reference, fast, sse2, avx2, avx512 };

// Whether this processor runs the kernel (reference, fast and, on x86-64, sse2 always).
bool kernel_supported(Kernel k);
// `fast` resolved to the widest supported vector kernel; any other kernel as it is.
Kernel resolved_kernel(Kernel k);
// "reference", "fast", "sse2", "avx2", "avx512".
const char* kernel_name(Kernel k);

// A PACKSCAN_KERNEL value that names no kernel, or one this processor cannot run.
class KernelChoiceError : public std::runtime_error {
 public:
  KernelChoiceError(std::string variable, std::string value, const std::string& reason);
  const std::string& variable() const { return variable_; }
  const std::string& value() const { return value_; }

 private:
  std::string variable_, value_;
};

inline constexpr const char* kKernelVariable = "PACKSCAN_KERNEL";
// The kernel that the environment variable's value (nullptr or empty: unset) asks for.
Kernel kernel_from_environment(const char* value);

// From this p = r / rs on, the exponential term 184000 exp(-12 p) lies below a quarter ulp of
// 2.25 / p^6, so e ((exp(-12 p) 184000) - 2.25 / p^6) == e (0 - 2.25 / p^6) bit for bit.
// The ratio of the two terms is 81778 p^6 exp(-12 p), falling for p > 0.5.  This is the
// lowest float from which that holds for every larger float, with the library's expf in both
// its builds (with and without FMA, the same bits there): the test checks every float from
// here to kExpSkippedBelow and that the float just below breaks it.  (0 - v rather than -v:
// when 2.25 / p^6 is +0 the difference is +0, not -0.)
inline constexpr float kExpNegligibleFrom = 2.91637921f;  // 0x403aa5f5
// Where expf(-(12 p)) turns subnormal (it raises underflow, and its product with 184000
// denormal operand) and where it becomes 0 (underflow alone).  The exponential is skipped for
// p from kExpNegligibleFrom up to kExpSkippedBelow; a pass that skipped pairs in one of these
// two windows raises that window's flags once, so the run's flags stay those of the
// reference loop.  Below kExpSkippedBelow, 2.25 / p^6 is still a normal number.
inline constexpr float kExpSubnormalFrom = 7.27804565f;  // 0x40e8e5c0
inline constexpr float kExpZeroFrom = 8.66434097f;       // 0x410aa124
inline constexpr float kExpSkippedBelow = 64.0f;

// The widest vector and the reference-atom arrays padded to a whole number of such vectors.
inline constexpr int kMaxLaneWidth = 16;
inline constexpr int kMaxLanes = (kMaxAtoms + kMaxLaneWidth - 1) / kMaxLaneWidth * kMaxLaneWidth;
using LaneReals = std::array<float, kMaxLanes>;

// The molecule as the pair loops see it, prepared once per run: per reference atom its
// charge times kCoulombFactor, and for every copy-atom type the well depth and radius sum
// against each reference atom.  Every lane array is padded to kMaxLanes with the values of
// atom 1, so a padded lane repeats a real pair (and its flags) and never adds to a sum.
struct PairTables {
  int natom = 0;
  int NATM3 = 0;
  Kernel kernel = Kernel::sse2;  // the vector kernel the passes run (never `fast`)
  alignas(64) LaneReals X{}, Y{}, Z{};
  alignas(64) LaneReals QC{};                       // Q(I) * kCoulombFactor
  alignas(64) std::array<LaneReals, kMaxTypes> E{};   // [type of J - 1][I]
  alignas(64) std::array<LaneReals, kMaxTypes> RS{};  // [type of J - 1][I]
  // Per copy atom J, which has the charge and type of reference atom J.
  AtomReals Q{};
  std::array<int, kMaxAtoms> ITYPE{};
  // The type parameters, for the plain loops that stand in where no vector kernel exists.
  std::array<float, kMaxTypes> EPS{}, RV{};
};

// The tables of the molecule's first natom atoms.  `kernel` picks the passes' vector kernel:
// fast, sse2, avx2 or avx512 (reference is taken as fast); the processor must support it.
// The tables are a copy: they no longer follow the molecule once built.
PairTables build_pair_tables(const Cood& cood, const TypeTable& types, int natom,
                             Kernel kernel = Kernel::fast);

struct FirstNeighbourSums {
  PairSums sums;               // as pair_energy with counting
  int reference_contacts = 0;  // as count_reference_contacts
};

// One pass for a copy that needs both counts (the first neighbour).
FirstNeighbourSums pair_energy_both_counts(const PairTables& t, const Coords& copy);

// pair_energy of the molecule the tables hold with `copy`.
PairSums pair_energy(const PairTables& t, const Coords& copy, bool counting);

// expf of each of n floats, as the library computes it, bit for bit: arguments in
// (-37.5, 0] and -0.0 (all that the pair terms need) through the kernel's vector exponential,
// any other lane through the library.  `kernel` as for build_pair_tables.
void vector_expf(Kernel kernel, const float* x, float* y, std::size_t n);

}  // namespace packscan
