// Finds the neighbour record "UNIT p  " among the first 300 records of the input and examines
// it and the records 5 and 10 after it as candidates; one R-CAND record per candidate.
#pragma once

#include "run/cood.hpp"
#include "run/record_stream.hpp"

namespace packscan {

// The neighbour record: its name in columns 7-14, RX, RY, RZ in 39-68, Theta in 71-80 and a
// sixth value in 81-90.  One layout serves the scan, the skip, the candidates and the echo, so
// a candidate is echoed in the columns it was read from; the tools write records with it too.
inline constexpr char kNeighbourLayout[] = "(6X,A8,24X,3F10.5,2X,2F10.5)";
inline constexpr Name8 kNeighbourName = Name8::from("UNIT p  ");
// Candidates stand at the first record named kNeighbourName within this many, and 5 and 10
// records after it.
inline constexpr int kNeighbourScanWindow = 300;

void find_neighbour_record(RecordInput& input, RecordOutput& report, NeighbourRecord& nb);

// The acceptance rule of a candidate: the right name and RZ strictly inside (3, 6) or (-6, -3).
bool accept_candidate(const Name8& name, float rz);

}  // namespace packscan
