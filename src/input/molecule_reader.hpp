// Reads the molecule from the input: the cell record, the first atom block (names and element
// symbols), the flag record, and after the marker record the second atom block (type numbers,
// coordinates, charges).  Writes R-CELL, one R-ATOM per atom and R-EXTENT.
#pragma once

#include "run/cood.hpp"
#include "run/record_stream.hpp"

namespace packscan {

// The layouts of the input records this reader takes, shared with the tools that write them.
inline constexpr char kCellLayout[] = "(8F10.4)";
inline constexpr char kAtomLayout[] = "(I4,X,3F10.5,4X,A4,X,A4)";
inline constexpr char kFlagLayout[] = "(38X,I5)";
inline constexpr char kMarkerLayout[] = "(A16)";
inline constexpr char kCoordinateLayout[] = "(I4,X,4F10.5)";
inline constexpr Name16 kMarker = Name16::from(" Molecular Coord");

void read_molecule(RecordInput& input, RecordOutput& report, Cood& cood, MoleculeInfo& mol);

}  // namespace packscan
