/*
 * Throws std::logic_error when a layout check runs at run time.
 */
#include "run/layout.hpp"

#include <stdexcept>

namespace packscan::layout_detail {

void layout_error(const char* why) { throw std::logic_error(why); }

}  // namespace packscan::layout_detail
