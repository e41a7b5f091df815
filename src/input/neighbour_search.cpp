/*
 * Finds the first record named kNeighbourName within the scan window, rewinds and skips to it. It
 * then reads up to three candidates, one there and one after each four-record gap, echoing each
 * and stopping at the first one accepted.
 */
#include "input/neighbour_search.hpp"

#include <string>

#include <fmt/core.h>

namespace packscan {

namespace {

constexpr int kScanWindow = kNeighbourScanWindow;
constexpr int kCandidates = 3;
constexpr const auto& kLayout = kNeighbourLayout;

}  // namespace

bool accept_candidate(const Name8& name, float rz) {
  // The bounds are strict: RZ 3.0 or -6.0 is rejected, and 4.5 is accepted.
  return name == kNeighbourName && ((rz > 3.0f && rz < 6.0f) || (rz > -6.0f && rz < -3.0f));
}

void find_neighbour_record(RecordInput& input, RecordOutput& report, NeighbourRecord& nb) {
  const char* sought = "a neighbour record named \"UNIT p  \" in columns 7-14";
  int nskip = 0;
  input.rewind();
  // If no record matches, nskip ends at 300, so the candidates are read from record 301 on.
  for (int n = 0; n < kScanWindow; ++n) {
    read_record(input, kLayout, sought, nb.NAME8);
    if (nb.NAME8 == kNeighbourName) break;
    ++nskip;
  }

  input.rewind();
  for (int n = 0; n < nskip; ++n) read_record(input, kLayout, sought, nb.NAME8);

  for (int c = 1; c <= kCandidates; ++c) {
    float sixth = 0.0f;  // read and converted, then discarded
    read_record(input, kLayout, fmt::format("neighbour candidate {}", c), nb.NAME8, nb.RX, nb.RY,
                nb.RZ, nb.Theta, sixth);
    write_record(report, kLayout, nb.NAME8, nb.RX, nb.RY, nb.RZ, nb.Theta);
    // On return nb holds the accepted candidate; after three rejections it keeps the third
    // candidate's values.
    if (accept_candidate(nb.NAME8, nb.RZ)) return;
    // Four records stand between two candidates, after the third one too.
    for (int n = 0; n < 4; ++n) {
      Name8 skipped;
      read_record(input, kLayout,
                  fmt::format("record {} of the four that follow the rejected neighbour candidate {}",
                              n + 1, c),
                  skipped);
    }
  }
}

}  // namespace packscan
