// The 4-lane kernel: SSE2, which every x86-64 processor has.
#if defined(__x86_64__)

#include "model/pair_simd_sse2.hpp"
#include "model/pair_pass.hpp"

namespace packscan::pair_paths {

namespace {

FirstNeighbourSums both(const PairTables& t, const Coords& c) { return pass<Sse2, true, true>(t, c); }
FirstNeighbourSums counting(const PairTables& t, const Coords& c) { return pass<Sse2, true, false>(t, c); }
FirstNeighbourSums plain(const PairTables& t, const Coords& c) { return pass<Sse2, false, false>(t, c); }
void expf(const float* x, float* y, std::size_t n) { expf_lanes<Sse2>(x, y, n); }

}  // namespace

const Passes kSse2{both, counting, plain, expf};

}  // namespace packscan::pair_paths

#endif
