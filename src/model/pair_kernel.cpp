#include "model/pair_kernel.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include <utility>

#include <fmt/core.h>

#include "model/pair_paths.hpp"
#include "model/pair_term.hpp"

namespace packscan {

void pair_paths::raise_skipped_exp_flags(float from) {
  using Term = PairTerm<ScalarLanes>;
  volatile float p = from;
  volatile float x = Term::repulsion(std::exp(Term::exponent(p)));
  static_cast<void>(x);
}

bool kernel_supported(Kernel k) {
  switch (k) {
    case Kernel::reference:
    case Kernel::fast:
      return true;
#if defined(__x86_64__)
    case Kernel::sse2:
      return true;
    // The 8-lane kernel's exponential uses fused multiply-adds, its integer work AVX2.
    case Kernel::avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Kernel::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    default:
      return false;
#endif
  }
  return false;
}

Kernel resolved_kernel(Kernel k) {
  if (k != Kernel::fast) return k;
  // The widest kernel is the fastest on the molecules measured (18 to 100 atoms; see the
  // README's Performance section), the 16-lane one included.
  for (const Kernel w : {Kernel::avx512, Kernel::avx2})
    if (kernel_supported(w)) return w;
  return Kernel::sse2;
}

const char* kernel_name(Kernel k) {
  switch (k) {
    case Kernel::reference:
      return "reference";
    case Kernel::fast:
      return "fast";
    case Kernel::sse2:
      return "sse2";
    case Kernel::avx2:
      return "avx2";
    case Kernel::avx512:
      return "avx512";
  }
  return "?";
}

KernelChoiceError::KernelChoiceError(std::string variable, std::string value, const std::string& reason)
    : std::runtime_error(fmt::format("{}={}: {}", variable, value, reason)), variable_(std::move(variable)),
      value_(std::move(value)) {}

Kernel kernel_from_environment(const char* value) {
  if (value == nullptr || *value == '\0') return Kernel::fast;
  const std::string_view v(value);
  for (const Kernel k : {Kernel::reference, Kernel::fast, Kernel::sse2, Kernel::avx2, Kernel::avx512}) {
    if (v != kernel_name(k)) continue;
    if (!kernel_supported(k))
      throw KernelChoiceError(kKernelVariable, value, fmt::format("this processor cannot run the {} kernel", kernel_name(k)));
    return k;
  }
  throw KernelChoiceError(kKernelVariable, value, "no such kernel (reference, fast, sse2, avx2 or avx512)");
}

PairTables build_pair_tables(const Cood& cood, const TypeTable& types, int natom, Kernel kernel) {
  PairTables t;
  t.natom = natom;
  t.NATM3 = types.NATM3;
  t.kernel = resolved_kernel(kernel == Kernel::reference ? Kernel::fast : kernel);
  t.Q = cood.Q;
  t.ITYPE = cood.ITYPE;
  t.EPS = types.EPS;
  t.RV = types.RV;

  // The type-pair values are the reference loop's sqrt(EPS(TI) * EPS(TJ)) and RV(TI) + RV(TJ),
  // reference type first: the same operations on the same operands give the same bits,
  // whichever pair they are used for.  Only types that atoms carry are formed, so no
  // operation runs that the reference loop would not run.
  std::array<bool, kMaxTypes> present{};
  for (int i = 0; i < natom; ++i) present[static_cast<std::size_t>(cood.ITYPE[i] - 1)] = true;
  std::array<std::array<float, kMaxTypes>, kMaxTypes> e{}, rs{};
  for (int ti = 0; ti < kMaxTypes; ++ti)
    for (int tj = 0; tj < kMaxTypes; ++tj)
      if (present[ti] && present[tj]) {
        e[ti][tj] = well_depth(types.EPS[ti], types.EPS[tj]);
        rs[ti][tj] = radius_sum(types.RV[ti], types.RV[tj]);
      }

  // With no atoms there is nothing to repeat, and no pass reads a lane.
  const int filled = natom > 0 ? kMaxLanes : 0;
  for (int k = 0; k < filled; ++k) {
    const int i = k < natom ? k : 0;  // padding repeats atom 1
    const int ti = cood.ITYPE[i] - 1;
    t.X[k] = cood.mol.X[i];
    t.Y[k] = cood.mol.Y[i];
    t.Z[k] = cood.mol.Z[i];
    t.QC[k] = PairTerm<ScalarLanes>::scaled_charge(cood.Q[i]);
    for (int tj = 0; tj < kMaxTypes; ++tj) {
      t.E[tj][k] = e[ti][tj];
      t.RS[tj][k] = rs[ti][tj];
    }
  }
  return t;
}

namespace {

#if !defined(__x86_64__)

// Elsewhere the plain loops, which give the same results by definition.
template <bool kCopyCount, bool kReferenceCount>
FirstNeighbourSums plain_pass(const PairTables& t, const Coords& copy) {
  Cood cood;
  TypeTable types;
  for (int i = 0; i < t.natom; ++i) {
    cood.mol.X[i] = t.X[i];
    cood.mol.Y[i] = t.Y[i];
    cood.mol.Z[i] = t.Z[i];
  }
  cood.Q = t.Q;
  cood.ITYPE = t.ITYPE;
  types.EPS = t.EPS;
  types.RV = t.RV;
  types.NATM3 = t.NATM3;
  FirstNeighbourSums out;
  out.sums = pair_energy(cood, copy, types, t.natom, kCopyCount);
  if constexpr (kReferenceCount) out.reference_contacts = count_reference_contacts(cood, copy, types, t.natom);
  return out;
}

void library_expf(const float* x, float* y, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) y[k] = std::exp(x[k]);
}

const pair_paths::Passes kPlain{plain_pass<true, true>, plain_pass<true, false>, plain_pass<false, false>,
                                library_expf};

#endif

const pair_paths::Passes& passes_of(Kernel k) {
#if defined(__x86_64__)
  switch (k) {
    case Kernel::avx512:
      return pair_paths::kAvx512;
    case Kernel::avx2:
      return pair_paths::kAvx2;
    default:
      return pair_paths::kSse2;
  }
#else
  static_cast<void>(k);
  return kPlain;
#endif
}

}  // namespace

FirstNeighbourSums pair_energy_both_counts(const PairTables& t, const Coords& copy) {
  return passes_of(t.kernel).both(t, copy);
}

PairSums pair_energy(const PairTables& t, const Coords& copy, bool counting) {
  const pair_paths::Passes& p = passes_of(t.kernel);
  return counting ? p.counting(t, copy).sums : p.plain(t, copy).sums;
}

void vector_expf(Kernel kernel, const float* x, float* y, std::size_t n) {
  const pair_paths::Passes& p = passes_of(resolved_kernel(kernel == Kernel::reference ? Kernel::fast : kernel));
  const std::size_t whole = n / kMaxLaneWidth * kMaxLaneWidth;
  p.expf(x, y, whole);
  if (whole == n) return;
  alignas(64) std::array<float, kMaxLaneWidth> xs{}, ys{};
  for (std::size_t k = whole; k < n; ++k) xs[k - whole] = x[k];
  p.expf(xs.data(), ys.data(), kMaxLaneWidth);
  for (std::size_t k = whole; k < n; ++k) y[k] = ys[k - whole];
}

}  // namespace packscan
