// The layouts of the angle scan's and the slide scan's report records.  The scans write with
// them and packscan-summary reads the report back with them, so a change of a layout reaches
// both sides at once.
#pragma once

namespace packscan::report_layout {

// An empty record, then the column labels over the fields of a start record.
inline constexpr char kHead[] =
    "(/,3X,'Theta',6X,'a',9X,'b',9X,'Rx',8X,'Ry',8X,'Rz',8X,           'P.E.',4X,'N1  N2    Fx',8X,'Fy',8X,'Fz',8X,'P.E.',4X,            'N1    Total')";
// The start of each angle's search, and each point of the slide scan.
inline constexpr char kStart[] = "(7F10.4,2I4,4F10.4,I4,F10.4)";
// One trial of the pattern search.
inline constexpr char kTrial[] = "(10X,6F10.5,3I5)";
// An empty record, then the best angle and its energy.
inline constexpr char kBest[] = "(/,100X,2F10.4)";
// The slides, the slide energies and the best slide, fifteen values to a record.
inline constexpr char kSlideTable[] = "(15F10.4)";
// The empty records before the final table.
inline constexpr char kGap[] = "(/)";
// One row of the final table in absolute values.
inline constexpr char kRow[] = "(9F10.4,I4,6F10.4,I4,3F10.4)";
// An empty record, then the number of counted atoms.
inline constexpr char kNatm3[] = "(/,'NATM3 = ',I4)";
// One row of the table per counted atom.
inline constexpr char kNorm[] = "(30F10.4)";

}  // namespace packscan::report_layout
