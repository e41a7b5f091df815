// Record streams: the sequential files of a run, written and read one record at a time by a
// layout literal, `write_record(out, "(I4,X,3F10.5)", n, x, y, z)` and its reading twin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "run/fixed_text.hpp"
#include "run/format_record.hpp"
#include "run/layout.hpp"

namespace packscan {

// A sequential output file.  A failed write ends the run with a failure naming the file.
class RecordOutput {
 public:
  RecordOutput(std::ostream& os, std::string name) : os_(os), name_(std::move(name)) {}
  void put(std::string_view text);
  void flush();
  const std::string& name() const { return name_; }

  // Scratch buffer reused by every record, so writing a record allocates nothing.
  std::string& scratch() { return scratch_; }

 private:
  std::ostream& os_;
  std::string name_;
  std::string scratch_;
};

// A sequential input file, read record by record and rewound by the readers.  Record numbers
// count from 1 since the last rewind, as a chemist counts lines in an editor.
class RecordInput {
 public:
  RecordInput(std::istream& is, std::string name) : is_(is), name_(std::move(name)) {}
  // Reads the next record (line feed, and one carriage return before it, removed) and keeps
  // its first `keep` characters in line(); the rest of the record is passed over, however long.
  // Returns false at the end of the file.
  bool next(std::size_t keep);
  const std::string& line() const { return line_; }
  void rewind();
  int record() const { return record_; }
  const std::string& name() const { return name_; }
  // True when the last record read holds a carriage return that ends no line: the mark of a
  // file whose line ends are CR alone, which reads as one long record.
  bool bare_carriage_return() const { return bare_cr_; }

 private:
  std::istream& is_;
  std::string name_;
  std::string line_;
  int record_ = 0;
  bool bare_cr_ = false;
};

namespace layout_detail {

// One item on its way back from the reader.
struct Target {
  Desc kind;
  int* i = nullptr;
  float* f = nullptr;
  char* s = nullptr;
};
inline Target target_of(int& v) { return {Desc::Int, &v, nullptr, nullptr}; }
inline Target target_of(float& v) { return {Desc::Real, nullptr, &v, nullptr}; }
template <int W>
Target target_of(Text<W>& t) {
  return {Desc::Chars, nullptr, nullptr, t.c.data()};
}

}  // namespace layout_detail

// Which spellings a real field may hold besides digits.  An input file holds digits only; a
// report also holds what the writer puts where digits cannot go (see read_written_real).
enum class Spellings : std::uint8_t { Digits, Written };

// Reads the fields of one record into the targets.  A quoted text of the layout must stand in
// its columns.  On a field that cannot be converted it throws the run's Failure naming the
// record and the columns.
void parse_record(const RecordInput& in, std::string_view line,
                  const layout_detail::Layout& layout, std::span<const layout_detail::Target> targets,
                  Spellings spellings = Spellings::Digits);

// Throws the run's Failure for an end of file met where `expected` was to be read.
[[noreturn]] void fail_end_of_file(const RecordInput& in, std::string_view expected);

template <class... Args>
void write_record(RecordOutput& out, std::type_identity_t<WriteLayout<Args...>> layout,
                  const Args&... items) {
  const std::array<layout_detail::Value, sizeof...(Args)> values{layout_detail::value_of(items)...};
  std::string& buf = out.scratch();
  buf.clear();
  format_records(buf, layout.layout, values);
  out.put(buf);
}

// Writes a list of reals, as many records as the layout's repetition makes of them.
void write_reals(RecordOutput& out, RealsLayout layout, std::span<const float> items);

// Reads the next record of `in` by `layout`.  `expected` names the record in the message when
// the file ends before it ("the coordinate record of atom 3").
template <class... Args>
void read_record(RecordInput& in, std::type_identity_t<ReadLayout<Args...>> layout,
                 std::string_view expected, Args&... items) {
  if (!in.next(layout.columns)) fail_end_of_file(in, expected);
  const std::array<layout_detail::Target, sizeof...(Args)> targets{layout_detail::target_of(items)...};
  parse_record(in, in.line(), layout.layout, targets);
}

// Reads the current record of `in` (the caller has called next()) by `layout`, taking the
// writer's spellings of values that are not numbers: for reading reports back.
template <class... Args>
void read_written_record(const RecordInput& in, std::type_identity_t<ReadLayout<Args...>> layout,
                         Args&... items) {
  const std::array<layout_detail::Target, sizeof...(Args)> targets{layout_detail::target_of(items)...};
  parse_record(in, in.line(), layout.layout, targets, Spellings::Written);
}

}  // namespace packscan
