// The 4-lane kernel: SSE2, which every x86-64 processor has.
#if defined(__x86_64__)

#include "model/pair_simd_sse2.hpp"
#include "model/pair_pass.hpp"

namespace packscan::pair_paths {

const Passes kSse2 = passes_of_type<Sse2>();

}  // namespace packscan::pair_paths

#endif
