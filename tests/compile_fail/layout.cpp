// Compiled by the test suite, never linked.  Each PACKSCAN_CASE_ macro selects one layout
// mistake; with PACKSCAN_REJECT as well the mistake is made and the build must stop in the
// layout check with that mistake's own reason, without it the corrected twin must compile.
// With no macro the file shows the ordinary uses, which must compile.
#include "run/record_stream.hpp"

#ifdef PACKSCAN_REJECT
#define PACKSCAN_PICK(bad, good) bad
#else
#define PACKSCAN_PICK(bad, good) good
#endif

void write_some(packscan::RecordOutput& out, packscan::RecordInput& in) {
  int n = 1;
  float v = 2.0f;
  packscan::Name4 name = packscan::Name4::from("C");
  packscan::write_record(out, "(I4,X,3F10.5,4X,A4,X,A4)", n, v, v, v, name);
  packscan::read_record(in, "(I4,X,4F10.5)", "a record", n, v);
#ifdef PACKSCAN_CASE_UNCLOSED
  packscan::write_record(out, PACKSCAN_PICK("(I4,X,F10.5", "(I4,X,F10.5)"), n, v);
#endif
#ifdef PACKSCAN_CASE_WRONG_KIND
  packscan::write_record(out, "(I4,F10.5)", PACKSCAN_PICK(v, n), v);
#endif
#ifdef PACKSCAN_CASE_TEXT_WIDTH
  packscan::write_record(out, PACKSCAN_PICK("(A8)", "(A4)"), name);
#endif
#ifdef PACKSCAN_CASE_TOO_MANY_ITEMS
  packscan::read_record(in, PACKSCAN_PICK("(I4)", "(I4,I4)"), "a record", n, n);
#endif
#ifdef PACKSCAN_CASE_NUMBER_TOO_LARGE
  packscan::write_record(out, PACKSCAN_PICK("(I4,1000X)", "(I4,999X)"), n);
#endif
#ifdef PACKSCAN_CASE_TOO_MANY_DECIMALS
  packscan::write_record(out, PACKSCAN_PICK("(F5.5)", "(F6.5)"), v);
#endif
#ifdef PACKSCAN_CASE_REAL_LIST_KIND
  const float list[3] = {1.0f, 2.0f, 3.0f};
  packscan::write_reals(out, PACKSCAN_PICK("(2F10.4,I4)", "(3F10.4)"), list);
#endif
}
