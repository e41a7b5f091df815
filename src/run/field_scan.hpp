// The field scanner: the value in the text of one I or F field.  It refuses anything that is
// not a number in full, so garbage in a field is reported instead of read as part of a value.
#pragma once

#include <string_view>

namespace packscan {

// Reads an Iw or Fw.d field.  Blanks are removed first; an all-blank field is zero.  Returns
// false when the field cannot be converted.
bool read_int_field(std::string_view field, int& out);
bool read_real_field(std::string_view field, int d, float& out);

// Reads the writer's spellings of a real that has no digits: "Infinity", "-Infinity", "NaN",
// their short forms, and a field of asterisks (a value too wide for its field), read as NaN
// since its value is lost.  Returns false for anything else.
bool read_written_real(std::string_view field, float& out);

}  // namespace packscan
