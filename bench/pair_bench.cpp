// Benchmarks on three golden molecules of 18, 36 and 100 atoms: the pair loops alone, one
// configuration evaluation, and a whole run in memory, each with the reference kernel and
// each vector kernel (sse2, avx2, avx512; one the processor lacks is skipped).  "pairs/s"
// counts the atom pairs the reference loops would visit, so the kernels' rates compare the
// same work.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/pair_energy.hpp"
#include "model/pair_kernel.hpp"
#include "run/files.hpp"
#include "run/format_record.hpp"
#include "run/run.hpp"
#include "search/configuration.hpp"
#include "support/golden.hpp"
#include "support/report.hpp"

namespace {

using namespace packscan;

const char* const kCases[] = {"real_naphthalene", "real_pentacene", "real_btbt_c12_oc13_100atoms"};

std::string read_input(const std::string& name) {
  const testsupport::GoldenCase c = testsupport::golden(name);
  if (!c.has_input()) throw std::runtime_error("no golden input " + name);
  return testsupport::read_file(c.input());
}

struct Outputs {
  std::ostringstream report;
  std::array<std::ostringstream, 5> snaps;
  std::array<std::ostream*, 5> ptrs{&snaps[0], &snaps[1], &snaps[2], &snaps[3], &snaps[4]};
};

// Benchmark argument 1: the kernel.
constexpr Kernel kKernels[] = {Kernel::reference, Kernel::sse2, Kernel::avx2, Kernel::avx512};

void run_once(const std::string& input, Kernel kernel, RunState& state, Outputs& out) {
  std::istringstream in(input);
  RunFiles files(in, out.report, out.ptrs);
  state.kernel = kernel;
  run(files, state);
}

// A molecule after a whole run: both neighbours placed as the last evaluation left them.
struct Case {
  std::string input;
  std::unique_ptr<RunState> state = std::make_unique<RunState>();
  long evaluations = 0;  // start and trial evaluations of one run
  int natom = 0;
};

Case& get_case(int index) {
  static std::array<std::unique_ptr<Case>, 3> cases;
  auto& c = cases[static_cast<std::size_t>(index)];
  if (!c) {
    c = std::make_unique<Case>();
    c->input = read_input(kCases[index]);
    Outputs out;
    run_once(c->input, Kernel::fast, *c->state, out);
    c->natom = c->state->mol.NATOM;
    // One evaluation per start record and per trial; the slide points share the start layout.
    const std::vector<std::string> lines = testsupport::lines_of(out.report.str());
    const auto starts = static_cast<long>(testsupport::records_of(testsupport::Record::Start, lines).size());
    const auto trials = static_cast<long>(testsupport::records_of(testsupport::Record::Trial, lines).size());
    c->evaluations = starts - c->state->slides.count + trials;
  }
  return *c;
}

// The kernel of argument 1, or nullopt (and the benchmark skipped) where the processor lacks it.
std::optional<Kernel> kernel_of(benchmark::State& st) {
  const Kernel k = kKernels[st.range(1)];
  if (kernel_supported(k)) return k;
  st.SkipWithError((std::string("this processor cannot run the ") + kernel_name(k) + " kernel").c_str());
  return std::nullopt;
}

void label(benchmark::State& st, const Case& c, Kernel kernel, double pairs_per_iteration) {
  st.SetLabel(std::string(kernel_name(kernel)) + " " + std::to_string(c.natom) + " atoms");
  st.counters["pairs/s"] = benchmark::Counter(pairs_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
}

// The case and the kernel of arguments 0 and 1, with the kernel's tables built for the case's
// molecule; null (and the benchmark skipped) where the processor lacks the kernel.
struct PairSetup {
  Case& c;
  Kernel kernel;
  const PairTables tables;
};

std::unique_ptr<PairSetup> pair_setup(benchmark::State& st) {
  Case& c = get_case(static_cast<int>(st.range(0)));
  const auto k = kernel_of(st);
  if (!k) return nullptr;
  return std::make_unique<PairSetup>(
      PairSetup{c, *k, build_pair_tables(c.state->cood, c.state->types, c.natom, *k)});
}

// args: case, kernel (0 reference, 1 fast), counting (0, 1)
void BM_PairEnergy(benchmark::State& st) {
  const auto p = pair_setup(st);
  if (!p) return;
  auto& [c, kernel, tables] = *p;
  const bool counting = st.range(2) != 0;
  RunState& s = *c.state;
  for (auto _ : st) {
    PairSums r = kernel != Kernel::reference ? pair_energy(tables, s.cood.nb2, counting)
                                             : pair_energy(s.cood, s.cood.nb2, s.types, c.natom, counting);
    benchmark::DoNotOptimize(r);
  }
  label(st, c, kernel, double(c.natom) * c.natom);
}

// The first neighbour's pass with both counts (the reference runs its count pass too).
void BM_FirstNeighbour(benchmark::State& st) {
  const auto p = pair_setup(st);
  if (!p) return;
  auto& [c, kernel, tables] = *p;
  RunState& s = *c.state;
  for (auto _ : st) {
    if (kernel != Kernel::reference) {
      FirstNeighbourSums r = pair_energy_both_counts(tables, s.cood.nb1);
      benchmark::DoNotOptimize(r);
    } else {
      PairSums r = pair_energy(s.cood, s.cood.nb1, s.types, c.natom, true);
      int n2 = count_reference_contacts(s.cood, s.cood.nb1, s.types, c.natom);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(n2);
    }
  }
  label(st, c, kernel, double(c.natom) * c.natom);
}

// args: case, kernel, the variable each trial moves (0: A, 1: B, 2: XOFF).  Only a move of B
// changes the second neighbour, so only then does the fast kernel run both passes.
void BM_Evaluate(benchmark::State& st) {
  Case& c = get_case(static_cast<int>(st.range(0)));
  const auto k = kernel_of(st);
  if (!k) return;
  const Kernel kernel = *k;
  RunState& s = *c.state;
  Cluster cluster{s.cood, s.mol, s.types, kernel};
  Evaluation ev = s.ev;
  float* const moved[3] = {&ev.A, &ev.B, &ev.XOFF};
  float* const var = moved[st.range(2)];
  const float step = st.range(2) == 2 ? STEPX : STEPAB;
  float sign = 1.0f;
  for (auto _ : st) {
    *var = *var + sign * step;
    sign = -sign;
    benchmark::DoNotOptimize(evaluate_configuration(ev.XOFF, cluster, ev));
  }
  label(st, c, kernel, 3.0 * c.natom * c.natom);
}

void BM_WholeRun(benchmark::State& st) {
  Case& c = get_case(static_cast<int>(st.range(0)));
  const auto k = kernel_of(st);
  if (!k) return;
  const Kernel kernel = *k;
  for (auto _ : st) {
    auto state = std::make_unique<RunState>();
    Outputs out;
    run_once(c.input, kernel, *state, out);
    benchmark::DoNotOptimize(out.report);
  }
  // Three passes per evaluation, one per slide, two for the reference geometry.
  const double n2 = double(c.natom) * c.natom;
  label(st, c, kernel, (3.0 * c.evaluations + c.state->slides.count + 2.0) * n2);
  st.counters["evaluations"] = double(c.evaluations);
}

// The floor the sums impose: the two sums of a pass alone, one addition per pair term into
// each, each waiting on the one before, over the same number of terms as one pass.
void BM_SumFloor(benchmark::State& st) {
  const Case& c = get_case(static_cast<int>(st.range(0)));
  const int n = c.natom;
  std::array<float, kMaxAtoms> vdw_terms{}, coul_terms{};
  for (int i = 0; i < n; ++i) {
    vdw_terms[static_cast<std::size_t>(i)] = 1.0e-3f * static_cast<float>(i);
    coul_terms[static_cast<std::size_t>(i)] = -2.0e-3f * static_cast<float>(i);
  }
  for (auto _ : st) {
    float vdw = 0.0f, coul = 0.0f;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        float a = vdw_terms[static_cast<std::size_t>(i)], b = coul_terms[static_cast<std::size_t>(i)];
        __asm__("addss %1, %0" : "+x"(a) : "x"(vdw));
        __asm__("addss %1, %0" : "+x"(b) : "x"(coul));
        vdw = a;
        coul = b;
      }
    benchmark::DoNotOptimize(vdw);
    benchmark::DoNotOptimize(coul);
  }
  st.SetLabel(std::to_string(n) + " atoms");
  st.counters["pairs/s"] = benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate);
}

// One F10.4 field per iteration over the values of a report (energies and distances of every
// size and sign), with the exact integer path (1) or the to_chars path it replaced (0).
void BM_FormatReal(benchmark::State& st) {
  std::vector<float> values;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int k = 0; k < 4096; ++k) values.push_back(u(rng) * std::pow(10.0f, static_cast<float>(k % 6 - 1)));
  std::string out;
  std::size_t k = 0;
  for (auto _ : st) {
    out.clear();
    if (st.range(0) != 0)
      format_real(out, values[k], 10, 4);
    else
      format_real_to_chars(out, values[k], 10, 4);
    benchmark::DoNotOptimize(out.data());
    k = (k + 1) % values.size();
  }
  st.SetLabel(st.range(0) != 0 ? "integer path" : "to_chars");
}

void cases_kernels(benchmark::internal::Benchmark* b, std::initializer_list<long> third) {
  for (long k = 0; k < 3; ++k)
    for (long kernel = 0; kernel < static_cast<long>(std::size(kKernels)); ++kernel)
      if (third.size() == 0) b->Args({k, kernel});
      else
        for (long t : third) b->Args({k, kernel, t});
}

BENCHMARK(BM_PairEnergy)->Apply([](auto* b) { cases_kernels(b, {0, 1}); });
BENCHMARK(BM_FirstNeighbour)->Apply([](auto* b) { cases_kernels(b, {}); });
BENCHMARK(BM_Evaluate)->Apply([](auto* b) { cases_kernels(b, {0, 1, 2}); });
BENCHMARK(BM_WholeRun)->Apply([](auto* b) { cases_kernels(b, {}); })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumFloor)->DenseRange(0, 2);
BENCHMARK(BM_FormatReal)->DenseRange(0, 1);

}  // namespace

// `packscan_bench --run-once CASE KERNEL` (reference, fast, sse2, avx2, avx512) runs one whole
// run of a golden input and nothing else, for instruction counts under valgrind
// --tool=callgrind.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run-once") {
    const Kernel kernel = kernel_from_environment(argv[3]);
    auto state = std::make_unique<RunState>();
    Outputs out;
    run_once(read_input(argv[2]), kernel, *state, out);
    return out.report.str().empty() ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
